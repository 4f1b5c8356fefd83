#include "watch/CsvLog.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "chip/Channels.h"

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
  return h + ",c0,c1,c2,c3,t_raw,alarms,stale\n";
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
  out += sample.stale ? ",1\n" : ",0\n";
  return out;
}

namespace {

bool IsStream(const struct stat& st) { return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode); }

void SetBlocking(int fd, bool blocking) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

// Whether the regular file st, open for writing only, ends in a line break;
// read through a descriptor of its own.
bool EndsInLineBreak(const std::string& path, const struct stat& st) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;
  struct stat again {};
  char last = '\n';
  if (::fstat(fd, &again) != 0 || again.st_ino != st.st_ino || ::pread(fd, &last, 1, st.st_size - 1) != 1) last = '\n';
  ::close(fd);
  return last == '\n';
}

// One write. To a pipe, FIFO or socket (stream), a reader that went away
// makes it fail with EPIPE instead of ending the process: SIGPIPE is held
// back around the write, and the one it raised is taken off again, so no
// handler runs and none is inherited. A file cannot raise it.
ssize_t WriteOnce(int fd, const std::string& text, bool stream) {
  const auto write = [&] {
    ssize_t n;
    do n = ::write(fd, text.data(), text.size());
    while (n < 0 && errno == EINTR);
    return n;
  };
  if (!stream) return write();
  sigset_t brokenPipe, saved, pendingBefore;
  sigemptyset(&brokenPipe);
  sigaddset(&brokenPipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &brokenPipe, &saved);
  sigpending(&pendingBefore);
  const ssize_t n = write();
  if (n < 0 && errno == EPIPE && !sigismember(&pendingBefore, SIGPIPE)) {
    const timespec now{};
    sigtimedwait(&brokenPipe, nullptr, &now);
    errno = EPIPE;
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return n;
}

}  // namespace

std::unique_ptr<CsvLog> CsvLog::Open(const std::string& path, std::string& error) {
  if (path != "-") {
    std::unique_ptr<CsvLog> log(new CsvLog(-1, true, false, path));
    if (!log->Reopen(error)) return nullptr;
    return log;
  }
  struct stat st {};
  if (::fstat(STDOUT_FILENO, &st) != 0) {
    error = "cannot write the log to standard output: it is closed";
    return nullptr;
  }
  std::unique_ptr<CsvLog> log(new CsvLog(STDOUT_FILENO, false, IsStream(st), "standard output"));
  if (log->m_stream) SetBlocking(STDOUT_FILENO, false);
  if (WriteOnce(STDOUT_FILENO, LogHeader(), log->m_stream) != static_cast<ssize_t>(LogHeader().size())) {
    error = "cannot write the log to standard output: " + std::string(std::strerror(errno));
    return nullptr;
  }
  return log;
}

