/*
 * Parses in one forward pass, checks what trails the digits, then separates a typed zero from a
 * zero that means nothing was read.
 */
#include "platform/IntegerText.h"

#include <algorithm>
#include <climits>

namespace {

bool IsBlankOrTab(QChar c) { return c == u' ' || c == u'\t'; }

bool IsSpace(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// ASCII only, unlike QChar::isDigit, so subtracting '0' in ParseInt gives 0 to 9.
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

namespace integertext {

std::optional<int> ParseInt(const QString& whole) {
  const QString text = whole.left(31);
  const QString::size_type n = text.size();
  QString::size_type i = 0;
  while (i < n && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  long long magnitude = 0;
  const QString::size_type firstDigit = i;
  while (i < n && IsDigit(text[i])) {
    // Up to 31 digits would overflow; the 2^40 cap prevents that yet stays beyond int, so the
    // later clamp still applies.
    magnitude = std::min<long long>(magnitude * 10 + (text[i].unicode() - u'0'), 1LL << 40);
    ++i;
  }
  // With no digits nothing was read: the whole text must then be blanks.
  QString::size_type end = i > firstDigit ? i : 0;
  for (; end < n; ++end)
    if (!IsBlankOrTab(text[end])) return std::nullopt;
  const long long value = negative ? -magnitude : magnitude;
  const int clamped = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
  // "007 " gives 7 and skips this; "-0" and "\n0" also reach 0 but are refused, as is blank text.
  if (clamped == 0) {
    QString::size_type k = 0;
    while (k < n && IsBlankOrTab(text[k])) ++k;
    if (k >= n || text[k] != u'0') return std::nullopt;
  }
  return clamped;
}

}  // namespace integertext
