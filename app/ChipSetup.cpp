#include "app/ChipSetup.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "sensor/DriverSis5595.h"
#include "sensor/PortAccess.h"
#include "sensor/SimulatedSis5595.h"
#include "sensor/SourceChoice.h"

namespace {

sensor::SystemRoots Roots() {
  sensor::SystemRoots roots;
  if (const char* sysfs = secure_getenv("HEVIK_SYSFS_ROOT"); sysfs && *sysfs) roots.sysfs = sysfs;
  if (const char* ioports = secure_getenv("HEVIK_IOPORTS"); ioports && *ioports) roots.ioports = ioports;
  return roots;
}

std::string ExecutablePath() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string("Hevik");
}

}  // namespace

std::unique_ptr<sensor::PortIo> OpenChip(const CommandLine& cl, StartupState& state) {
  const sensor::SystemRoots roots = Roots();
  const sensor::SourceChoice choice = ChooseSource({cl.simulate, cl.hwmon, cl.hwmonDir}, roots);
  if (!choice.note.empty()) std::fprintf(stderr, "%s\n", choice.note.c_str());
  switch (choice.kind) {
    case sensor::SourceChoice::Kind::Simulated:
      state.simulated = true;
      return std::make_unique<sensor::SimulatedSis5595>(cl.seed);
    case sensor::SourceChoice::Kind::Driver: {
      sensor::DriverSis5595::Locator relocate;
      if (choice.driverFound) relocate = [sysfs = roots.sysfs] { return sensor::FindSis5595Hwmon(sysfs); };
      return std::make_unique<sensor::DriverSis5595>(choice.driverDir, std::move(relocate));
    }
    case sensor::SourceChoice::Kind::Ports: {
      const sensor::PortAccess access = sensor::RequestPortAccess(ExecutablePath());
#if defined(__x86_64__) || defined(__i386__)
      if (access.granted) return std::make_unique<sensor::DirectPortIo>();
#endif
      state.problem = access.problem;
      state.remedy = access.remedy;
      return nullptr;
    }
    case sensor::SourceChoice::Kind::Refused: break;
  }
  state.problem = choice.problem;
  state.remedy = choice.remedy;
  return nullptr;
}
