// FixedText: a number with a fixed count of decimals, right-aligned in at
// least `width` characters, as printf's "%*.*f" writes it in the C locale.
// The decimal separator is always a point, whatever LC_NUMERIC says: the
// window's numbers are the program's own format, not the user's locale's.
#pragma once

#include <charconv>
#include <string>

inline std::string FixedText(double value, int width, int decimals) {
  char digits[400];  // the widest double with a few decimals fits
  const auto r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
  std::string text(digits, r.ec == std::errc() ? r.ptr : digits);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}
