// The port helper's serving loop, apart from the process set-up so that it
// runs in-process against any port device.
//
// Provides: ServePorts, which answers the requests of PortsProtocol.h on a
// socket until the stream ends or a byte arrives that is no request. It uses
// no system call but read and write, so it runs under seccomp strict mode.
#pragma once

#include "chip/PortIo.h"

namespace ports {

// Serves requests read from fd, replying on fd, until the end of the stream
// (kExitDone), a byte that is no request (kExitBadRequest, with no port
// access for it) or a failed read or write (kExitIoError). Returns that exit
// status.
int ServePorts(int fd, sensor::PortIo& io);

}  // namespace ports
