#include "app/StartupMemory.h"

#include <QCoreApplication>
#include <QTimer>
#include <malloc.h>

namespace {
// Long enough for the first map, the first samples and the first pictures.
constexpr int kSettledMs = 2000;
}  // namespace

void GiveBackStartupMemorySoon() {
  QTimer::singleShot(kSettledMs, QCoreApplication::instance(), [] { malloc_trim(0); });
}
