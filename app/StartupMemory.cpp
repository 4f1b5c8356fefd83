#include "app/StartupMemory.h"

#include <QCoreApplication>
#include <QTimer>
#include <malloc.h>

#include "platform/Desktop.h"

namespace {
// Long enough for the first map, the first samples and the first pictures.
constexpr int kSettledMs = 2000;
}  // namespace

void GiveBackStartupMemorySoon() {
  QTimer::singleShot(kSettledMs, QCoreApplication::instance(), [] {
    desktop::Rest();  // asked at start-up (the running instance, the frame), rarely after
    malloc_trim(0);
  });
}
