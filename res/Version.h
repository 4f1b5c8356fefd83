// The program's version information.
#pragma once

namespace version {
constexpr int kFileVersion[4] = {1, 0, 0, 1};
constexpr const char* kVersionText = "1.0.0.1";
constexpr unsigned kLanguage = 0x0411;
constexpr unsigned kCodePage = 1200;
struct Entry {
  const char* key;
  const char* value;
};
constexpr Entry kStrings[] = {
    {"Comments", "SIS5595 Monitoring Tool"},
    {"CompanyName", "Quorin"},
    {"FileDescription", "Hevik MFC ｱﾌﾟﾘｹｰｼｮﾝ"},
    {"FileVersion", "1, 0, 0, 1"},
    {"InternalName", "Hevik"},
    {"OriginalFilename", "Hevik.EXE"},
    {"ProductName", "Hevik ｱﾌﾟﾘｹｰｼｮﾝ"},
    {"ProductVersion", "1, 0, 0, 1"},
};
}  // namespace version
