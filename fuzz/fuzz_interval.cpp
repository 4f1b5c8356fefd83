// Fuzz target: the interval field's integer reading against a small model of
// its rules, on any text (bytes read as UTF-8).
#include <QString>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>

#include "platform/IntegerText.h"

namespace {

// The rules, stated once more in another way: the first 31 characters are
// mapped to an ASCII sketch (characters outside the rules become 'x') and
// matched against a regular expression.
std::optional<int> Model(const QString& text) {
  std::string sketch;
  for (QChar c : text.left(31)) {
    const char16_t u = c.unicode();
    const bool kept = (u >= '0' && u <= '9') || u == ' ' || u == '\t' || u == '\n' || u == '\v' || u == '\f' ||
                      u == '\r' || u == '+' || u == '-';
    sketch += kept ? static_cast<char>(u) : 'x';
  }
  static const std::regex number(R"(^[ \t\n\v\f\r]*([+-]?)0*([0-9]*?)([0-9])[ \t]*$)");
  std::smatch m;
  if (!std::regex_match(sketch, m, number)) return std::nullopt;  // blanks alone read as 0, and fail below
  const std::string digits = m[2].str() + m[3].str();
  long long value = digits.size() > 12 ? (1LL << 40) : std::stoll(digits);
  if (m[1] == "-") value = -value;
  const int clamped = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
  if (clamped == 0) {
    const size_t first = sketch.find_first_not_of(" \t");
    if (first == std::string::npos || sketch[first] != '0') return std::nullopt;
  }
  return clamped;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const std::optional<int> got = integertext::ParseInt(text);
  const std::optional<int> want = Model(text);
  if (got != want) {
    std::fprintf(stderr, "mismatch on \"%s\": parser %s %d, model %s %d\n", text.toUtf8().constData(),
                 got ? "accepts" : "rejects", got.value_or(0), want ? "accepts" : "rejects", want.value_or(0));
    std::abort();
  }
  return 0;
}
