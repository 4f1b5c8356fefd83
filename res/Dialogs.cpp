// The dialog templates and the string table.
#include <map>

#include "platform/Resources.h"
#include "res/ResourceIds.h"
#include "res/Version.h"

namespace res {
namespace {

using CC = ControlClass;
constexpr WORD kJapanese = 0x0411;

// Each check box shares its top and height with the panel beside it, and the columns abut: the
// Vcore box spans 2 to 43, its panel 43 to 79, and its unit label starts at 79. The rows stack the
// same way, 25 + 16 = 41 being where Vio begins, so resizing one row means moving all those below.
// Items with id -1 are fixed captions; several share that id, so it cannot single one out.
constexpr DialogItem kMonitorItems[] = {
    {IDC_TIME_LABEL, CC::Static, "時間", 187, 159, 18, 8, 0x50020000, 0, 0, 0},
    {IDC_CHART, CC::Static, "", 95, 24, 218, 131, 0x50001006, 0x200, 0, 0},
    {IDC_INTERVAL, CC::Edit, "", 70, 3, 42, 13, 0x50031084, 0x1200, 0, 0},
    {IDC_CHECK_VCORE, CC::Button, "Vcore", 2, 25, 41, 16, 0x50031003, 0, 0, 0},
    {IDC_CHECK_VIO, CC::Button, "Vio", 2, 41, 41, 15, 0x50031003, 0, 0, 0},
    {IDC_CHECK_5V, CC::Button, "5Volt", 2, 56, 41, 16, 0x50011003, 0, 0, 0},
    {IDC_CHECK_12V, CC::Button, "12Volt", 2, 72, 41, 16, 0x50031003, 0x4, 0, 0},
    {IDC_ELAPSED, CC::Static, "経過時間", 171, 7, 88, 13, 0x50020200, 0x20, 0, 0},
    {IDC_CHECK_TEMP, CC::Button, "Chip Temp", 2, 88, 41, 16, 0x50011003, 0, 0, 0},
    {-1, CC::Static, "サンプリング間隔", 2, 3, 70, 13, 0x50020200, 0x20, 0, 0},
    {IDC_PANEL_VCORE, CC::Static, "", 43, 25, 36, 16, 0x50800006, 0, 0x80660082, 0},
    {IDC_PANEL_VIO, CC::Static, "", 43, 41, 36, 15, 0x50800006, 0, 0, 0},
    {IDC_PANEL_5V, CC::Static, "", 43, 56, 36, 16, 0x50800006, 0, 0, 0},
    {IDC_PANEL_12V, CC::Static, "", 43, 72, 36, 16, 0x50800006, 0, 0, 0},
    {IDC_PANEL_TEMP, CC::Static, "", 43, 88, 36, 16, 0x50800006, 0, 0, 0},
    {-1, CC::Static, "msec", 115, 3, 22, 13, 0x50020201, 0, 0, 0},
    {-1, CC::Static, "V", 79, 28, 12, 13, 0x50020201, 0x20, 0, 0},
    {-1, CC::Static, "V", 79, 41, 12, 13, 0x50020201, 0x20, 0, 0},
    {-1, CC::Static, "V", 79, 56, 12, 13, 0x50020201, 0x20, 0, 0},
    {-1, CC::Static, "V", 79, 72, 12, 13, 0x50020201, 0x20, 0, 0},
    {-1, CC::Static, "deg", 79, 91, 12, 13, 0x50020201, 0x20, 0, 0},
};

// The version text is joined by literal concatenation, so HEVIK_VERSION_SHORT has to be a macro
// for a string literal, not a variable.
constexpr DialogItem kAboutItems[] = {
    {-1, CC::Static, "", 24, 22, 20, 20, 0x50000003, 0, 0, IDR_MAINFRAME},
    {-1, CC::Static, "Hevik Version " HEVIK_VERSION_SHORT, 3, 7, 57, 8, 0x50020080, 0, 0, 0},
    {IDOK, CC::Button, "OK", 15, 45, 32, 14, 0x50030001, 0, 0, 0},
};

// The session's figures: one column of lines each for the channels' names,
// lowest, highest and mean readings and sample counts; under them the time
// since the start or reset and the stale time.
constexpr DialogItem kStatsItems[] = {
    {IDC_STATS_NAME, CC::Static, "", 5, 5, 40, 56, 0x50000000, 0, 0, 0},
    {IDC_STATS_MIN, CC::Static, "", 45, 5, 42, 56, 0x50000001, 0, 0, 0},
    {IDC_STATS_MAX, CC::Static, "", 87, 5, 42, 56, 0x50000001, 0, 0, 0},
    {IDC_STATS_MEAN, CC::Static, "", 129, 5, 42, 56, 0x50000001, 0, 0, 0},
    {IDC_STATS_COUNT, CC::Static, "", 171, 5, 32, 56, 0x50000001, 0, 0, 0},
    {IDC_STATS_TIME, CC::Static, "", 5, 64, 198, 20, 0x50000000, 0, 0, 0},
    {IDC_STATS_RESET, CC::Button, "リセット(&R)", 97, 88, 50, 14, 0x50010000, 0, 0, 0},
    {IDOK, CC::Button, "閉じる", 153, 88, 50, 14, 0x50010001, 0, 0, 0},
};

// An item's right and bottom edges have to stay within the size given here: the statistics' last
// column ends at 171 + 32 = 203 of 208, its buttons at 88 + 14 = 102 of 107.
constexpr DialogTemplate kDialogs[] = {
    {IDD_MONITOR_DIALOG, true, kJapanese, 0x92CA00C0, 0x00040000, 0, 0, 320, 169, "健康測定(SiS5595)", 9, "ＭＳ ゴシック",
     kMonitorItems},
    {IDD_ABOUTBOX, false, kJapanese, 0x80C800C0, 0, 0, 0, 64, 89, "ﾊﾞｰｼﾞｮﾝ情報 Hevik", 9, "ＭＳ Ｐゴシック", kAboutItems},
    {IDD_STATSBOX, false, kJapanese, 0x80C800C0, 0, 0, 0, 208, 107, "測定統計 Hevik", 9, "ＭＳ Ｐゴシック", kStatsItems},
};

struct StringEntry {
  UINT id;
  const char* text;
};
constexpr StringEntry kStrings[] = {
    {IDS_ABOUTBOX, "ﾊﾞｰｼﾞｮﾝ情報(Hevik) (&A)..."},
    {IDS_HELP_MENU, "ヘルプ表示(&H)"},
    {IDS_STATSBOX, "測定統計(&S)..."},
};

}  // namespace

// The result points into the constant table, so it stays valid for the whole run and is not the
// caller's to free. An unknown id gives null.
const DialogTemplate* FindDialog(int id) {
  for (const DialogTemplate& d : kDialogs)
    if (d.id == id) return &d;
  return nullptr;
}

namespace {
// Being local to the function, the map is built on first use, so even a static initialiser
// elsewhere can call in.
std::map<UINT, const char*>& Overrides() {
  static std::map<UINT, const char*> overrides;
  return overrides;
}
}  // namespace

// Keeps the pointer, not a copy, so the text must outlive the override. Null brings the table's
// text back and does nothing if no override is set; an empty string counts as an override.
void OverrideString(UINT id, const char* text) {
  if (text)
    Overrides()[id] = text;
  else
    Overrides().erase(id);
}

// An override wins over the table, and also answers for ids that the table lacks.
const char* FindString(UINT id) {
  if (auto it = Overrides().find(id); it != Overrides().end()) return it->second;
  for (const StringEntry& s : kStrings)
    if (s.id == id) return s.text;
  return nullptr;
}

}  // namespace res