// Opens the file at the path (again, after a rotation): never through a
// symbolic link, never waiting for a FIFO's reader.
bool CsvLog::Reopen(std::string& error) {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (m_fd < 0) {
    const int e = errno;
    error = "cannot open the log " + m_path + ": " +
            (e == ELOOP   ? std::string("it is a symbolic link, which the log never follows")
             : e == ENXIO ? std::string("it is a FIFO that no program reads yet; start its reader first")
                          : std::string(std::strerror(e)));
    return false;
  }
  struct stat st {};
  if (::fstat(m_fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode) || IsStream(st))) {
    error = "cannot log to " + m_path + ": it is not a file";
    return false;
  }
  m_stream = IsStream(st);
  if (!m_stream) SetBlocking(m_fd, true);
  m_dev = st.st_dev;
  m_ino = S_ISREG(st.st_mode) ? st.st_ino : 0;  // only a regular file can be rotated
  std::string start;
  if (m_stream || (S_ISREG(st.st_mode) && st.st_size == 0)) {
    start = LogHeader();
  } else if (S_ISREG(st.st_mode)) {
    if (!EndsInLineBreak(m_path, st)) start = "\n";  // an earlier run's cut row
  }
  if (!start.empty() && WriteOnce(m_fd, start, m_stream) != static_cast<ssize_t>(start.size())) {
    error = "cannot write to the log " + m_path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

CsvLog::~CsvLog() {
  if (m_stream && !m_failed && FlushUnread() && !m_unread.empty())
    std::fprintf(stderr, "Hevik: %lld rows did not reach the reader of the log %s before the end.\n",
                 static_cast<long long>(std::count(m_unread.begin(), m_unread.end(), '\n')), m_path.c_str());
  if (m_owned && m_fd >= 0) ::close(m_fd);
}

void CsvLog::Write(const LogStamp& when, const sensor::Sample& sample, const std::string& alarms) {
  if (m_failed) return;
  std::string row = FormatRow(when, sample, alarms);
  if (m_stream) {
    WriteToStream(std::move(row));
    return;
  }
  if (!FollowRotation()) return;
  WriteToFile(std::move(row), 1);
}

// A file renamed or removed is left to whoever moved it, and the log goes on
// in a new file at the path; a file emptied under the log gets the header
// again.
bool CsvLog::FollowRotation() {
  if (m_ino == 0) return true;
  struct stat atPath {}, open {};
  if (::stat(m_path.c_str(), &atPath) != 0 || atPath.st_dev != m_dev || atPath.st_ino != m_ino) {
    std::string error;
    if (Reopen(error)) return true;
    m_failed = true;
    std::fprintf(stderr, "Hevik: %s; logging stops, the monitor goes on.\n", error.c_str());
    return false;
  }
  if (::fstat(m_fd, &open) == 0 && open.st_size == 0) WriteToFile(LogHeader(), 0);
  return !m_failed;
}

// One write; one cut short by a full disk is taken back to the last whole row.
void CsvLog::WriteToFile(std::string text, int rowsInText) {
  const ssize_t n = WriteOnce(m_fd, text, false);
  if (n == static_cast<ssize_t>(text.size())) {
    m_rows += rowsInText;
    return;
  }
  if (n > 0) {
    const off_t end = ::lseek(m_fd, 0, SEEK_CUR);
    if (end >= n && ::ftruncate(m_fd, end - n) != 0) {
      // The cut row stays; the next start begins on a new line after it.
    }
  }
  Fail(n < 0 ? errno : ENOSPC);
}

void CsvLog::WriteToStream(std::string row) {
  if (!FlushUnread()) return;
  if (m_unread.empty()) {
    const ssize_t n = WriteOnce(m_fd, row, true);
    if (n == static_cast<ssize_t>(row.size())) {
      ++m_rows;
    } else if (n < 0 && errno != EAGAIN) {
      Fail(errno);
      return;
    } else {
      m_unread = row.substr(n > 0 ? static_cast<size_t>(n) : 0);  // its rest goes out first
    }
  } else if (m_unread.size() + row.size() > kMaxUnread) {
    if (!m_dropping)
      std::fprintf(stderr, "Hevik: the reader of the log %s does not keep up; rows are dropped until it does. "
                           "The monitor goes on.\n", m_path.c_str());
    m_dropping = true;
    ++m_dropped;
    return;
  } else {
    m_unread += row;
  }
  if (m_dropping) {
    std::fprintf(stderr, "Hevik: the reader of the log %s keeps up again; %lld rows were dropped.\n", m_path.c_str(),
                 m_dropped - m_droppedBefore);
    m_dropping = false;
    m_droppedBefore = m_dropped;
  }
}

// Hands over as much of what waits as the reader takes now; false when the
// log has failed.
bool CsvLog::FlushUnread() {
  if (m_unread.empty()) return true;
  const ssize_t n = WriteOnce(m_fd, m_unread, true);
  if (n < 0) {
    if (errno == EAGAIN) return true;
    Fail(errno);
    return false;
  }
  m_rows += std::count(m_unread.begin(), m_unread.begin() + n, '\n');
  m_unread.erase(0, static_cast<size_t>(n));
  return true;
}

void CsvLog::Fail(int error) {
  m_failed = true;
  m_unread.clear();
  std::fprintf(stderr, "Hevik: cannot write to the log %s (%s); logging stops, the monitor goes on.\n",
               m_path.c_str(), error == EPIPE ? "its reader has closed it" : std::strerror(error));
}

}  // namespace watch
