// The reader that runs on the other machine, and its answers.
//
// Provides: kReaderScript, a fixed POSIX sh program (dash, bash, busybox sh)
// that ssh feeds to the remote /bin/sh -s; ParseAnswer, one of its lines
// read back. The script finds the sis5595 driver as the local path does
// (for each /sys/class/hwmon/hwmon*, the first of name and device/name that
// exists; the attributes beside it), answers once at its start and then
// once for every line it is sent, and ends when the session does. Each
// answer reads five sysfs files with the shell's read builtin and prints one
// line with echo: no process is started per reading, only five opens and
// reads and one write.
//
// Answers: "hevik-reading IN0 IN1 IN2 IN3 TEMP1" (the driver's values), or
// "hevik-problem WHAT [DIR]" with WHAT one of no-driver, no-device,
// unreadable, fifth-voltage. Any other line (a login banner) is ignored.
#pragma once

#include <string>

#include "sensor/ChipSource.h"

namespace sensor {

extern const char* const kReaderScript;

struct RemoteAnswer {
  enum class Kind { None, Reading, Garbled, NoDriver, NoDevice, Unreadable, FifthVoltage } kind = Kind::None;
  Burst counts{};    // Reading: bytes 0-3 and 7, as the local driver path fills them
  std::string text;  // Garbled: what was wrong; Unreadable, FifthVoltage: the directory
};

RemoteAnswer ParseAnswer(const std::string& line);

// A sentence about a problem answer, naming the host.
std::string AnswerProblem(const RemoteAnswer& answer, const std::string& host);

}  // namespace sensor
