// Pixel rules of the drawing layer, checked on tiny bitmaps.
// Covers: platform/Raster.cpp, platform/Gdi.cpp, platform/FaceMetrics.cpp,
// platform/Present.cpp (changed rows).
#include <QApplication>
#include <QPainter>
#include <QTest>
#include <functional>
#include <string>

#include "fixture/Fixture.h"
#include "platform/FaceMetrics.h"
#include "platform/Gdi.h"
#include "platform/DevicePixels.h"
#include "platform/Present.h"

namespace {

// Each pixel test here draws on a tiny white bitmap and reads it back, often as rows of letters,
// so the comparison is exact. These four colours are the ones Picture has letters for; an expected
// picture can use no others.
constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255), kFill = RGB(0, 0, 255),
                   kGrey = RGB(128, 128, 128);

// A memory context with a w x h bitmap, cleared to white.
struct Canvas {
  CDC dc;
  CBitmap bitmap;
  // The bitmap the new context came with. It must go back before the context is deleted, because a
  // bitmap still selected cannot be released.
  CBitmap* previous = nullptr;
  Canvas(int w, int h) {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateCompatibleBitmap(&dc, w, h);
    previous = dc.SelectObject(&bitmap);
    dc.PatBlt(0, 0, w, h, WHITENESS);
  }
  ~Canvas() {
    // Deselects first: members are destroyed in reverse order, so bitmap goes before dc and must
    // no longer be selected by then.
    dc.SelectObject(previous);
    dc.DeleteDC();
  }
  // Converts Qt's pixel value to a COLORREF, so that it can be compared with the constants above.
  COLORREF At(int x, int y) const { return raster::FromRgb(bitmap.Image()->pixel(x, y)); }
  // '#' black, '.' white, 'o' the fill colour, '-' grey.
  std::string Picture() const {
    std::string out;
    const QImage& img = *bitmap.Image();
    for (int y = 0; y < img.height(); ++y) {
      for (int x = 0; x < img.width(); ++x) {
        const COLORREF c = At(x, y);
        // Any other colour, such as a blended edge pixel, becomes '?'. No expected picture
        // contains one, so stray antialiasing fails the test.
        out += c == kBlack ? '#' : c == kWhite ? '.' : c == kFill ? 'o' : c == kGrey ? '-' : '?';
      }
      out += '\n';
    }
    return out;
  }
};

// Ends each row with a newline, the last one too, just as Picture does; otherwise equal pictures
// would compare unequal.
std::string Rows(std::initializer_list<const char*> rows) {
  std::string s;
  for (const char* r : rows) (s += r) += '\n';
  return s;
}

struct Case {
  const char* name;
  std::function<void(CDC&)> draw;
  std::string expected;
};

}  // namespace

class TestRaster : public QObject {
  Q_OBJECT

