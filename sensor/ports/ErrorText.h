// The C library's words for an errno value, as the port helper's start and
// its requests put them in their messages.
#pragma once

#include <cstring>
#include <string>

namespace sensor {

inline std::string ErrorText(int error) { return std::strerror(error); }

}  // namespace sensor
