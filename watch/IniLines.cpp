/*
 * Sorts one line of text into blank, group, entry or bad, keeping nothing between calls.
 * ScanIniLine trims the line and lets its first character choose between Group and Entry, which
 * work on views of the caller's text and copy only the name and value they return.
 */
#include "watch/IniLines.h"

namespace watch {

namespace {

std::string_view Trim(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Whether what follows a group or a value is nothing but a comment.
bool OnlyComment(std::string_view rest) {
  rest = Trim(rest);
  return rest.empty() || rest.front() == ';';
}

IniLine Bad() { return {IniLine::Kind::Bad, {}, {}}; }

IniLine Group(std::string_view line) {
  const size_t close = line.find(']');
  if (close == std::string_view::npos || !OnlyComment(line.substr(close + 1))) return Bad();
  return {IniLine::Kind::Group, std::string(Trim(line.substr(1, close - 1))), {}};
}

IniLine Entry(std::string_view line) {
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return Bad();
  const std::string_view key = Trim(line.substr(0, eq));
  std::string_view value = Trim(line.substr(eq + 1));
  if (key.empty()) return Bad();
  // The quotes are looked for before any ';', so "a;b" in quotes keeps its semicolon; after the
  // closing quote only a comment may follow.
  if (!value.empty() && value.front() == '"') {
    const size_t close = value.find('"', 1);
    if (close == std::string_view::npos || !OnlyComment(value.substr(close + 1))) return Bad();
    value = value.substr(1, close - 1);
  } else {
    // Without a ';', find gives npos and substr takes the whole value; 1.2 ; x gives 1.2.
    value = Trim(value.substr(0, value.find(';')));
  }
  return {IniLine::Kind::Entry, std::string(key), std::string(value)};
}

}  // namespace

IniLine ScanIniLine(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() == ';' || line.front() == '#') return {};
  if (line.front() == '[') return Group(line);
  return Entry(line);
}

}  // namespace watch
