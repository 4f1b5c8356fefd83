// Text on a scaled screen drawn with the glyphs of an unscaled one.
//
// Wherever Qt scales a window (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS,
// Xft.dpi) it leaves every glyph unhinted, on whatever it draws. The
// program's own pictures, text included, are drawn at one pixel per logical
// pixel and then scaled (DevicePixels.h): unhinted, their glyphs would differ
// from the unscaled window's in every grey level.
//
// Provides:
// [X] KeepUnscaledHinting: on a scaled screen, the application font asks for
//     the hinting fontconfig gives the unscaled screen (none, slight, or
//     full); at a ratio of 1 nothing is changed
// [ ] antialiasing: Qt turns it on for every font on a scaled screen, and
//     fontconfig's default has it on anyway
#pragma once

namespace text {

// Call once, after the application object exists and before any font is used.
void KeepUnscaledHinting();

}  // namespace text
