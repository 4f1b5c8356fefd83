// The monitor dialog: its template, data exchange, initialisation and the
// handling of its controls, driven through the real controls.
// Covers: monitor/MonitorDlg.cpp, monitor/PlotGeometry.h, res/Dialogs.cpp,
// and under them platform/Dialog.cpp, platform/Controls.cpp,
// platform/DataExchange.cpp, platform/StaticText.cpp and the instance
// property of platform/Desktop.cpp.
#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QFontInfo>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "fixture/Fixture.h"
#include "monitor/PlotGeometry.h"
#include "platform/Controls.h"
#include "platform/Desktop.h"
#include "platform/FaceMetrics.h"
#include "platform/QtCompat.h"
#include "platform/Gdi.h"
#include "platform/StaticText.h"
#include "platform/Resources.h"
#include "res/ResourceIds.h"

using fixture::MonitorFixture;

namespace {

// Both texts are compared whole with what the message box got. The first belongs to text that is
// not taken as an integer, the second to an integer below 1.
const std::string kIntMessage = "整数を入力してください。";
const std::string kRangeMessage = "1 から 2147483647 までの整数を入力してください。";

// The cast is unchecked, so the control IDC_INTERVAL has to stay a QPlainTextEdit.
QPlainTextEdit* Edit(MonitorFixture& f) { return static_cast<QPlainTextEdit*>(f.Item(IDC_INTERVAL)->Widget()); }

void SelectAll(QPlainTextEdit* e) { QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier); }