 private slots:
  void onlyChangedRowsAreSentAgain();
  void scaledPicturesCoverTheirDevicePixels();
  void sourceOverIsThePaintersOwn();
  void shapesKeepTheirPixelRules() {
    auto line = [](int x0, int y0, int x1, int y1) {
      return [=](CDC& dc) {
        dc.MoveTo(x0, y0);
        dc.LineTo(x1, y1);
      };
    };
    auto withBrush = [](std::function<void(CDC&)> f, int penWidth = 1, COLORREF brushColour = kFill) {
      return [=](CDC& dc) {
        CPen pen(PS_SOLID, penWidth, kBlack);
        CBrush brush(brushColour);
        CPen* oldPen = dc.SelectObject(&pen);
        CBrush* oldBrush = dc.SelectObject(&brush);
        f(dc);
        dc.SelectObject(oldPen);
        dc.SelectObject(oldBrush);
      };
    };
    auto dotted = [](int x0, int y0, int x1, int y1) {
      return [=](CDC& dc) {
        CPen pen(PS_DOT, 1, kBlack);
        CPen* old = dc.SelectObject(&pen);
        dc.MoveTo(x0, y0);
        dc.LineTo(x1, y1);
        dc.SelectObject(old);
      };
    };
    const Case cases[] = {
        {"right", line(1, 1, 5, 1), Rows({".....", ".####", ".....", ".....", "....."})},
        {"left", line(4, 1, 0, 1), Rows({".....", ".####", ".....", ".....", "....."})},
        {"down", line(1, 0, 1, 4), Rows({".#...", ".#...", ".#...", ".#...", "....."})},
        {"up", line(1, 4, 1, 0), Rows({".....", ".#...", ".#...", ".#...", ".#..."})},
        {"down-right", line(0, 0, 4, 4), Rows({"#....", ".#...", "..#..", "...#.", "....."})},
        {"up-left", line(4, 4, 0, 0), Rows({".....", ".#...", "..#..", "...#.", "....#"})},
        {"down-left", line(4, 0, 0, 4), Rows({"....#", "...#.", "..#..", ".#...", "....."})},
        {"up-right", line(0, 4, 4, 0), Rows({".....", "...#.", "..#..", ".#...", "#...."})},
        {"zero length", line(2, 2, 2, 2), Rows({".....", ".....", ".....", ".....", "....."})},
        {"rectangle", withBrush([](CDC& dc) { dc.Rectangle(0, 0, 5, 4); }),
         Rows({"#####", "#ooo#", "#ooo#", "#####", "....."})},
        {"reversed rectangle", withBrush([](CDC& dc) { dc.Rectangle(5, 4, 0, 0); }),
         Rows({"#####", "#ooo#", "#ooo#", "#####", "....."})},
        {"width-2 rectangle", withBrush([](CDC& dc) { dc.Rectangle(0, 0, 5, 5); }, 2),
         Rows({"#####", "#####", "##o##", "#####", "#####"})},
        {"ellipse of radius 2", withBrush([](CDC& dc) { dc.Ellipse(0, 0, 4, 4); }),
         Rows({".##..", "#oo#.", "#oo#.", ".##..", "....."})},
        {"one-colour ellipse, as a chart dot", withBrush([](CDC& dc) { dc.Ellipse(0, 0, 4, 4); }, 1, kBlack),
         Rows({".##..", "####.", "####.", ".##..", "....."})},
        {"ellipse past the corner", withBrush([](CDC& dc) { dc.Ellipse(-2, -2, 2, 2); }),
         Rows({"o#...", "#....", ".....", ".....", "....."})},
        {"dotted line entering from the left", dotted(-2, 1, 5, 1),
         Rows({".....", "#...#", ".....", ".....", "....."})},
        {"dotted line leaving at the bottom", dotted(2, 1, 2, 9),
         Rows({".....", "..#..", "..#..", "..#..", "....."})},
        {"patblt", [](CDC& dc) {
           dc.BitBlt(0, 0, 5, 5, nullptr, 0, 0, SRCCOPY);
           CBrush b(kBlack);
           CBrush* old = dc.SelectObject(&b);
           CPen p(PS_SOLID, 1, kBlack);
           CPen* oldPen = dc.SelectObject(&p);
           dc.Rectangle(0, 0, 5, 5);
           dc.PatBlt(1, 1, 2, 3, WHITENESS);
           dc.SelectObject(old);
           dc.SelectObject(oldPen);
         },
         Rows({"#####", "#..##", "#..##", "#..##", "#####"})},
    };
    for (const Case& c : cases) {
      Canvas canvas(5, 5);
      c.draw(canvas.dc);
      QVERIFY2(canvas.Picture() == c.expected,
               qPrintable(QString("%1:\n%2expected\n%3").arg(c.name, canvas.Picture().c_str(), c.expected.c_str())));
    }
    QCOMPARE(gdi::Live().Total(), 0);
  }

  void lineMovesTheCurrentPosition() {
    Canvas canvas(4, 4);
    canvas.dc.MoveTo(0, 0);
    canvas.dc.LineTo(3, 0);
    // The position moves to the end point although the pixel there was not painted.
    QCOMPARE(canvas.dc.GetCurrentPosition().x, 3);
    canvas.dc.LineTo(3, 3);  // continues from (3, 0): that pixel is now drawn
    QCOMPARE(canvas.At(3, 0), kBlack);
    // The second line leaves out its own end point in turn.
    QCOMPARE(canvas.At(3, 3), kWhite);
  }

