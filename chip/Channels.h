// The five measured channels as the chip gives them, in the order of the
// readings: what each is called in the limits file, the alarm program's
// arguments and the CSV log, and its unit. The dialog's own rows (buttons,
// panels, colours) are in monitor/Channels.h, in the same order.
#pragma once

namespace sensor {

struct Channel {
  const char* key;        // the limits file's group, the alarm program's argument
  const char* logColumn;  // the CSV log's column
  const char* unit;
};

constexpr int kChannelCount = 5;
constexpr int kTemperatureChannel = 4;

constexpr Channel kChannels[kChannelCount] = {
    {"vcore", "vcore_v", "V"}, {"vio", "vio_v", "V"}, {"p5", "p5_v", "V"},
    {"p12", "p12_v", "V"},     {"temp", "temp_c", "deg"},
};

}  // namespace sensor
