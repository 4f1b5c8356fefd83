// What the port helper (hevik-ports) and the program say to each other over
// the socket pair that is the helper's fd 0.
//
// Provides: the hello the helper writes once it is set up, the request and
// reply bytes, and the helper's exit codes. The stages a set-up can fail at
// are those of privsep/PrivilegeStage.h.
// Shared by the helper and by HelperChip; no Qt, no allocation.
//
// The conversation:
//   helper -> program  hello, kHelloSize bytes:
//                        [0] kReady or kRefused
//                        [1] the privilege::Stage that failed (kStageNone
//                        when ready)
//                        [2..5] errno of that failure, little-endian int32
//                        (0 when ready)
//                      A ready hello is written only after the helper has its
//                      two ports, has given up every privilege and is in
//                      seccomp strict mode. A refused hello is followed by the
//                      helper's exit with kExitChipInUse, kExitNoPorts or
//                      kExitLockDown.
//   program -> helper  one request byte at a time:
//                        kStartRequest: the monitor's start write (0x40 to
//                          port 0x295, then 0x01 to port 0x296); the reply is
//                          the one byte kStartReply.
//                        kBurstRequest: 0x60 to port 0x295, then ten reads of
//                          port 0x296; the reply is those kBurstReplySize bytes
//                          in the order read.
//                      Any other byte ends the helper (kExitBadRequest) without
//                      a port access; so does the end of the stream (kExitDone).
#pragma once

#include <cstdint>

#include "privsep/PrivilegeStage.h"

namespace ports {

constexpr char kStartRequest = 'S';
constexpr char kStartReply = 's';
constexpr char kBurstRequest = 'B';
constexpr int kBurstReplySize = 10;

constexpr int kHelloSize = 6;
constexpr char kReady = 'R';
constexpr char kRefused = 'E';

// The helper's exit status.
constexpr int kExitDone = 0;        // the program closed its end
constexpr int kExitIoError = 1;     // the socket failed
constexpr int kExitBadRequest = 2;  // a byte that is no request
constexpr int kExitNoPorts = 3;     // ioperm refused (or no port instructions)
constexpr int kExitLockDown = 4;    // a privilege could not be given up, or seccomp failed
constexpr int kExitChipInUse = 5;   // the sis5595 driver or another helper has the chip (or that cannot be ruled out)

struct Hello {
  char kind = 0;  // kReady or kRefused
  char stage = privilege::kStageNone;
  std::int32_t error = 0;
};

inline void EncodeHello(const Hello& h, unsigned char out[kHelloSize]) {
  const auto e = static_cast<std::uint32_t>(h.error);
  out[0] = static_cast<unsigned char>(h.kind);
  out[1] = static_cast<unsigned char>(h.stage);
  for (int k = 0; k < 4; ++k) out[2 + k] = static_cast<unsigned char>(e >> (8 * k));
}

inline Hello DecodeHello(const unsigned char in[kHelloSize]) {
  std::uint32_t e = 0;
  for (int k = 0; k < 4; ++k) e |= static_cast<std::uint32_t>(in[2 + k]) << (8 * k);
  return {static_cast<char>(in[0]), static_cast<char>(in[1]), static_cast<std::int32_t>(e)};
}

}  // namespace ports