  // Draws a 12-pixel dotted line over grey: two rounds of three on and three off. With OPAQUE the
  // gaps take the background colour, white by default; with TRANSPARENT the grey stays visible.
  void dottedGapsFollowTheBackgroundMode() {
    for (int mode : {OPAQUE, TRANSPARENT}) {
      Canvas canvas(12, 1);
      CBrush grey(kGrey);
      // A rectangle one pixel high is all outline, so the pen has to be grey as well as the brush
      // for the strip to become grey.
      CPen none(PS_SOLID, 1, kGrey);
      CBrush* oldBrush = canvas.dc.SelectObject(&grey);
      CPen* oldPen = canvas.dc.SelectObject(&none);
      canvas.dc.Rectangle(0, 0, 12, 1);
      CPen dot(PS_DOT, 1, kBlack);
      // The returned pen is dropped on purpose: oldPen already holds the one to restore at the
      // end.
      canvas.dc.SelectObject(&dot);
      canvas.dc.SetBkMode(mode);
      canvas.dc.MoveTo(0, 0);
      canvas.dc.LineTo(12, 0);
      canvas.dc.SelectObject(oldPen);
      canvas.dc.SelectObject(oldBrush);
      const std::string gaps = mode == OPAQUE ? "..." : "---";
      QCOMPARE(canvas.Picture(), "###" + gaps + "###" + gaps + "\n");
    }
  }

  void blockCopyCoversExactlyItsRectangle() {
    // The source is larger than the block copied, so a copy that ran too far would leave extra
    // black pixels. The block at (1,2), 3 wide and 2 high, must fill x = 1 to 3 and y = 2 to 3.
    Canvas src(4, 4), dst(6, 6);
    CBrush black(kBlack);
    CBrush* old = src.dc.SelectObject(&black);
    src.dc.Rectangle(0, 0, 4, 4);
    src.dc.SelectObject(old);
    dst.dc.BitBlt(1, 2, 3, 2, &src.dc, 0, 0, SRCCOPY);
    QCOMPARE(dst.Picture(), Rows({"......", "......", ".###..", ".###..", "......", "......"}));
  }

  // A text cell with transparency goes over what is there: opaque pixels
  // replace, transparent ones keep it, half-covered ones blend; clipped at
  // every edge of the target.
  void blendPutsACellOverTheTarget() {
    QImage cell(3, 1, QImage::Format_ARGB32_Premultiplied);
    cell.setPixel(0, 0, qRgba(0, 0, 0, 255));  // opaque black
    cell.setPixel(1, 0, qRgba(0, 0, 0, 0));    // transparent
    // Alpha 127 leaves 128/255 of the white below, so 255 becomes 128, which is exactly kGrey.
    cell.setPixel(2, 0, qRgba(0, 0, 0, 127));  // half black over white: grey
    // Each pair is the cell's x and the row expected. At -1 the black pixel is cut off and the
    // grey one lands at x = 1; at 3 the grey one is cut off; at 5 and -3 the cell lies wholly
    // outside.
    for (const auto& [x, expected] : std::initializer_list<std::pair<int, const char*>>{
             {0, "#.-.."}, {2, "..#.-"}, {-1, ".-..."}, {3, "...#."}, {5, "....."}, {-3, "....."}}) {
      Canvas canvas(5, 1);
      // Image() gives read-only access; the cast lets Blend write straight into the canvas's
      // pixels, which Picture then reads.
      raster::Blend(*const_cast<QImage*>(canvas.bitmap.Image()), x, 0, cell);
      QCOMPARE(canvas.Picture(), Rows({expected}));
    }
  }

