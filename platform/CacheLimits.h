// The capacities of the drawing code's caches (platform/BoundedCache.h), in
// entries, each with what it holds and why it is enough. A cache that fills
// is emptied and refilled by the next paints, which then cost as much as
// the first: each capacity is well above what the dialog and its chart draw
// in one paint, and bounds what odd text (a long caption, many fonts) keeps.
#pragma once

#include <cstddef>

namespace platform::cache_limits {

// Gdi.cpp: rendered text cells by font, text and colours, and text widths by
// font and text. The dialog's chart labels and the five readings' recent
// values fit many times over.
constexpr std::size_t kTextCells = 96;
constexpr std::size_t kTextWidths = 96;

// Gdi.cpp: the faces CFont::CreateFont has mapped, by face name, height,
// weight, character set and escapement; the dialog makes a handful.
constexpr std::size_t kMappedFonts = 65;

// StaticText.cpp: the static controls' glyph cells, by font, and within a
// font by colour and character.
constexpr std::size_t kFontsWithGlyphs = 17;
constexpr std::size_t kGlyphsPerFont = 1025;

// FaceMetrics.cpp: the ascent and descent of the face a font resolves to
// (finding it costs a layout, and a label asks at every paint), by font.
constexpr std::size_t kMeasuredFonts = 65;

// Raster.cpp: the rows and outline runs of an ellipse, by width, height and
// pen width; the dialog draws a few sizes of lamp.
constexpr std::size_t kEllipseShapes = 65;

}  // namespace platform::cache_limits
