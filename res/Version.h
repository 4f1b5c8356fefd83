// The program's version information, built from the numbers CMake writes
// into VersionNumbers.h (from project() in CMakeLists.txt).
#pragma once

#include "res/VersionNumbers.h"

// The texts are joined by the preprocessor, so that each stays one literal.
#define HEVIK_VERSION_STRING_(n) #n
#define HEVIK_VERSION_STRING(n) HEVIK_VERSION_STRING_(n)
#define HEVIK_VERSION_JOINED(sep)                                                                    \
  HEVIK_VERSION_STRING(HEVIK_VERSION_MAJOR) sep HEVIK_VERSION_STRING(HEVIK_VERSION_MINOR) sep        \
      HEVIK_VERSION_STRING(HEVIK_VERSION_PATCH) sep HEVIK_VERSION_STRING(HEVIK_VERSION_TWEAK)
// "1.0": the major and minor numbers, as the About box shows them.
#define HEVIK_VERSION_SHORT HEVIK_VERSION_STRING(HEVIK_VERSION_MAJOR) "." HEVIK_VERSION_STRING(HEVIK_VERSION_MINOR)

namespace version {
constexpr const char* kVersionText = HEVIK_VERSION_JOINED(".");  // "1.0.0.1", as --version prints it
}  // namespace version