  // Fills that span whole rows take a faster path through memory: every
  // pixel in the rectangle, and none outside it, takes the colour, in
  // images large enough that the run is filled in several steps.
  void fillsCoverExactlyTheirRectangle() {
    struct FillCase {
      const char* name;
      QRect rect;
      COLORREF colour;
    };
    // Rectangles are left, top, width, height. The fourth starts at column 1, so column 0 must
    // stay white: a fill that wrongly treated its rows as whole would show there.
    const FillCase cases[] = {
        {"whole image, grey", {0, 0, 13, 11}, kGrey},
        {"whole rows in the middle, blue", {0, 3, 13, 5}, kFill},
        {"whole rows, black", {0, 1, 13, 9}, kBlack},
        {"one short of whole rows, blue", {1, 2, 12, 6}, kFill},
        {"past every edge, blue", {-4, -4, 30, 30}, kFill},
    };
    for (const FillCase& c : cases) {
      QImage img(13, 11, QImage::Format_RGB32);
      img.fill(Qt::white);
      // FillRect takes an exclusive right and bottom, so they are computed as left + width and top
      // + height: {1, 2, 12, 6} is passed as 1, 2, 13, 8. QRect's own right() and bottom() would
      // be one less.
      raster::FillRect(img, c.rect.left(), c.rect.top(), c.rect.left() + c.rect.width(), c.rect.top() + c.rect.height(),
                       c.colour);
      for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 13; ++x)
          QVERIFY2(raster::FromRgb(img.pixel(x, y)) == (c.rect.contains(x, y) ? c.colour : kWhite),
                   qPrintable(QString("%1 at (%2, %3)").arg(c.name).arg(x).arg(y)));
    }
  }

  // A whole-image copy may share pixels with its source: drawing on either
  // afterwards, in part or all over, must leave the other as it was.
  void wholeImageCopyStaysApartFromItsSource() {
    Canvas src(3, 2), dst(3, 2);
    CBrush black(kBlack);
    CBrush* oldSrc = src.dc.SelectObject(&black);
    CBrush* oldDst = dst.dc.SelectObject(&black);
    src.dc.Rectangle(0, 0, 1, 1);  // an outline of one pixel
    dst.dc.BitBlt(0, 0, 3, 2, &src.dc, 0, 0, SRCCOPY);
    const std::string copied = Rows({"#..", "..."});
    QCOMPARE(dst.Picture(), copied);

    // First the source is changed in part, then all over, as these can take different paths
    // through memory; the copy must survive both.
    src.dc.Rectangle(2, 1, 3, 2);
    QCOMPARE(dst.Picture(), copied);
    src.dc.PatBlt(0, 0, 3, 2, WHITENESS);
    QCOMPARE(dst.Picture(), copied);
    QCOMPARE(src.Picture(), Rows({"...", "..."}));

    // Copies again, now from an all-white source, to test the other direction: drawing on the copy
    // must not reach the source.
    dst.dc.BitBlt(0, 0, 3, 2, &src.dc, 0, 0, SRCCOPY);
    dst.dc.Rectangle(1, 0, 2, 1);
    QCOMPARE(src.Picture(), Rows({"...", "..."}));
    QCOMPARE(dst.Picture(), Rows({".#.", "..."}));
    src.dc.SelectObject(oldSrc);
    dst.dc.SelectObject(oldDst);
  }

  void textCellStartsAtItsPoint() {
    Canvas canvas(80, 80);
    const CSize e = canvas.dc.GetTextExtent("WWW", 3);
    QVERIFY(e.cx > 0 && e.cy > 0);
    canvas.dc.TextOut(10, 20, "WWW", 3);
    // Grows to the bounding box of all pixels that are not white, so antialiased edges count as
    // ink too.
    QRect ink;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 80; ++x)
        if (canvas.At(x, y) != kWhite) ink |= QRect(x, y, 1, 1);
    QVERIFY(!ink.isEmpty());
    QVERIFY2(QRect(10, 20, e.cx, e.cy).contains(ink), "ink outside the text cell");
    // Ink must begin in the first or second column of the cell, so text shifted to the right
    // inside it fails.
    QVERIFY(ink.left() <= 11);
  }

  // A positive height is the cell height: IPAGothic's cell is 2203/2048 em
  // (its Windows ascent and descent), so a 13-pixel cell is a 12-pixel em.
  // The same in Qt 5 and Qt 6, whose font engines measure the face apart.
  void cellHeightMapsToTheEmByTheFacesOwnCell() {
    const struct {
      int height, em, cell;
    } cases[] = {{13, 12, 13}, {16, 15, 16}, {26, 24, 26}, {-12, 12, 13}, {0, 14, 15}};
    for (const auto& c : cases) {
      const QByteArray name = QByteArray::number(c.height);
      CFont font;
      QVERIFY(font.CreateFont(c.height, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, FF_MODERN, nullptr));
      QVERIFY2(font.m_hObject->font->font.pixelSize() == c.em, name);
      Canvas canvas(4, 4);
      CFont* old = canvas.dc.SelectObject(&font);
      QVERIFY2(canvas.dc.GetTextExtent("W", 1).cy == c.cell, name);
      canvas.dc.SelectObject(old);
    }
  }

  // The face's metrics are read from its tables the way Qt 6 reads them, so
  // the Qt 6 build places text as QFontMetrics would; Qt 5's engine gives
  // other figures (11 and 2 at 12 pixels) and is not asked.
  void faceMetricsAreQt6s() {
    const FaceMetrics at12 = MetricsOf(gdi::MapFont("ＭＳ ゴシック", -12, FW_NORMAL, 128));
    QCOMPARE(at12.ascent, 10.5625);
    QCOMPARE(at12.descent, 2.34375);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    for (const char* face : {"ＭＳ ゴシック", "ＭＳ Ｐゴシック"})
      for (int pixels = 6; pixels <= 48; ++pixels) {
        const QFont font = gdi::MapFont(face, -pixels, FW_NORMAL, 128);
        const QFontMetricsF fm(font);
        const FaceMetrics m = MetricsOf(font);
        const QByteArray name = QByteArray(face) + ' ' + QByteArray::number(pixels);
        QVERIFY2(m.ascent == fm.ascent() && m.descent == fm.descent(), name);
        QVERIFY2(m.Height() == QFontMetrics(font).height(), name);
      }
#endif
  }

  void rotatedTextRunsUpwardWithItsCellToTheRight() {
    Canvas canvas(60, 120);
    CFont font;
    // The angle is in tenths of a degree, so 900 turns the text a quarter turn anticlockwise,
    // running upward.
    font.CreateFont(16, 0, 900, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                    PROOF_QUALITY, FF_MODERN, nullptr);
    CFont* old = canvas.dc.SelectObject(&font);
    const CSize e = canvas.dc.GetTextExtent("Chip", 4);
    canvas.dc.TextOut(20, 100, "Chip", 4);
    canvas.dc.SelectObject(old);
    QRect ink;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 60; ++x)
        if (canvas.At(x, y) != kWhite) ink |= QRect(x, y, 1, 1);
    QVERIFY(!ink.isEmpty());
    // The extent is measured along the text, so width and height swap here. With an extent of 32
    // by 16, say, the cell would cover x = 20 to 35 and y = 68 to 99, ending just above the
    // starting point.
    QVERIFY2(QRect(20, 100 - e.cx, e.cy, e.cx).contains(ink), "rotated ink outside its cell");
    QVERIFY(ink.height() > ink.width());  // the text runs along the vertical
  }

  void selectObjectRoundTripsLeaveNothingBehind() {
    // Taken before the inner scope, whose end destroys the canvas and its objects, so the final
    // comparison sees only what was left behind.
    const gdi::LiveCounts before = gdi::Live();
    {
      Canvas canvas(4, 4);
      const HPEN pen0 = canvas.dc.CurrentPen();
      const HBRUSH brush0 = canvas.dc.CurrentBrush();
      const HFONT font0 = canvas.dc.CurrentFont();
      CPen pen(PS_DOT, 1, kFill);
      CBrush brush(kFill);
      CFont font;
      font.CreateFont(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, FF_MODERN, nullptr);
      CPen* p = canvas.dc.SelectObject(&pen);
      CBrush* b = canvas.dc.SelectObject(&brush);
      CFont* f = canvas.dc.SelectObject(&font);
      QCOMPARE(canvas.dc.SelectObject(&pen), &pen);  // selecting again hands back the same pen
      QVERIFY(!pen.DeleteObject());                 // a selected object cannot be deleted
      canvas.dc.SelectObject(p);
      canvas.dc.SelectObject(b);
      canvas.dc.SelectObject(f);
      // The original handles must be back, not merely objects that look the same.
      QCOMPARE(canvas.dc.CurrentPen(), pen0);
      QCOMPARE(canvas.dc.CurrentBrush(), brush0);
      QCOMPARE(canvas.dc.CurrentFont(), font0);
      QVERIFY(pen.DeleteObject());
      QVERIFY(brush.DeleteObject());
      QVERIFY(font.DeleteObject());
    }
    QCOMPARE(gdi::Live(), before);
  }

  // Other tests here lean on these defaults: the plain line cases on the black pen, the dotted
  // gaps on the opaque white background.
  void freshContextHoldsTheDefaults() {
    Canvas canvas(2, 2);
    QCOMPARE(canvas.dc.CurrentPen()->color, kBlack);
    QCOMPARE(canvas.dc.CurrentPen()->penWidth, 1);
    QCOMPARE(canvas.dc.CurrentBrush()->color, kWhite);
    QCOMPARE(canvas.dc.GetTextColor(), kBlack);
    QCOMPARE(canvas.dc.GetBkColor(), kWhite);
    QCOMPARE(canvas.dc.GetBkMode(), OPAQUE);
  }

  void failedCreationThrowsAndLeavesNothing() {
    const gdi::LiveCounts before = gdi::Live();
    bool thrown = false;
    {
      // Lets one creation through and fails the next. The scope ends the forced failure before the
      // checks below.
      fixture::ScopedCreationFailure failing(1);
      try {
        CPen pen(PS_SOLID, 1, kBlack);
        // The exception leaves the block with pen already created, so unwinding must release it
        // for the counts to match.
        CBrush brush(kBlack);  // the second creation fails
      } catch (const CResourceException&) {
        thrown = true;
      }
    }
    // Without this check the test would also pass if no creation had failed.
    QVERIFY(thrown);
    QCOMPARE(gdi::Live(), before);
  }
};

