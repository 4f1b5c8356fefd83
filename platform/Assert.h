// HEVIK_ASSERT: an invariant that the program's fixed parts guarantee (the
// dialog templates, the kinds of drawing objects), checked in every build,
// tests and sanitizer builds included. Write the condition with its advice:
//     HEVIK_ASSERT(pChart && "the monitor's template has a chart control");
// A breach names the file, the line and the advice on stderr and aborts: it
// is a fault in the program, never a state to carry on from.
#pragma once

#include <cstdio>
#include <cstdlib>

#define HEVIK_ASSERT(condition)                                                             \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "Hevik: %s:%d: broken invariant: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (false)
