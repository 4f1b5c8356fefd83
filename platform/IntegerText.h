// The framework's reading of an integer typed into an edit control.
//
// Provides:
// [X] integertext::ParseInt. It reads at most the first 31 characters: white space
//     (line breaks included) before the number, a sign, decimal digits, and
//     after them only blanks and tabs. A value beyond the int range is clamped
//     to it. 0 is accepted only when the first character after leading blanks
//     and tabs is '0' (so a text with no digits is not taken for 0). Empty when
//     the text is not such an integer. Needs Qt Core only.
#pragma once

#include <QString>
#include <optional>

namespace integertext {
std::optional<int> ParseInt(const QString& text);
}
