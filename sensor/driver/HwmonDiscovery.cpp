#include "sensor/driver/HwmonDiscovery.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <vector>

#include "chip/PortIo.h"
#include "platform/SmallFile.h"

namespace sensor {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDriverName = "sis5595";

bool IsFile(const fs::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The first line of a small file, or nothing when it cannot be read.
std::optional<std::string> FirstLine(const fs::path& p) {
  std::optional<std::string> text = platform::ReadSmallFile(p.string()).text;
  if (!text || text->empty()) return std::nullopt;
  return text->substr(0, text->find('\n'));
}

}  // namespace

std::optional<std::string> FindSis5595Hwmon(const std::string& sysfsRoot) {
  std::error_code ec;
  const fs::path classDir = fs::path(sysfsRoot) / "class" / "hwmon";
  std::vector<fs::path> devices;
  for (fs::directory_iterator it(classDir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().rfind("hwmon", 0) == 0) devices.push_back(it->path());
  std::sort(devices.begin(), devices.end());  // a stable order; never rely on the numbers
  for (const fs::path& dev : devices) {
    for (const fs::path& nameFile : {dev / "name", dev / "device" / "name"}) {
      if (!fs::exists(nameFile, ec)) continue;
      // The first name file that exists is the device's name, as libsensors
      // takes it; an unreadable one rules the device out.
      const std::optional<std::string> name = IsFile(nameFile) ? FirstLine(nameFile) : std::nullopt;
      if (name && *name == kDriverName) return nameFile.parent_path().string();
      break;
    }
  }
  return std::nullopt;
}

bool Sis5595ModuleLoaded(const std::string& sysfsRoot) {
  std::error_code ec;
  return fs::is_directory(fs::path(sysfsRoot) / "module" / kDriverName, ec);
}

IoportsView ParseIoports(const std::string& text) {
  struct Entry {
    size_t indent;
    unsigned long first, last;
    std::string name;
  };
  IoportsView view;
  view.readable = true;
  std::vector<Entry> entries;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    unsigned long first = 0, last = 0;
    char name[256] = {};
    if (std::sscanf(line.c_str(), " %lx-%lx : %255[^\n]", &first, &last, name) != 3) continue;
    entries.push_back({line.find_first_not_of(' '), first, last, name});
    view.addressesKnown |= first != 0 || last != 0;
    view.listsSis5595 |= entries.back().name == kDriverName;
  }
  if (!view.addressesKnown) return view;
  // A bus or bridge lists the ranges of its devices beneath it, indented; only
  // an entry with nothing beneath it is a device that has claimed its ports.
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const bool container = i + 1 < entries.size() && entries[i + 1].indent > e.indent;
    if (!container && e.first <= kDataPort && e.last >= kIndexPort && e.name.rfind("PCI Bus", 0) != 0) {
      view.claimedBy = e.name;
      break;
    }
  }
  return view;
}

IoportsView ReadIoports(const std::string& path) {
  const std::optional<std::string> text = platform::ReadSmallFile(path, 1 << 20).text;
  if (!text) return {};
  return ParseIoports(*text);
}

}  // namespace sensor
