#include "watch/CsvLog.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sensor/Channels.h"

namespace watch {

namespace {

// Fixed decimals whatever the locale says (std::to_chars ignores it).
void AppendFixed(std::string& out, double value, int decimals) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  out.append(buf, r.ptr);
}

void AppendInt(std::string& out, long long value) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

// A field as RFC 4180 wants it: quoted when it holds a comma, a quote or a
// line break, with its quotes doubled.
void AppendField(std::string& out, const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char ch : field) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
}

std::string LocalTime(const LogStamp& row) {
  std::tm tm{};
  const std::time_t shifted = row.seconds + row.utcOffsetSeconds;
  gmtime_r(&shifted, &tm);
  const long off = row.utcOffsetSeconds;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, row.milliseconds, off < 0 ? '-' : '+',
                (off < 0 ? -off : off) / 3600, ((off < 0 ? -off : off) % 3600) / 60);
  return buf;
}

}  // namespace

std::string LogHeader() {
  std::string h = "time,elapsed_s,source";
  for (const sensor::Channel& c : sensor::kChannels) (h += ',') += c.logColumn;
  return h + ",c0,c1,c2,c3,t_raw,alarms\n";
}

std::string FormatRow(const LogStamp& when, const sensor::Sample& sample, const std::string& alarms) {
  std::string out = LocalTime(when);
  out += ',';
  AppendFixed(out, when.elapsed, 6);  // microseconds: rows a millisecond apart stay apart
  out += ',';
  AppendField(out, sample.source);
  for (double r : sample.readings) {
    out += ',';
    AppendFixed(out, r, 4);
  }
  for (int c = 0; c < sensor::kTemperatureChannel; ++c) {  // the voltage counts, before the temperature's
    out += ',';
    AppendInt(out, sample.counts[static_cast<size_t>(c)]);
  }
  out += ',';
  AppendInt(out, sensor::TemperatureCount(sample.counts));
  out += ',';
  AppendField(out, alarms);
  out += '\n';
  return out;
}

std::unique_ptr<CsvLog> CsvLog::Open(const std::string& path, std::string& error) {
  if (path == "-") {
    std::unique_ptr<CsvLog> log(new CsvLog(STDOUT_FILENO, false, "standard output"));
    if (!log->WriteAll(LogHeader())) {
      error = "cannot write the log to standard output";
      return nullptr;
    }
    return log;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int e = errno;
    error = "cannot open the log " + path + ": " +
            (e == ELOOP ? std::string("it is a symbolic link, which the log never follows") : std::strerror(e));
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    ::close(fd);
    error = "cannot log to " + path + ": it is not a file";
    return nullptr;
  }
  std::unique_ptr<CsvLog> log(new CsvLog(fd, true, path));
  if (S_ISREG(st.st_mode) && st.st_size == 0 && !log->WriteAll(LogHeader())) {
    error = "cannot write to the log " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return log;
}

CsvLog::~CsvLog() {
  if (m_owned) ::close(m_fd);
}

bool CsvLog::WriteAll(const std::string& text) {
  // One write for the whole row: readers never see half of one.
  const ssize_t n = ::write(m_fd, text.data(), text.size());
  if (n == static_cast<ssize_t>(text.size())) return true;
  if (n >= 0) errno = ENOSPC;
  return false;
}

void CsvLog::Write(const LogStamp& when, const sensor::Sample& sample, const std::string& alarms) {
  if (m_failed) return;
  if (WriteAll(FormatRow(when, sample, alarms))) {
    ++m_rows;
    return;
  }
  m_failed = true;
  std::fprintf(stderr, "Hevik: cannot write to the log %s (%s); logging stops, the monitor goes on.\n",
               m_path.c_str(), std::strerror(errno));
}

}  // namespace watch
