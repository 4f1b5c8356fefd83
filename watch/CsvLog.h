// The log of --log: one CSV row (RFC 4180, UTF-8, "\n", C-locale decimals)
// for each committed sample:
//   time,elapsed_s,source,vcore_v,vio_v,p5_v,p12_v,temp_c,c0,c1,c2,c3,t_raw,alarms
// time is local ISO 8601 with milliseconds and the offset; elapsed_s has
// microseconds, so samples a millisecond apart keep increasing; c0..c3 and t_raw
// are the chip's counts (t_raw signed), so every row can be recomputed
// exactly; alarms lists the channels in alarm, joined by ';'.
//
// The file is opened for appending, never through a symbolic link, and
// close-on-exec; the header goes only into an empty file; each row reaches
// the file in one write, so tail -f and rotation by copy-and-truncate work.
// A write that fails says so once on stderr and ends the logging; the
// monitor goes on.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "sensor/Sample.h"

namespace watch {

// When a row's sample was taken.
struct LogStamp {
  std::time_t seconds = 0;  // the calendar time of the sample
  int milliseconds = 0;
  long utcOffsetSeconds = 0;  // of the local time zone then
  double elapsed = 0;         // seconds since the monitor started
};

std::string LogHeader();
// alarms: the channels in alarm, joined by ';'.
std::string FormatRow(const LogStamp& when, const sensor::Sample& sample, const std::string& alarms);

class CsvLog {
 public:
  // "-" is standard output. Null, with error set, when the file cannot be
  // opened.
  static std::unique_ptr<CsvLog> Open(const std::string& path, std::string& error);
  ~CsvLog();

  void Write(const LogStamp& when, const sensor::Sample& sample, const std::string& alarms);
  bool Failed() const { return m_failed; }
  long long Rows() const { return m_rows; }

 private:
  CsvLog(int fd, bool owned, std::string path) : m_fd(fd), m_owned(owned), m_path(std::move(path)) {}
  bool WriteAll(const std::string& text);

  int m_fd;
  bool m_owned;
  std::string m_path;
  bool m_failed = false;
  long long m_rows = 0;
};

}  // namespace watch
