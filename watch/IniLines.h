// The lines of a small INI file, as the limits file is written: blank lines
// and comments (the first non-blank character ';' or '#'), "[group]", and
// "key=value" with blanks around either part. A value ends at a ';' that
// starts a comment, or is a "quoted" text, taken without its quotes. Anything
// else is a bad line. A line end may be "\r\n".
#pragma once

#include <string>
#include <string_view>

namespace watch {

struct IniLine {
  enum class Kind { Blank, Group, Entry, Bad };
  Kind kind = Kind::Blank;
  std::string name;   // the group, or the entry's key
  std::string value;  // the entry's value
};

IniLine ScanIniLine(std::string_view line);

}  // namespace watch