// What goes to the screen again: only rows that differ from what it shows,
// near bands joined, everything when what it shows is unknown; the picture
// shown may be drawn over in place for the next one.
void TestRaster::onlyChangedRowsAreSentAgain() {
  using present::RowBand;
  const QImage white = [] {
    QImage img(8, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
  }();
  // Returns a deep copy of the white image with one black pixel in each given row. The column is
  // row % 8, so changes fall at different places: row 5 at x = 5, row 39 at x = 7.
  auto changed = [&](std::initializer_list<int> rows) {
    QImage next = white.copy();
    for (int row : rows) next.setPixel(row % 8, row, qRgb(0, 0, 0));
    return next;
  };
  struct Case {
    const char* what;
    QImage shown, next;  // a null shown: nothing known
    // Bands are half open: {39, 40} means row 39 alone.
    std::vector<RowBand> bands;
  };
  // Rows 5 and 9 have three equal rows between them and become one band {5, 10}; rows 5 and 10
  // have four and stay two bands.
  const Case cases[] = {
      {"nothing shown yet", QImage(), white, {{0, 40}}},
      {"another size", white.copy(0, 0, 8, 39), white, {{0, 40}}},
      {"another format", white.convertToFormat(QImage::Format_ARGB32), white, {{0, 40}}},
      {"equal pixels", white, white.copy(), {}},
      {"the first and the last row", white, changed({0, 39}), {{0, 1}, {39, 40}}},
      {"three unchanged rows between join", white, changed({5, 9}), {{5, 10}}},
      {"four unchanged rows between stay apart", white, changed({5, 10}), {{5, 6}, {10, 11}}},
      {"a run", white, changed({20, 21, 22}), {{20, 23}}},
      {"the last pixel of an odd row", changed({}).copy(0, 0, 7, 40), [&] {
         QImage n = white.copy(0, 0, 7, 40);
         n.setPixel(6, 3, qRgb(0, 0, 1));
         return n;
       }(), {{3, 4}}},
  };
  for (const Case& c : cases) {
    present::ShownRows shown;
    // ChangedRows also records the picture it is given as shown, so this first call only sets the
    // starting state and its result is not needed.
    if (!c.shown.isNull()) present::ChangedRows(shown, c.shown);
    QVERIFY2(present::ChangedRows(shown, c.next) == c.bands, c.what);
    // The same picture again must give no bands, which proves the call above recorded it.
    QVERIFY2(present::ChangedRows(shown, c.next).empty(), c.what);  // now shown
  }
  // Drawn over in place: the same image, other pixels.
  present::ShownRows shown;
  QImage picture = white.copy();
  present::ChangedRows(shown, picture);
  picture.setPixel(2, 17, qRgb(255, 0, 0));
  // The same QImage object is passed both times, so the change must be found from the recorded
  // rows and not from the image's identity.
  QVERIFY((present::ChangedRows(shown, picture) == std::vector<RowBand>{{17, 18}}));
  // Every single pixel of a row tells it apart, at every width up to two
  // full rounds of the digest and its remainders.
  for (int width = 1; width <= 19; ++width) {
    QImage row(width, 1, QImage::Format_RGB32);
    row.fill(Qt::white);
    for (int x = 0; x < width; ++x) {
      QImage one = row.copy();
      // The smallest change a pixel can have, one step in one channel, must still alter the row's
      // digest.
      one.setPixel(x, 0, qRgb(255, 255, 254));
      present::ShownRows s;
      present::ChangedRows(s, row);
      QVERIFY2(present::ChangedRows(s, one) == (std::vector<RowBand>{{0, 1}}),
               qPrintable(QString("width %1, pixel %2").arg(width).arg(x)));
    }
  }
}

// On a scaled screen: areas that touch still touch in device pixels, and
// together cover what their union covers; at a whole ratio each area is its
// rectangle times the ratio and each pixel a block, from whatever picture the
// kept buffer held; at a fraction a flat picture stays flat to its edges.
void TestRaster::scaledPicturesCoverTheirDevicePixels() {
  // The panels' column: one above the other, 52 wide, at the dialog's rows.
  const int tops[] = {39, 63, 85, 109, 133, 155};
  for (qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0, 3.0}) {
    const QString at = QString("ratio %1").arg(ratio);
    for (std::size_t i = 0; i + 2 < std::size(tops); ++i) {
      const QRect upper(66, tops[i], 52, tops[i + 1] - tops[i]), lower(66, tops[i + 1], 52, tops[i + 2] - tops[i + 1]);
      const QRect a = present::DeviceRect(upper, ratio), b = present::DeviceRect(lower, ratio);
      QVERIFY2(a.bottom() + 1 == b.top(), qPrintable(at));
      QCOMPARE(a.united(b), present::DeviceRect(upper.united(lower), ratio));
      if (present::WholeRatio(ratio)) {
        const int k = static_cast<int>(ratio);
        QCOMPARE(a, QRect(upper.topLeft() * k, upper.size() * k));
      }
    }
  }
  QImage picture(7, 5, QImage::Format_RGB32);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) picture.setPixel(x, y, qRgb(x * 30, y * 50, (x * y) % 256));
  present::Scaler scaler;
  for (int k : {2, 3}) {
    QImage earlier(picture.size(), QImage::Format_RGB32);
    earlier.fill(Qt::red);
    scaler.Scaled(earlier, picture.size() * k, k);  // the buffer holds other pixels first
    const QImage& blocks = scaler.Scaled(picture, picture.size() * k, k);
    QCOMPARE(blocks.size(), picture.size() * k);
    QCOMPARE(blocks.format(), QImage::Format_RGB32);
    for (int y = 0; y < blocks.height(); ++y)
      for (int x = 0; x < blocks.width(); ++x)
        QVERIFY2(blocks.pixel(x, y) == picture.pixel(x / k, y / k), qPrintable(QString("%1 at %2,%3").arg(k).arg(x).arg(y)));
  }
  QImage flat(52, 22, QImage::Format_RGB32);
  flat.fill(qRgb(240, 240, 240));
  for (qreal ratio : {1.25, 1.5}) {
    const QSize device = present::DeviceRect(QRect(QPoint(66, 39), flat.size()), ratio).size();
    const QImage& smooth = scaler.Scaled(flat, device, ratio);
    QCOMPARE(smooth.size(), device);
    QCOMPARE(smooth.format(), QImage::Format_RGB32);
    for (int y = 0; y < smooth.height(); ++y)
      for (int x = 0; x < smooth.width(); ++x) QCOMPARE(smooth.pixel(x, y), flat.pixel(0, 0));
  }
}

