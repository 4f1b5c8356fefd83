// The channels as the watching options name them: in the limits file's
// groups, the log's columns and the alarm lines.
#pragma once

namespace watch {

struct ChannelNames {
  const char* key;     // the limits group and the alarm program's argument
  const char* column;  // the log's column
};

constexpr ChannelNames kChannelNames[5] = {
    {"vcore", "vcore_v"}, {"vio", "vio_v"}, {"p5", "p5_v"}, {"p12", "p12_v"}, {"temp", "temp_c"}};

}  // namespace watch
