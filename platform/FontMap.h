// The font mapper: which installed face, at which pixel size, draws a font
// that the program asks for by its Windows name and height.
//
// Provides:
// [X] MapFont: an unnamed font of the Shift-JIS character set and the
//     modern family, the dialogs' "ＭＳ ゴシック" and the default font of a
//     fresh context (DefaultFont: 14 pixels) map to IPAGothic, "ＭＳ Ｐゴシック"
//     to IPAPGothic, set by pixel size. A positive height is the cell height
//     (ascent plus descent), a negative one the em size, 0 the default
//     font's size.
// [X] every face hinted in full and drawn bilevel (no grey levels), so that
//     Qt 5 and Qt 6, amd64 and i386 draw the same pixels
// [X] where IPAGothic or IPAPGothic is not installed, another Japanese face
//     (of the same pitch where there is one) stands in, at the largest em
//     whose cell and letters fit those of the IPA face it replaces: the
//     layout is the IPA faces' whichever face draws (AlphabetWidth), and no
//     text outgrows its place
// [X] MissingFaces: the IPA faces that are not installed, by any of their
//     names (fontconfig lists them by their Japanese names under a Japanese
//     locale)
#pragma once

#include <QFont>
#include <QStringList>

#include "platform/WinTypes.h"

namespace gdi {

QFont DefaultFont();
QFont MapFont(const char* face, int height, int weight, BYTE charset);
// The width of the letters A to Z and a to z in the IPA face a name maps to,
// at a pixel size, as the face's design gives it (the dialogs' base units).
int AlphabetWidth(const char* face, int pixels);
// The faces the mapping stands for that are not installed (empty: all are).
QStringList MissingFaces();

}  // namespace gdi