// A premultiplied picture over an opaque one gives the very pixels that
// QPainter::drawImage gives: every alpha, channels from 0 to the alpha, on
// backgrounds from black to white, at offsets that clip.
void TestRaster::sourceOverIsThePaintersOwn() {
  QImage src(256, 48, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < src.height(); ++y)
    for (int a = 0; a < 256; ++a)
      src.setPixel(a, y, qRgba(a * y / 47, a * (47 - y) / 47, a * ((y * 7) % 48) / 47, a));
  for (QRgb ground : {0xFF000000u, 0xFFFFFFFFu, 0xFFD4D0C8u, 0xFF123456u, 0xFF808080u}) {
    // Only the first offset fits the 260 x 50 target. At (5,3) one column and one row are cut off
    // on the far side, at (-7,-2) the left and top edges clip, and at (40,30) much of the picture
    // falls outside.
    for (QPoint at : {QPoint(0, 0), QPoint(5, 3), QPoint(-7, -2), QPoint(40, 30)}) {
      QImage byPainter(260, 50, QImage::Format_RGB32), ours(260, 50, QImage::Format_RGB32);
      byPainter.fill(ground);
      ours.fill(ground);
      // The temporary painter is destroyed at the end of this statement, so its drawing is
      // finished before the images are compared.
      QPainter(&byPainter).drawImage(at, src);
      raster::SourceOver(ours, at.x(), at.y(), src);
      QVERIFY2(ours == byPainter, qPrintable(QString::number(ground, 16)));
    }
  }
}

QTEST_MAIN(TestRaster)
#include "test_raster.moc"
