/*
 * Turns the parsed command line into the one chip source that the run reads. A remote destination
 * is taken before any local choice; otherwise ChooseSource picks a kind from the request and the
 * system roots, and the switch builds the matching source. Remote and port sources must also come
 * through a first wait, which LeftOfRun sets, before they are returned. Null means refusal, with
 * the words for the user left in StartupState.
 */
#include "app/ChipSetup.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "sensor/driver/HwmonChip.h"
#include "sensor/ports/HelperChip.h"
#include "sensor/ports/PortAccess.h"
#include "sensor/PortChip.h"
#include "sensor/remote/RemoteChip.h"
#include "sensor/remote/RemoteCommand.h"
#include "chip/SimulatedSis5595.h"
#include "app/SourceChoice.h"

namespace {

sensor::SystemRoots Roots() {
  sensor::SystemRoots roots;
  if (const char* sysfs = secure_getenv("HEVIK_SYSFS_ROOT"); sysfs && *sysfs) roots.sysfs = sysfs;
  if (const char* ioports = secure_getenv("HEVIK_IOPORTS"); ioports && *ioports) roots.ioports = ioports;
  return roots;
}

// The port helper beside the executable or installed; tests name another.
std::string HelperPath() {
  if (const char* path = secure_getenv("HEVIK_PORTS_HELPER"); path && *path) return path;
  char exe[PATH_MAX];
  // readlink adds no terminator, so the string is built from the returned length; a failure gives
  // -1 and hands DefaultHelperPath an empty path.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  return sensor::DefaultHelperPath(n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string());
}

// Another machine's chip over ssh: refused when its first answer does not
// come or says that the chip cannot be read there.
std::unique_ptr<sensor::ChipSource> OpenRemoteChip(const CommandLine& cl, StartupState& state) {
  auto chip = std::make_unique<sensor::RemoteChip>(sensor::SplitCommand(cl.sshCommand), cl.remote);
  if (!chip->AwaitStart(state.problem, state.remedy, LeftOfRun(state, sensor::RemoteChip::kStartWait))) return nullptr;
  state.remoteHost = chip->Host();
  std::fprintf(stderr, "Hevik: reading the chip of %s through its sis5595 driver, over ssh.\n", chip->Host().c_str());
  return chip;
}

}  // namespace

std::unique_ptr<sensor::ChipSource> OpenChip(const CommandLine& cl, StartupState& state) {
  if (!cl.remote.empty()) return OpenRemoteChip(cl, state);
  const sensor::SystemRoots roots = Roots();
  const sensor::SourceChoice choice = ChooseSource({cl.simulate, cl.hwmon, cl.hwmonDir}, roots);
  if (!choice.note.empty()) std::fprintf(stderr, "%s\n", choice.note.c_str());
  switch (choice.kind) {
    case sensor::SourceChoice::Kind::Simulated:
      state.simulated = true;
      return std::make_unique<sensor::PortChip>(std::make_unique<sensor::SimulatedSis5595>(cl.seed), "simulated");
    case sensor::SourceChoice::Kind::Driver: {
      sensor::HwmonChip::Locator relocate;
      // Only a directory found by searching gets a way to be searched for again; one named by the
      // user leaves relocate empty. The root is captured by copy because the lambda outlives this
      // function's roots.
      if (choice.driverFound) relocate = [sysfs = roots.sysfs] { return sensor::FindSis5595Hwmon(sysfs); };
      return std::make_unique<sensor::HwmonChip>(choice.driverDir, std::move(relocate));
    }
    case sensor::SourceChoice::Kind::Ports: {
      // The port right lives in the helper; this process never holds it.
      sensor::HelperTimings timings;
      timings.firstHello = LeftOfRun(state, timings.hello);
      auto helper = std::make_unique<sensor::HelperChip>(HelperPath(), timings);
      if (helper->StartResult().Ready()) return helper;
      // The refusal is worded while helper still exists, since returning null destroys it.
      const sensor::Refusal r = sensor::PortRefusal(helper->StartResult(), helper->HelperPath(), roots.sysfs);
      state.problem = r.problem;
      state.remedy = r.remedy;
      state.refusalStatus = static_cast<ExitStatus>(r.exitStatus);
      return nullptr;
    }
    // Leaves the switch for the lines below, which copy the words but keep the refusalStatus
    // already in state.
    case sensor::SourceChoice::Kind::Refused: break;
  }
  state.problem = choice.problem;
  state.remedy = choice.remedy;
  return nullptr;
}
