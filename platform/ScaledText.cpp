#include "platform/ScaledText.h"

#include <QApplication>
#include <QFont>
#include <fontconfig/fontconfig.h>

namespace text {
namespace {

// The hinting fontconfig gives a family, as a font's preference; full where
// it says nothing, as Qt takes it then.
QFont::HintingPreference FontconfigHinting(const QString& family) {
  QFont::HintingPreference hinting = QFont::PreferFullHinting;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return hinting;
  const QByteArray name = family.toUtf8();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    int style = FC_HINT_FULL;
    if (FcPatternGetInteger(match, FC_HINT_STYLE, 0, &style) == FcResultMatch)
      hinting = style == FC_HINT_NONE ? QFont::PreferNoHinting
                : style == FC_HINT_SLIGHT ? QFont::PreferVerticalHinting
                                          : QFont::PreferFullHinting;
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return hinting;
}

// Whether Qt scales: a screen's ratio is not 1, or screen factors were given
// (Qt then treats glyphs as scaled even at 1).
bool Scaled() {
  return qApp->devicePixelRatio() != 1 || qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS");
}

}  // namespace

void KeepUnscaledHinting() {
  if (!qApp || !Scaled()) return;
  // Fonts made without a hinting preference of their own take the
  // application font's, on widgets and on painters alike.
  QFont font = QApplication::font();
  font.setHintingPreference(FontconfigHinting(font.family()));
  QApplication::setFont(font);
}

}  // namespace text
