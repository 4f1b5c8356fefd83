// Text read from a file, as a message shows it on a terminal or in a box:
// nothing in it can act on the terminal, and nothing can pass for part of
// the message around it.
//
// Provides: Quoted, the text in double quotes with
//   - control characters (C0, DEL and the C1 range) escaped as \n, \r, \t,
//     \xHH or \u00HH, and '"' and '\' as \" and \\;
//   - each byte that does not begin or continue a UTF-8 character as U+FFFD;
//   - text longer than maxBytes cut on a character boundary, with "…";
// and Escaped, the same without the quotes.
// Header-only: the sensor and the watch layers both quote with it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sensor {

namespace quoted_detail {

// The length of the well-formed UTF-8 character at text[at], or 0.
inline size_t CharLength(std::string_view text, size_t at, unsigned& codePoint) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  else return 0;
  if (lead == 0xE0) low = 0xA0;  // no overlong forms
  if (lead == 0xED) high = 0x9F;  // no surrogates
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  if (at + length > text.size() || byte(1) < low || byte(1) > high) return 0;
  codePoint = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (byte(k) & 0x3F);
  }
  return length;
}

// Two lower-case hex digits of a byte's value.
inline std::string Hex2(unsigned value) {
  constexpr char kDigits[] = "0123456789abcdef";
  return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

}  // namespace quoted_detail

// The text escaped and cut as Quoted does, without the quotes around it: for
// another program's words that a message shows as they stand.
inline std::string Escaped(std::string_view text, size_t maxBytes) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    if (at >= maxBytes) {
      out += "…";
      break;
    }
    unsigned codePoint = 0;
    const size_t length = quoted_detail::CharLength(text, at, codePoint);
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD, for a byte that is no UTF-8
      ++at;
      continue;
    }
    if (codePoint == '\n') out += "\\n";
    else if (codePoint == '\r') out += "\\r";
    else if (codePoint == '\t') out += "\\t";
    else if (codePoint == '"' || codePoint == '\\') out += {'\\', static_cast<char>(codePoint)};
    else if (codePoint < 0x20 || codePoint == 0x7F) out += "\\x" + quoted_detail::Hex2(codePoint);
    else if (codePoint >= 0x80 && codePoint < 0xA0) out += "\\u00" + quoted_detail::Hex2(codePoint);
    else out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

inline std::string Quoted(std::string_view text, size_t maxBytes = 40) {
  return "\"" + Escaped(text, maxBytes) + "\"";
}

}  // namespace sensor
