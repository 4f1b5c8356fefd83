// The log of --log: one CSV row (RFC 4180, UTF-8, "\n", C-locale decimals)
// for each committed sample:
//   time,elapsed_s,source,vcore_v,vio_v,p5_v,p12_v,temp_c,c0,c1,c2,c3,t_raw,alarms,stale
// time is local ISO 8601 with milliseconds and the offset; elapsed_s has
// microseconds, so samples a millisecond apart keep increasing; c0..c3 and t_raw
// are the chip's counts (t_raw signed), so every row can be recomputed
// exactly; alarms lists what is in alarm, joined by ';'; stale is 1 when the
// row repeats the last good readings because the chip could not be read.
//
// A file is opened for appending, never through a symbolic link, and
// close-on-exec. The header goes only into an empty file, and a file that
// does not end in a line break gets one first. Each row reaches the file in
// one write, and a write cut short by a full disk is taken back, so the file
// only ever holds whole rows. Before each row the file is checked: renamed or
// removed (rotation), the log goes on in a new file at the path; emptied
// (copy-and-truncate), the header is written again.
//
// A pipe or FIFO never stops the monitor: it is written without blocking; what
// its reader has not taken yet waits in a bounded buffer, and rows that do not
// fit are dropped and counted (one line on stderr when dropping starts, one
// when it ends). Opening a FIFO that nobody reads fails at once.
//
// A write that fails (a full disk, a reader that went away) says so once on
// stderr and ends the logging; the monitor goes on.
#pragma once

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>
#include <sys/types.h>

#include "chip/Sample.h"

namespace watch {

// When a row's sample was taken.
struct LogStamp {
  std::time_t seconds = 0;  // the calendar time of the sample
  int milliseconds = 0;
  long utcOffsetSeconds = 0;  // of the local time zone then
  double elapsed = 0;         // seconds since the monitor started
};

std::string LogHeader();
// alarms: what is in alarm, joined by ';'.
std::string FormatRow(const LogStamp& when, const sensor::Sample& sample, const std::string& alarms);

class CsvLog {
 public:
  // What a pipe's reader may leave unread before rows are dropped.
  static constexpr std::size_t kMaxUnread = 64 * 1024;

  // "-" is standard output. Null, with error set, when the log cannot be
  // opened.
  static std::unique_ptr<CsvLog> Open(const std::string& path, std::string& error);
  ~CsvLog();

  void Write(const LogStamp& when, const sensor::Sample& sample, const std::string& alarms);
  bool Failed() const { return m_failed; }
  bool IsStandardOutput() const { return !m_owned; }
  long long Rows() const { return m_rows; }        // rows wholly handed to the file or pipe
  long long Dropped() const { return m_dropped; }  // rows a pipe's reader had no room for

 private:
  CsvLog(int fd, bool owned, bool stream, std::string path)
      : m_fd(fd), m_owned(owned), m_stream(stream), m_path(std::move(path)) {}
  bool Reopen(std::string& error);
  bool FollowRotation();
  void WriteToFile(std::string text, int rowsInText);
  void WriteToStream(std::string text);
  bool FlushUnread();
  void Fail(int error);

  int m_fd;
  bool m_owned;
  bool m_stream;  // a pipe, FIFO or socket: written without blocking
  std::string m_path;
  dev_t m_dev = 0;
  ino_t m_ino = 0;
  std::string m_unread;  // whole rows, the first perhaps begun, that a pipe's reader has not taken
  bool m_failed = false;
  bool m_dropping = false;
  long long m_rows = 0;
  long long m_dropped = 0;
  long long m_droppedBefore = 0;  // at the start of the present run of drops
};

}  // namespace watch
