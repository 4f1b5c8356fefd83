#include "sensor/ChipSource.h"

namespace sensor {

namespace {

ChipSource* g_source = nullptr;

// No chip: nothing answers, every byte floats high.
class FloatingBus : public ChipSource {
 public:
  const char* Name() const override { return "none"; }

 protected:
  Burst ReadBurst() override {
    Burst b;
    b.fill(0xFF);
    return b;
  }
};

}  // namespace

void SetChipSource(ChipSource* source) { g_source = source; }

ChipSource& Chip() {
  static FloatingBus none;
  return g_source ? *g_source : none;
}

}  // namespace sensor
