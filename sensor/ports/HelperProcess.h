// The port helper as a process: started with one end of a socket pair as
// its fd 0, killed and reaped when it is let go.
//
// Provides: HelperProcess, one running helper at a time; DefaultHelperPath,
// where the helper is looked for.
#pragma once

#include <string>
#include <sys/types.h>

#include "sensor/ports/HelperStart.h"

namespace sensor {

class HelperProcess {
 public:
  HelperProcess() = default;
  ~HelperProcess() { Stop(); }
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // Starts the helper at path with its end of a new socket pair; false, with
  // result saying why, when it cannot be started.
  bool Spawn(const std::string& path, HelperStart& result);
  // Kills and reaps the helper and closes the socket. Says how the helper
  // had ended when it ended by itself, else nothing.
  std::string Stop();

  bool Running() const { return m_fd >= 0; }
  int Socket() const { return m_fd; }
  pid_t Pid() const { return m_pid; }

 private:
  int m_fd = -1;
  pid_t m_pid = -1;
};

// <directory of exePath>/hevik-ports when that file exists (the build tree),
// else <directory of exePath>/../libexec/hevik/hevik-ports when it exists
// (an install, under whatever prefix), else the one under HEVIK_LIBEXECDIR.
std::string DefaultHelperPath(const std::string& exePath);

}  // namespace sensor