// Types a text over the whole field, as a user does: select all, then type.
// A keystroke that leaves a text the exchange rejects selects the whole field
// again, so before each further key the user presses End, as one would.
void TypeOver(QPlainTextEdit* e, const QString& text) {
  SelectAll(e);
  // With no characters the loop below would type nothing and the old text would stay, so a single
  // Backspace deletes the selection.
  if (text.isEmpty()) {
    QTest::keyClick(e, Qt::Key_Backspace);
    return;
  }
  bool first = true;
  for (QChar c : text) {
    // Control+End goes to the end of the whole text, not of the line, so typing also continues
    // correctly after a line break.
    if (!first) QTest::keyClick(e, Qt::Key_End, Qt::ControlModifier);
    first = false;
    if (c == u'\n') {
      QTest::keyClick(e, Qt::Key_Return);
    } else if (c == u'\t') {
      // Tab moves the focus; a tab character arrives in the field by pasting.
      e->insertPlainText(QStringLiteral("\t"));
    } else if (c.unicode() < 128) {
      QTest::keyClicks(e, QString(c));
    } else {
      // keyClicks derives a key code from each character, and a full-width digit has none. The
      // event is therefore sent with an unknown key and the character as its text, which is what
      // the field inserts.
      QTest::sendKeyEvent(QTest::Press, e, Qt::Key_unknown, QString(c), Qt::NoModifier);
      QTest::sendKeyEvent(QTest::Release, e, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
}

}  // namespace

class TestDialog : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { fixture::NameApplication(); }

  void opensWithItsTemplateAndDefaults() {
    MonitorFixture f;
    QWidget* w = f.dlg->Widget();
    QCOMPARE(w->windowTitle(), QString("健康測定(SiS5595)"));
    QCOMPARE(f.dlg->BaseUnits().cx, 6);
    QCOMPARE(f.dlg->BaseUnits().cy, 12);
    QCOMPARE(w->size(), QSize(480, 254));  // 320 x 169 dialog units
    const res::DialogTemplate* tmpl = res::FindDialog(IDD_MONITOR_DIALOG);
    const QList<QWidget*> children = compat::DirectChildren<QWidget*>(w);
    QCOMPARE(children.size(), 21);
    for (int i = 0; i < 21; ++i) {
      const res::DialogItem& item = tmpl->items[static_cast<size_t>(i)];
      const CRect r = f.dlg->MapDialogRect(item.x, item.y, item.cx, item.cy);
      QCOMPARE(children[i]->geometry(), QRect(r.left, r.top, r.Width(), r.Height()));
      QCOMPARE(CWnd::FromWidget(children[i])->GetDlgCtrlID(), item.id);
    }
    QCOMPARE(Edit(f)->toPlainText(), QString("1000"));
    for (const ChannelInfo& ch : kChannelRows) {
      QVERIFY(static_cast<QPushButton*>(f.Item(ch.button)->Widget())->isChecked());
      QCOMPARE(QString(static_cast<QPushButton*>(f.Item(ch.button)->Widget())->text()), QString(ch.caption));
    }
    for (BYTE show : f.dlg->m_bShow) QCOMPARE(show, BYTE{1});
    QCOMPARE(static_cast<QLabel*>(f.Item(IDC_ELAPSED)->Widget())->text(), QString());
    QCOMPARE(f.dlg->TimerPeriod(1), 1000LL);
    QCOMPARE(f.dlg->TimerPeriod(2), 1000LL);
    QCOMPARE(f.dlg->m_dTempMax, 75.0);
    QCOMPARE(f.dlg->m_dTempMin, 50.0);
  }

  // Every text's ink lies inside its control, and a drawn text's inside its
  // cell, in whichever Japanese face draws: test_dialog_other_face runs this
  // (and the layout above) without the IPA fonts.
  void textsStayInsideTheirControls() {
    const QFont dialogFont = gdi::MapFont("ＭＳ ゴシック", -12, FW_NORMAL, DEFAULT_CHARSET);
    const QString family = QFontInfo(dialogFont).family();
    if (qEnvironmentVariableIsSet("HEVIK_TEST_WITHOUT_IPA"))
      QVERIFY2(!family.startsWith(QLatin1String("IPA")) && !compat::JapaneseFamilies().isEmpty(),
               "needs a Japanese face other than the IPA fonts (Debian: fonts-noto-cjk)");
    MonitorFixture f;
    f.Item(IDC_ELAPSED)->SetWindowText("経過時間 123:59:59");
    // Where a text's ink lands, drawn unclipped with its cell's top left at
    // the point.
    const auto inkAt = [](const QFont& font, const QString& text, QPoint cellTopLeft) {
      QImage image(QFontMetrics(font).horizontalAdvance(text) + 80, 80, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QPainter p(&image);
      p.setFont(font);
      p.drawText(40, 40, text);
      p.end();
      QRect ink;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          if (qAlpha(image.pixel(x, y))) ink |= QRect(x, y, 1, 1);
      return ink.translated(cellTopLeft + QPoint(-40, MetricsOf(font).Ascent() - 40));
    };
    for (QWidget* w : compat::DirectChildren<QWidget*>(f.dlg->Widget())) {
      const QByteArray name = family.toUtf8() + ": ";
      if (auto* label = dynamic_cast<StaticTextWidget*>(w); label && !label->DrawnText().isEmpty()) {
        const QString text = label->DrawnText();
        const QRect box = label->contentsRect();
        const QPoint at = LineTopLeft(label->font(), box, label->alignment(), label->fontMetrics().horizontalAdvance(text));
        QVERIFY2(box.contains(inkAt(label->font(), text, at)), name + text.toUtf8());
      } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(button);
        const QRect box = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
        const QString text = button->text();
        const QPoint at = LineTopLeft(button->font(), box, Qt::AlignCenter, button->fontMetrics().horizontalAdvance(text));
        QVERIFY2(box.contains(inkAt(button->font(), text, at)), name + text.toUtf8());
      }
    }
    // The chart's labels and titles and the panels' readings are drawn in
    // cells of their extent's height: their ink stays inside.
    const struct {
      QFont font;
      const char* text;
    } drawn[] = {{gdi::MapFont(nullptr, 13, FW_NORMAL, SHIFTJIS_CHARSET), "Chip Temparature(deg.)"},
                 {gdi::MapFont(nullptr, 13, FW_NORMAL, SHIFTJIS_CHARSET), "Power Supply Voltage(V) 10.0sec/div"},
                 {gdi::DefaultFont(), "135.10 -12.03"}};
    for (const auto& d : drawn) {
      const QString text = QString::fromUtf8(d.text);
      const QRect cell(0, 0, QFontMetrics(d.font).horizontalAdvance(text), MetricsOf(d.font).Height());
      QVERIFY2(cell.contains(inkAt(d.font, text, QPoint(0, 0))), d.text);
    }
  }

  void plotGeometryTruncates_data() {
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<QList<int>>("expected");  // plotW, plotH, left, top, right, bottom
    // Each number is cut to a whole one separately: 323 * 0.8 = 258.4 gives 258 and 323 / 10 gives
    // 32. The right edge 291 equals 323 - 32, one more than left plus plot width, 32 + 258 = 290.
    // The bottom does the same: 193 - 19 = 174, against 19 + 154 = 173.
    QTest::newRow("323x193") << 323 << 193 << QList<int>{258, 154, 32, 19, 291, 174};
    QTest::newRow("320x190") << 320 << 190 << QList<int>{256, 152, 32, 19, 288, 171};
    QTest::newRow("440x250") << 440 << 250 << QList<int>{352, 200, 44, 25, 396, 225};
  }
  void plotGeometryTruncates() {
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(QList<int>, expected);
    const PlotGeometry g = PlotGeometryFor(w, h);
    QCOMPARE((QList<int>{g.plotW, g.plotH, g.left, g.top, g.right, g.bottom}), expected);
  }

  void realChartGivesAConsistentGeometry() {
    MonitorFixture f;
    CRect rc;
    f.Item(IDC_CHART)->GetClientRect(&rc);
    QCOMPARE(rc.Width(), 321);
    QCOMPARE(rc.Height(), 191);
    // The expected values are computed from the control's real size, so this checks that the
    // dialog used the client area of its chart and not some fixed size.
    const PlotGeometry g = PlotGeometryFor(rc.Width(), rc.Height());
    QCOMPARE(f.dlg->m_nWidth, 321);
    QCOMPARE(f.dlg->m_nPlotW, g.plotW);
    QCOMPARE(f.dlg->m_nBottom, g.bottom);
    QCOMPARE(f.dlg->m_bitmap.Image()->size(), QSize(321, 191));
    // One picture: the memory context composes on the chart's own surface.
    QCOMPARE(f.dlg->m_bitmap.Image(), f.Item(IDC_CHART)->ClientSurface());
    // The surface goes with its control: the context then draws nowhere.
    delete f.Item(IDC_CHART)->Widget();
    QCOMPARE(f.dlg->m_bitmap.Image(), nullptr);
    QCOMPARE(f.dlg->m_memDC.PatBlt(0, 0, 10, 10, WHITENESS), FALSE);
  }

  // The interval column is what the member holds after the last keystroke. Text that is no integer
  // leaves the earlier value, while a number out of range is stored first and then reported, so 0
  // and -5 do reach the member.
  void intervalTextsAreExchangedAsTyped_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("message");
    QTest::newRow("blanks around") << " 250 " << 250 << "";
    QTest::newRow("plus sign") << "+40" << 40 << "";
    QTest::newRow("leading zero") << "0500" << 500 << "";
    QTest::newRow("zero") << "0" << 0 << QString::fromStdString(kRangeMessage);
    QTest::newRow("negative") << "-5" << -5 << QString::fromStdString(kRangeMessage);
    // Not one of the keystrokes gives an integer, so the starting value 1000 survives.
    QTest::newRow("letters") << "abc" << 1000 << QString::fromStdString(kIntMessage);
    QTest::newRow("empty") << "" << 1000 << QString::fromStdString(kIntMessage);
    // The 12 comes from the keystroke before the break. The break makes the text invalid, and the
    // stored number stays.
    QTest::newRow("line break after") << "12\n" << 12 << QString::fromStdString(kIntMessage);
    // The number is held at the largest int, which lies inside the allowed range, so no message
    // follows.
    QTest::newRow("beyond int") << "99999999999" << 2147483647 << "";
    QTest::newRow("full-width digits") << "１２" << 1000 << QString::fromStdString(kIntMessage);
    QTest::newRow("40 characters") << "7" + QString(39, u' ') << 7 << "";
    // Leading tabs count as blanks. The tabs alone are rejected, but once the 5 is there the whole
    // text reads as 5.
    QTest::newRow("control characters") << "\t\t5" << 5 << "";
  }
  void intervalTextsAreExchangedAsTyped() {
    QFETCH(QString, text);
    QFETCH(int, interval);
    QFETCH(QString, message);
    MonitorFixture f;
    QPlainTextEdit* e = Edit(f);
    TypeOver(e, text);
    QCOMPARE(f.dlg->m_nInterval, interval);
    const std::string last = f.boxes.shown.empty() ? "" : f.boxes.Last();
    // The message of the final keystroke, if it failed.
    f.boxes.shown.clear();
    // Typing can raise messages on the way, such as for the lone minus sign of "-5". Clearing the
    // list and running the handler once more leaves only what the finished text causes.
    f.dlg->OnChangeInterval();
    QCOMPARE(QString::fromStdString(f.boxes.shown.empty() ? "" : f.boxes.Last()), message);
    if (!message.isEmpty()) {
      QCOMPARE(f.boxes.shown.back().title, std::string("HevikTest"));
      // A line break counts as one character in both strings, so the lengths also agree for the
      // text with a break.
      QCOMPARE(e->textCursor().selectedText().size(), e->toPlainText().size());  // whole text selected
    }
    (void)last;
  }

  void loadRewritesTheFieldOnlyWhereItDiffers() {
    MonitorFixture f;
    TypeOver(Edit(f), "0500");
    QCOMPARE(f.dlg->m_nInterval, 500);
    // A tick of timer 2 writes the member back to the field. "0500" differs from "500" and is
    // replaced. Further down, the emptied field, whose exchange failed and left 500 in place, is
    // filled again.
    f.dlg->OnTimer(2);
    QCOMPARE(Edit(f)->toPlainText(), QString("500"));
    TypeOver(Edit(f), "");
    QCOMPARE(f.dlg->m_nInterval, 500);
    f.dlg->OnTimer(2);
    QCOMPARE(Edit(f)->toPlainText(), QString("500"));
  }

  void samplingPeriodFollowsOnlyEqualLengthEdits() {
    MonitorFixture f;
    QPlainTextEdit* e = Edit(f);
    // Arming is counted as well as the period, because setting the same period again would not
    // show in the period alone.
    const int arms = f.dlg->TimerArmCount(1);
    SelectAll(e);
    QTest::keyClicks(e, "5");
    QCOMPARE(f.dlg->m_nInterval, 5);
    QTest::keyClicks(e, "0");
    QCOMPARE(f.dlg->m_nInterval, 50);
    QTest::keyClicks(e, "0");
    QCOMPARE(f.dlg->m_nInterval, 500);
    QCOMPARE(f.dlg->TimerArmCount(1), arms);  // lengths 1, 2, 3: no re-arm
    QCOMPARE(f.dlg->TimerPeriod(1), 1000LL);
    QTest::keyClick(e, Qt::Key_End);
    QTest::keyClick(e, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClicks(e, "0");  // 0 over the selected last 0: same length
    // The length was 3 before and after this key, and that equality is what arms the timer, now
    // with 500. Until then the member already said 500 while the timer still ran at 1000.
    QCOMPARE(f.dlg->TimerArmCount(1), arms + 1);
    QCOMPARE(f.dlg->TimerPeriod(1), 500LL);
  }

  void zeroAndNegativeIntervals() {
    MonitorFixture f;
    QPlainTextEdit* e = Edit(f);
    TypeOver(e, "0");
    SelectAll(e);
    QTest::keyClicks(e, "0");  // equal length, but the interval is 0: no re-arm
    QCOMPARE(f.dlg->m_nInterval, 0);
    QCOMPARE(f.dlg->TimerPeriod(1), 1000LL);
    QCOMPARE(f.boxes.Last(), kRangeMessage);

    TypeOver(e, "-5");
    // The rejected -5 left the whole field selected. End drops that selection, so that Shift+Left
    // takes only the 5 and the 6 typed over it keeps the length at 2.
    QTest::keyClick(e, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(e, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClicks(e, "6");
    QCOMPARE(f.dlg->m_nInterval, -6);
    QCOMPARE(f.boxes.Last(), kRangeMessage);
    // Only zero is held back from the timer; a negative interval is passed on, and 4294967296 - 6
    // = 4294967290.
    QCOMPARE(f.dlg->TimerPeriod(1), 4294967290LL);  // -6 read as an unsigned period
  }

  void pastedTextOfEqualLengthRearms() {
    MonitorFixture f;
    QPlainTextEdit* e = Edit(f);
    QGuiApplication::clipboard()->setText("2000");
    SelectAll(e);
    e->paste();  // 4 characters after 0 at the start: no re-arm yet
    QCOMPARE(f.dlg->TimerPeriod(1), 1000LL);
    QGuiApplication::clipboard()->setText("3000");
    SelectAll(e);
    // The paste replaces the selection as one change, so the length goes from 4 to 4 with no
    // shorter text between, and the timer is armed.
    e->paste();
    QCOMPARE(f.dlg->m_nInterval, 3000);
    QCOMPARE(f.dlg->TimerPeriod(1), 3000LL);
  }

  // The caret stops blinking after a spell without input and blinks again at
  // the next keystroke or when the field loses the focus.
  void caretRestsWhenIdle() {
    QStyleHints* hints = QGuiApplication::styleHints();
    const int flash = hints->cursorFlashTime();
    // A flash time of 0 is how the resting caret is recognised, so the test needs a platform where
    // the caret blinks to begin with.
    QVERIFY(flash > 0);
    fixture::ScopedCaretRest quickRest(50);  // the one edit made while it lasts is the fixture's
    MonitorFixture f;
    QPlainTextEdit* e = Edit(f);
    f.dlg->Widget()->show();
    QVERIFY(QTest::qWaitForWindowActive(f.dlg->Widget()));
    e->setFocus();
    QTRY_COMPARE(hints->cursorFlashTime(), 0);
    QTest::keyClick(e, Qt::Key_End);
    QCOMPARE(hints->cursorFlashTime(), flash);
    QTRY_COMPARE(hints->cursorFlashTime(), 0);
    f.Item(IDC_CHECK_VCORE)->Widget()->setFocus();
    QCOMPARE(hints->cursorFlashTime(), flash);
    // The wait is more than twice the rest spell of 50 set above, so a rest still pending after
    // the focus left would have shown by now.
    QTest::qWait(120);
    QCOMPARE(hints->cursorFlashTime(), flash);  // nothing rests without the focus
  }

  // Static texts are composed from cached character cells; they must look as
  // QLabel draws them, wherever they are aligned.
  void staticTextLooksAsQLabelDrawsIt() {
    const QFont font = gdi::MapFont("ＭＳ ゴシック", -12, 400, 128);
    const struct {
      const char* text;
      Qt::Alignment alignment;
    } cases[] = {
        {"経過時間 00:00:14", Qt::AlignLeft | Qt::AlignTop},
        {"経過時間 123:59:07", Qt::AlignLeft | Qt::AlignTop},
        {"サンプリング間隔", Qt::AlignLeft | Qt::AlignVCenter},
        {"ﾊﾞｰｼﾞｮﾝ情報 Hevik", Qt::AlignHCenter | Qt::AlignTop},
        {"msec", Qt::AlignHCenter | Qt::AlignVCenter},
        {"Copyright (C) 2000 & more, far wider than its box", Qt::AlignLeft | Qt::AlignTop},
        {"two\nlines", Qt::AlignLeft | Qt::AlignTop},  // painted by QLabel itself
    };
    for (const auto& c : cases) {
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
      // Qt 5's QLabel centres a line by its font engine's ascent and descent
      // (11 and 2 at 12 pixels); the cells follow the face's own (10.5625
      // and 2.34375), as Qt 6's QLabel does, and land a pixel higher.
      if (c.alignment & Qt::AlignVCenter) continue;
#endif
      const QString text = QString::fromUtf8(c.text);
      QWidget host;
      host.setAutoFillBackground(true);
      host.resize(240, 60);
      QLabel reference(text, &host);
      StaticTextWidget composed(text, &host);
      for (QLabel* l : std::initializer_list<QLabel*>{&reference, &composed}) {
        l->setTextFormat(Qt::PlainText);
        l->setFont(font);
        l->setAlignment(c.alignment);
        l->setGeometry(0, 0, 150, 24);
      }
      QCOMPARE(composed.ComposedLine().isNull(), text.contains(u'\n'));
      const QImage want = reference.grab().toImage(), got = composed.grab().toImage();
      QVERIFY2(want == got, c.text);
    }
  }

  // Controls keep their placed size, so the elapsed time's new text each
  // second does not make the dialog lay itself out.
  void newTextsAskForNoLayout() {
    MonitorFixture f;
    f.dlg->Widget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.dlg->Widget()));
    struct LayoutProbe : QObject {
      int requests = 0;
      bool eventFilter(QObject*, QEvent* e) override {
        requests += e->type() == QEvent::LayoutRequest;
        return false;
      }
    } probe;
    // Showing the window may leave layout requests in the queue. They are delivered before the
    // probe is installed, so that it counts only those caused by the new texts.
    QCoreApplication::processEvents();
    f.dlg->Widget()->installEventFilter(&probe);
    CWnd* elapsed = f.Item(IDC_ELAPSED);
    const QRect placed = elapsed->Widget()->geometry();
    for (const char* text : {"経過時間 00:00:01", "経過時間 100:00:02 and longer"}) {
      elapsed->SetWindowText(text);
      // Layout requests are posted, not sent, so the loop has to run before the count means
      // anything.
      QCoreApplication::processEvents();
    }
    QCOMPARE(probe.requests, 0);
    QCOMPARE(elapsed->Widget()->geometry(), placed);
    f.dlg->Widget()->removeEventFilter(&probe);
  }

  void secondLineAndLongLinesMeasureTheFirstLineOnly() {
    MonitorFixture f;
    QPlainTextEdit* e = Edit(f);
    TypeOver(e, "500");
    QTest::keyClick(e, Qt::Key_Return);  // Enter in the field inserts a line break
    // Return did not reach the dialog as OK, which would have closed it.
    QVERIFY(f.dlg->Widget()->isVisible());
    for (const char* key : {"1", "2"}) {
      QTest::keyClick(e, Qt::Key_End, Qt::ControlModifier);
      QTest::keyClicks(e, key);
    }
    QCOMPARE(e->toPlainText(), QString("500\n12"));
    // The remembered length is that of "500", the first line, while the exchange reads the whole
    // text, fails on the second line and keeps 500.
    QCOMPARE(f.dlg->m_nLastLen, 3);
    QCOMPARE(f.dlg->m_nInterval, 500);
    QCOMPARE(f.boxes.Last(), kIntMessage);

    SelectAll(e);
    QTest::keyClicks(e, QString(120, u'1'));
    // The measured length stops at 100 although 120 digits are in the field, and the value stops
    // at the largest int.
    QCOMPARE(f.dlg->m_nLastLen, 100);
    QCOMPARE(f.dlg->m_nInterval, 2147483647);
  }

  void channelButtonsFlipTheirFlagsAndRedraw() {
    MonitorFixture f;
    for (int c = 0; c < kChannelCount; ++c) {
      auto* b = static_cast<QPushButton*>(f.Item(kChannelRows[c].button)->Widget());
      const size_t before = f.ports.log.size();
      QTest::mouseClick(b, Qt::LeftButton);
      QCOMPARE(f.dlg->m_bShow[c], BYTE{0});
      QVERIFY(!b->isChecked());
      QCOMPARE(f.ports.log.size(), before + 11);  // the redraw read the chip once
      QTest::mouseClick(b, Qt::LeftButton);
      QCOMPARE(f.dlg->m_bShow[c], BYTE{1});
    }
  }

  void failedExchangeLeavesButtonAndTraceDisagreeing() {
    MonitorFixture f;
    TypeOver(Edit(f), "0");
    // Typing the 0 already raised the range message; clearing it ensures that the one checked
    // below comes from the click.
    f.boxes.shown.clear();
    auto* vcore = static_cast<QPushButton*>(f.Item(IDC_CHECK_VCORE)->Widget());
    QTest::mouseClick(vcore, Qt::LeftButton);
    QCOMPARE(f.boxes.Last(), kRangeMessage);
    QCOMPARE(f.dlg->m_bShow[0], BYTE{0});  // the trace follows the click...
    QVERIFY(vcore->isChecked());           // ...the button returns to the last good state
    QTest::keyClick(vcore, Qt::Key_Return);  // OK fails validation: the dialog stays
    QVERIFY(f.dlg->Widget()->isVisible());
    // Escape cancels without validating, so the dialog closes even though the field still holds
    // the rejected 0.
    QTest::keyClick(vcore, Qt::Key_Escape);
    QVERIFY(!f.dlg->Widget()->isVisible());
  }

  void enterRunsOkAndCloseCancels() {
    {
      MonitorFixture f;
      // Return on a channel button acts as OK for the dialog. The valid interval 1000 lets it
      // close, unlike in the test above.
      QTest::keyClick(f.Item(IDC_CHECK_5V)->Widget(), Qt::Key_Return);
      QVERIFY(!f.dlg->Widget()->isVisible());
    }
    {
      MonitorFixture f;
      QCloseEvent close;
      QApplication::sendEvent(f.dlg->Widget(), &close);
      QVERIFY(!f.dlg->Widget()->isVisible());
    }
  }

  void systemMenuCarriesTheProgramsItems() {
    {
      MonitorFixture f;
      const auto& items = f.dlg->GetSystemMenu(FALSE)->Items();
      // The size is checked first because the lines below index back from the end by up to three.
      QVERIFY(items.size() >= 3);
      const auto& about = items[items.size() - 2];
      const auto& help = items.back();
      QVERIFY(items[items.size() - 3].flags & MF_SEPARATOR);
      QCOMPARE(about.id, 0x0010u);
      QCOMPARE(about.text, std::string("ﾊﾞｰｼﾞｮﾝ情報(Hevik) (&A)..."));
      QCOMPARE(help.id, 103u);
      QCOMPARE(help.text, std::string("ヘルプ表示(&H)"));
    }
    {
      // The override has to exist before the fixture, since the menu is filled while the dialog is
      // being set up. Neither item is added then, and Close being last shows that no separator is
      // left behind either.
      fixture::ScopedStringOverride noAboutText(IDS_ABOUTBOX, "");
      MonitorFixture f;
      for (const auto& item : f.dlg->GetSystemMenu(FALSE)->Items()) QVERIFY(item.id != 0x0010u && item.id != 103u);
      QCOMPARE(f.dlg->GetSystemMenu(FALSE)->Items().back().id, static_cast<UINT>(SC_CLOSE));
    }
  }

  // Alt+Space opens the system menu wherever the focus is (at start it is in
  // the interval field), and no control takes the key: the field types no
  // blank, a button is not pressed, and no message box comes.
  void altSpaceOpensTheSystemMenuWhereverTheFocusIs() {
    for (const int focus : {IDC_INTERVAL, IDC_CHECK_5V, 0}) {
      MonitorFixture f;
      f.dlg->Widget()->show();
      QVERIFY(QTest::qWaitForWindowActive(f.dlg->Widget()));
      if (focus == IDC_INTERVAL) QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Edit(f)));
      QWidget* target = focus ? f.Item(focus)->Widget() : f.dlg->Widget();
      target->setFocus();
      auto* button = static_cast<QPushButton*>(f.Item(IDC_CHECK_5V)->Widget());
      const QString text = Edit(f)->toPlainText();
      const bool checked = button->isChecked();
      QStringList items;
      QTimer watch;
      watch.setInterval(10);
      QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
          for (QAction* a : popup->actions()) items << a->text();
          popup->close();
        }
      });
      watch.start();
      QTest::keyClick(target, Qt::Key_Space, Qt::AltModifier);
      QTRY_VERIFY2_WITH_TIMEOUT(!items.isEmpty(), qPrintable(QStringLiteral("no menu, focus on %1").arg(focus)), 3000);
      watch.stop();
      QVERIFY2(items.contains(QStringLiteral("閉じる(&C)")), qPrintable(items.join(u'|')));
      QVERIFY(items.contains(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(Hevik) (&A)...")));
      QCOMPARE(Edit(f)->toPlainText(), text);
      QCOMPARE(button->isChecked(), checked);
      QVERIFY2(f.boxes.shown.empty(), f.boxes.Last().c_str());
    }
  }

  // A window manager may grant a request to resize the dialog past its fixed
  // size: the window goes back to the dialog's size.
  void dialogKeepsItsFixedSize() {
    MonitorFixture f;
    QWidget* w = f.dlg->Widget();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QSize fixed = w->size();
    QCOMPARE(w->minimumSize(), fixed);
    w->windowHandle()->resize(800, 600);  // as the window system would
    QTRY_COMPARE(w->size(), fixed);
    QTRY_COMPARE(w->windowHandle()->size(), fixed);
  }

  void vioButtonIsColouredByTheDialog() {
    MonitorFixture f;
    QImage scratch(1, 1, QImage::Format_RGB32);
    auto query = [&](int id) {
      // The message needs a device context to colour, and a one-pixel image is enough because only
      // the context's settings are read. They are copied out before the context is released and
      // deleted.
      CDC* dc = CDC::FromWindowSurface({&scratch, {}});
      auto brush = reinterpret_cast<HBRUSH>(
          f.dlg->SendMessage(WM_CTLCOLOR, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(f.Item(id))));
      const std::tuple<HBRUSH, COLORREF, int> out{brush, dc->GetTextColor(), dc->GetBkMode()};
      dc->ReleaseWindowSurface();
      delete dc;
      return out;
    };
    const auto [vio, text, mode] = query(IDC_CHECK_VIO);
    // A COLORREF holds red in its lowest byte, so 0x000000FF is a red brush and 0x00FF00FF is
    // magenta text.
    QCOMPARE(vio->color, COLORREF{0x000000FF});
    QCOMPARE(text, COLORREF{0x00FF00FF});
    QCOMPARE(mode, TRANSPARENT);
    QCOMPARE(std::get<0>(query(IDC_CHECK_VIO)), vio);  // created once
    QCOMPARE(std::get<0>(query(IDC_CHECK_5V)), DialogBackgroundBrush());
    QCOMPARE(reinterpret_cast<HICON>(f.dlg->SendMessage(WM_QUERYDRAGICON)), f.dlg->m_hIcon);
  }

  void destroyRemovesTheInstanceProperty() {
    MonitorFixture f;
    const HWND h = f.dlg->GetSafeHwnd();
    QCOMPARE(GetPropA(h, "HevikTest"), std::intptr_t{1});
    // The message is sent directly, so the window handle is still valid for the second lookup,
    // where 0 means that the property is gone.
    f.dlg->SendMessage(WM_DESTROY);
    QCOMPARE(GetPropA(h, "HevikTest"), std::intptr_t{0});
  }
};

// This makes the main function with a QApplication. The class is declared in a source file, so its
// moc output has to be included after it.
QTEST_MAIN(TestDialog)
#include "test_dialog.moc"
