// CString: the framework's text type, here UTF-8 bytes in a std::string.
//
// Provides:
// [X] construction from C strings, printf-style Format, comparison
// [X] LoadString from the program's string table
// [X] conversion to and from QString
// [ ] the rest of CString (Mid, Find, Replace, ...): unused
#pragma once

#include <QString>
#include <string>

#include "platform/WinTypes.h"

class CString {
 public:
  CString() = default;
  CString(const char* s) : m_text(s ? s : "") {}  // NOLINT: implicit like the framework's
  CString(std::string s) : m_text(std::move(s)) {}  // NOLINT

  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  BOOL LoadString(UINT id);
  bool IsEmpty() const { return m_text.empty(); }
  int GetLength() const { return static_cast<int>(m_text.size()); }
  operator const char*() const { return m_text.c_str(); }  // NOLINT
  const std::string& str() const { return m_text; }
  QString ToQString() const { return QString::fromUtf8(m_text.data(), static_cast<qsizetype>(m_text.size())); }
  static CString FromQString(const QString& s) { return CString(s.toUtf8().toStdString()); }
  bool operator==(const CString& other) const { return m_text == other.m_text; }

 private:
  std::string m_text;
};
