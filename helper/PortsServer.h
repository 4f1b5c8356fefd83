// The port helper's serving loop, apart from the process set-up so that it
// runs in-process against any port device.
//
// Provides: ServePorts, which answers the requests of PortsProtocol.h on a
// socket until the stream ends or a byte arrives that is no request; WriteAll,
// the write it answers with, which the helper's own messages use too. They use
// no system call but read and write, so they run under seccomp strict mode.
#pragma once

#include <cstddef>

#include "chip/PortIo.h"

namespace ports {

// Serves requests read from fd, replying on fd, until the end of the stream
// (kExitDone), a byte that is no request (kExitBadRequest, with no port
// access for it) or a failed read or write (kExitIoError). Returns that exit
// status.
int ServePorts(int fd, sensor::PortIo& io);

// Writes all size bytes to fd, again after EINTR and after a partial write;
// false when a write fails or writes nothing.
bool WriteAll(int fd, const void* data, size_t size);

}  // namespace ports
