// The application icon (128) and the "vcore" bitmap (131), drawn as pixel art
// in the 16-colour palette of the classic desktop.
#include <QImage>
#include <QPainter>

#include "platform/Resources.h"
#include "res/ResourceIds.h"

namespace {

// The standard 16-colour palette; the icon uses a few of its entries.
enum Pen : int { kBlack = 0, kRed = 9, kBlue = 12, kYellow = 11, kWhite = 15, kGrey = 7, kDarkGrey = 8, kNone = 16 };

QImage NewIndexed(int w, int h) {
  QImage img(w, h, QImage::Format_Indexed8);
  const QRgb colours[17] = {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
                            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
                            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
                            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
                            qRgba(0, 0, 0, 0)};
  img.setColorTable(QVector<QRgb>(colours, colours + 17));  // a QList in Qt 6, as Qt 5 wants it
  img.fill(kNone);
  return img;
}

void Fill(QImage& img, int l, int t, int r, int b, int pen) {
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x)
      if (x >= 0 && y >= 0 && x < img.width() && y < img.height()) img.setPixel(x, y, static_cast<uint>(pen));
}

// 3 x 5 digits, one row per string, '#' lit.
const char* const kFive[5] = {"###", "#..", "###", "..#", "###"};
const char* const kNine[5] = {"###", "#.#", "###", "..#", "###"};

void Digits5595(QImage& img, int x, int y, int scale, int pen) {
  const char* const* glyphs[4] = {kFive, kFive, kNine, kFive};
  for (int d = 0; d < 4; ++d)
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 3; ++col)
        if (glyphs[d][row][col] == '#') {
          const int px = x + (d * 4 + col) * scale, py = y + row * scale;
          Fill(img, px, py, px + scale, py + scale, pen);
        }
}

QImage DrawIcon(int size) {
  QImage img = NewIndexed(size, size);
  const bool big = size >= 32;
  const int s = big ? 2 : 1;
  Digits5595(img, 1, 0, s, kBlue);  // 5595 across the top
  // The chip: a black package with pins above and below, 5595 in white.
  const int chipL = 1, chipT = big ? 14 : 7, chipR = big ? 22 : 12, chipB = big ? 28 : 14;
  for (int x = chipL + 1; x < chipR - 1; x += 2) {
    Fill(img, x, chipT - s, x + 1, chipT, kDarkGrey);
    Fill(img, x, chipB, x + 1, chipB + s, kDarkGrey);
  }
  Fill(img, chipL, chipT, chipR, chipB, kBlack);
  if (big)
    Digits5595(img, chipL + 2, chipT + 5, 1, kWhite);
  else
    Fill(img, chipL + 2, chipT + 3, chipR - 2, chipT + 4, kWhite);
  // The thermometer on the right: a tube with a red column and a red bulb.
  const int tubeL = big ? 26 : 13, tubeW = big ? 3 : 1, tubeT = big ? 12 : 6, bulbT = big ? 25 : 13;
  Fill(img, tubeL - 1, tubeT - 1, tubeL + tubeW + 1, bulbT, kGrey);
  Fill(img, tubeL, tubeT + (big ? 4 : 2), tubeL + tubeW, bulbT, kRed);
  Fill(img, tubeL - (big ? 2 : 1), bulbT, tubeL + tubeW + (big ? 2 : 1), bulbT + (big ? 5 : 3), kRed);
  return img;
}

}  // namespace

namespace res {

const IconData* FindIcon(int id) {
  if (id != IDR_MAINFRAME) return nullptr;
  static const IconData icon{DrawIcon(32).convertToFormat(QImage::Format_ARGB32),
                             DrawIcon(16).convertToFormat(QImage::Format_ARGB32)};
  return &icon;
}

// Bitmap 131: the word vcore in black on yellow. Carried, never loaded.
QImage VcoreBitmap() {
  QImage img(56, 25, QImage::Format_RGB32);
  img.fill(qRgb(255, 255, 0));
  QPainter p(&img);
  QFont font(QStringLiteral("IPAGothic"));
  font.setPixelSize(16);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(img.rect(), Qt::AlignCenter, QStringLiteral("vcore"));
  p.end();
  return img.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
}

}  // namespace res
