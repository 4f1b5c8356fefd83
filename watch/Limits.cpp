#include "watch/Limits.h"

#include <QFile>
#include <QSettings>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

#include "sensor/Channels.h"

namespace watch {

namespace {

int ChannelOf(const QString& group) {
  for (int c = 0; c < sensor::kChannelCount; ++c)
    if (group == QLatin1String(sensor::kChannels[c].key)) return c;
  return -1;
}

}  // namespace

std::optional<Limits> ReadLimits(const std::string& path, std::string& error) {
  const std::string where = path + ": ";
  // QSettings reads an unreadable file as an empty one: find out first.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = where + "cannot be read";
    return std::nullopt;
  }
  ::close(fd);
  QSettings ini(QFile::decodeName(path.c_str()), QSettings::IniFormat);
  if (ini.status() != QSettings::NoError) {
    error = where + "is not an INI file that can be read";
    return std::nullopt;
  }
  Limits limits;
  if (const QStringList loose = ini.childKeys(); !loose.isEmpty()) {
    error = where + "the key \"" + loose.first().toStdString() +
            "\" stands outside a group ([vcore], [vio], [p5], [p12], [temp])";
    return std::nullopt;
  }
  for (const QString& group : ini.childGroups()) {
    const int c = ChannelOf(group);
    if (c < 0) {
      error = where + "unknown group [" + group.toStdString() + "] (the groups are vcore, vio, p5, p12 and temp)";
      return std::nullopt;
    }
    ini.beginGroup(group);
    Band band;
    for (const QString& key : ini.childKeys()) {
      const std::string at = where + "[" + group.toStdString() + "] " + key.toStdString() + ": ";
      if (key != QLatin1String("low") && key != QLatin1String("high")) {
        error = at + "unknown key (the keys are low and high)";
        return std::nullopt;
      }
      bool ok = false;
      const double value = ini.value(key).toString().trimmed().toDouble(&ok);
      if (!ok || !std::isfinite(value)) {
        error = at + "\"" + ini.value(key).toString().toStdString() + "\" is not a finite number";
        return std::nullopt;
      }
      (key == QLatin1String("low") ? band.low : band.high) = value;
    }
    ini.endGroup();
    if (band.low && band.high && *band.low > *band.high) {
      error = where + "[" + group.toStdString() + "] low: " + std::to_string(*band.low) + " is above high " +
              std::to_string(*band.high);
      return std::nullopt;
    }
    limits[static_cast<size_t>(c)] = band;
  }
  return limits;
}

}  // namespace watch
