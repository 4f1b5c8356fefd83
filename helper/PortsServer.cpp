/*
 * Serves a one-byte request protocol in strict turn: ServePorts reads a request, runs it on the
 * port device and sends the whole reply through WriteAll before it reads again, so replies come
 * back in request order.
 */
#include "helper/PortsServer.h"

#include <cerrno>
#include <unistd.h>

#include "privsep/PortsProtocol.h"

namespace ports {

// The reply loop indexes the burst up to kBurstReplySize, so a mismatch must stop the build rather
// than overrun the burst or cut it short.
static_assert(kBurstReplySize == sensor::kBurstLength);

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    // A zero return counts as failure, because retrying without progress could loop forever.
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int ServePorts(int fd, sensor::PortIo& io) {
  for (;;) {
    unsigned char request = 0;
    const ssize_t n = read(fd, &request, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return kExitIoError;
    if (n == 0) return kExitDone;

    if (request == static_cast<unsigned char>(kStartRequest)) {
      sensor::StartMonitorTraffic(io);
      const auto reply = static_cast<unsigned char>(kStartReply);
      if (!WriteAll(fd, &reply, 1)) return kExitIoError;
    } else if (request == static_cast<unsigned char>(kBurstRequest)) {
      const sensor::Burst read = sensor::BurstTraffic(io);
      unsigned char burst[kBurstReplySize];
      for (int k = 0; k < kBurstReplySize; ++k) burst[k] = static_cast<unsigned char>(read[static_cast<size_t>(k)]);
      if (!WriteAll(fd, burst, sizeof burst)) return kExitIoError;
    } else {
      return kExitBadRequest;
    }
  }
}

}  // namespace ports
