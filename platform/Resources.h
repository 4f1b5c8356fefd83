// Resource look-up: what the program's res/ folder provides to the platform.
//
// Provides:
// [X] the shape of dialog templates and their items
// [X] FindDialog, the string table (with an override for tests) and FindIcon,
//     by id; the definitions live in res/
#pragma once

#include <QImage>
#include <span>

#include "platform/WinTypes.h"

namespace res {

enum class ControlClass { Static, Edit, Button };

struct DialogItem {
  int id;  // -1 for none
  ControlClass cls;
  const char* text;  // UTF-8
  int x, y, cx, cy;  // dialog units
  DWORD style;
  DWORD exStyle;
  DWORD helpId;
  int iconId;  // for SS_ICON statics
};

struct DialogTemplate {
  int id;
  bool extended;
  WORD language;
  DWORD style;
  DWORD exStyle;
  int x, y, cx, cy;  // dialog units
  const char* caption;
  int pointSize;
  const char* typeface;
  std::span<const DialogItem> items;
};

const DialogTemplate* FindDialog(int id);
const char* FindString(UINT id);  // nullptr when absent
// Test seam: makes FindString answer `text` for `id` (nullptr: the table again).
void OverrideString(UINT id, const char* text);

}  // namespace res

// An icon resource: its images, largest first.
struct IconData {
  QImage large;
  QImage small;
};

namespace res {
const IconData* FindIcon(int id);
// Bitmap 131, the word vcore in black on yellow: carried, never loaded.
QImage VcoreBitmap();
}
