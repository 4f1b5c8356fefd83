// The About box, the help commands and F1, with a recording help launcher.
// Covers: monitor/AboutDlg.cpp, the help commands of monitor/MonitorDlg.cpp,
// platform/Help.cpp, platform/Opener.cpp and the F1 routing and help-failure
// box of platform/WinApp.cpp.
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <sys/stat.h>
#include <QTimer>

#include "fixture/Fixture.h"
#include "platform/Help.h"
#include "platform/Opener.h"
#include "platform/QtCompat.h"
#include "res/ResourceIds.h"

using fixture::MonitorFixture;

namespace {

// Installs itself as the help launcher for its own lifetime. The installed lambda holds `this`, so
// the object has to stay where it was built, and the destructor puts an empty launcher back before
// the captured pointer dangles. `works` is read at each request, so a test can switch to failure
// midway.
struct RecordingLauncher {
  std::vector<std::string> urls;
  bool works = true;
  RecordingLauncher() {
    help::SetLauncher([this](const std::string& url) {
      urls.push_back(url);
      return works;
    });
  }
  ~RecordingLauncher() { help::SetLauncher({}); }
  std::string LastTopic() const {
    if (urls.empty()) return "(none)";
    // For "…/hevik.html#contents" this gives "contents". A URL without '#' comes back whole,
    // because npos + 1 wraps to 0.
    return urls.back().substr(urls.back().find('#') + 1);
  }
};

// Runs `inside` once the next modal window has opened, then closes it with
// `closeKey`.
void WhenModalOpens(std::function<void(QWidget*)> inside, Qt::Key closeKey = Qt::Key_Escape) {
  // Has to be armed before the command that opens the window, because that SendMessage returns
  // only after the window closes. The copies of `inside` and `closeKey` are needed since this
  // function has returned by the time the timer fires.
  QTimer::singleShot(50, [=] {
    QWidget* modal = QApplication::activeModalWidget();
    QVERIFY(modal);
    inside(modal);
    QTest::keyClick(modal, closeKey);
  });
}

}  // namespace

class TestHelp : public QObject {
  Q_OBJECT

 private slots:
  void init() { fixture::NameApplication(HEVIK_BUILD_DIR "/HevikTest"); }

  // The low four bits of the command do not count: 0x0013 and 0x001F both reduce to 0x0010 and
  // open the box, while 0x0020 does not. "(none)" is what LastTopic gives when no URL was
  // requested.
  void aboutCommandsAreMasked_data() {
    QTest::addColumn<UINT>("command");
    QTest::addColumn<bool>("about");
    QTest::addColumn<QString>("topic");
    QTest::newRow("0x0010") << 0x0010u << true << "(none)";
    QTest::newRow("0x0013") << 0x0013u << true << "(none)";
    QTest::newRow("0x001F") << 0x001Fu << true << "(none)";
    QTest::newRow("0x0020") << 0x0020u << false << "(none)";
    QTest::newRow("103") << 103u << false << "contents";
    QTest::newRow("104") << 104u << false << "(none)";
    QTest::newRow("SC_MOVE") << static_cast<UINT>(SC_MOVE) << false << "(none)";
  }
  void aboutCommandsAreMasked() {
    QFETCH(UINT, command);
    QFETCH(bool, about);
    QFETCH(QString, topic);
    MonitorFixture f;
    RecordingLauncher launcher;
    bool opened = false;
    // Armed only for rows that expect a box, since the callback itself fails when no modal window
    // is up.
    if (about) WhenModalOpens([&](QWidget* w) { opened = w->windowTitle() == "ﾊﾞｰｼﾞｮﾝ情報 Hevik"; });
    f.dlg->SendMessage(WM_SYSCOMMAND, command, 0);
    QCOMPARE(opened, about);
    QCOMPARE(QString::fromStdString(launcher.LastTopic()), topic);
  }

  void aboutBoxShowsItsTemplateAndSamplingGoesOn() {
    MonitorFixture f;
    // At 100 ms a tick, the 450 ms spent in the box has room for four samples. The check at the
    // end asks for three, which leaves slack for a slow machine.
    f.dlg->SetTimer(1, 100, nullptr);
    const int before = f.dlg->m_nSamples;
    QStringList texts;
    bool icon = false;
    QPoint centreOffset;
    WhenModalOpens(
        [&](QWidget* w) {
          // qWait keeps the event loop turning, so timer ticks still arrive; a plain sleep would
          // hold them back.
          QTest::qWait(450);  // the monitor keeps sampling behind the box
          for (QLabel* l : w->findChildren<QLabel*>()) {
            if (!l->text().isEmpty()) texts << l->text();
            icon |= !compat::LabelPixmap(l).isNull();
          }
          for (QPushButton* b : w->findChildren<QPushButton*>()) texts << b->text();
          // Taken while the box is still open, and compared outside the callback, where a failed
          // check ends the test itself.
          centreOffset = w->frameGeometry().center() - f.dlg->Widget()->frameGeometry().center();
        },
        Qt::Key_Return);
    f.dlg->SendMessage(WM_SYSCOMMAND, 0x0010, 0);
    QCOMPARE(texts, (QStringList{"Hevik Version 1.0", "OK"}));
    QVERIFY(icon);
    // Tolerates rounding of the two centres: an offset of (1, 1) passes, (2, 1) does not.
    QVERIFY2(centreOffset.manhattanLength() <= 2, "the About box is centred over the monitor");
    QVERIFY2(f.dlg->m_nSamples >= before + 3, qPrintable(QString::number(f.dlg->m_nSamples - before)));
  }

  void f1OpensTheTopicOfTheDialogInFront() {
    MonitorFixture f;
    RecordingLauncher launcher;
    QWidget* edit = f.Item(IDC_INTERVAL)->Widget();
    QTest::keyClick(edit, Qt::Key_F1);
    QCOMPARE(launcher.LastTopic(), std::string("context-0x20066"));
    for (Qt::KeyboardModifier m : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
      // Emptied before each key press, so that the plain F1 above cannot count as a request made
      // with a modifier.
      launcher.urls.clear();
      QTest::keyClick(edit, Qt::Key_F1, m);
      QVERIFY(launcher.urls.empty());
    }
    WhenModalOpens([&](QWidget* about) {
      launcher.urls.clear();
      QWidget* focus = QApplication::focusWidget();
      // The key goes to the focused widget only if that lies inside the box; focus may be null or
      // still in the monitor.
      QTest::keyClick(focus && about->isAncestorOf(focus) ? focus : about, Qt::Key_F1);
    });
    f.dlg->SendMessage(WM_SYSCOMMAND, 0x0010, 0);
    QCOMPARE(launcher.LastTopic(), std::string("context-0x20064"));
  }

  void f1InAMessageBoxOpensItsTopic() {
    MonitorFixture f;
    RecordingLauncher launcher;
    // While a message box is shown, F1 asks the application for help.
    fixture::ScopedMessageBoxHook pressF1([](const MessageBoxRequest&) {
      AfxGetApp()->OnHelp();
      return static_cast<int>(IDOK);
    });
    auto* edit = static_cast<QPlainTextEdit*>(f.Item(IDC_INTERVAL)->Widget());
    // Selects the old text so that the typed character replaces it. "x" alone and then "0" alone
    // are each refused, with a different message and so a different topic.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, "x");
    QCOMPARE(launcher.LastTopic(), std::string("context-0x3f110"));
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, "0");
    QCOMPARE(launcher.LastTopic(), std::string("context-0x3f112"));
    // The help-failure message has no topic: F1 there does nothing.
    launcher.works = false;
    // With the list emptied, a size of 1 below is the contents request alone; a request from F1 in
    // the failure box would make it 2.
    launcher.urls.clear();
    f.dlg->SendMessage(WM_SYSCOMMAND, 103, 0);
    QCOMPARE(launcher.urls.size(), size_t{1});  // only the failed contents request
  }

  void failingLauncherShowsTheFailureMessage() {
    MonitorFixture f;
    RecordingLauncher launcher;
    launcher.works = false;
    f.dlg->SendMessage(WM_SYSCOMMAND, 103, 0);
    QCOMPARE(f.boxes.Last(), std::string("ﾍﾙﾌﾟの起動に失敗しました。"));
    QCOMPARE(f.boxes.shown.back().helpId, 0u);
  }

  void helpUrlsPointIntoTheDocument() {
    const std::string url = help::UrlFor(HEVIK_BUILD_DIR "/Hevik.HLP", HELP_CONTEXT, 0x20066);
    QVERIFY2(url.rfind("file:///", 0) == 0, url.c_str());
    QVERIFY2(url.ends_with("/hevik.html#context-0x20066"), url.c_str());
    QCOMPARE(help::UrlFor("/nonexistent/Hevik.HLP", HELP_CONTENTS, 0), std::string());
    // A path with characters a shell would act on is only ever a URL.
    const std::string odd = help::UrlFor(HEVIK_BUILD_DIR "/x;rm -rf $HOME.HLP", HELP_CONTENTS, 0);
    // Either outcome is accepted: no URL at all, or one in which the semicolon does not appear
    // raw.
    QVERIFY(odd.empty() || odd.find(';') == std::string::npos);
  }

  // A document in a folder whose name is not UTF-8 is found, and its URL
  // carries the very bytes, percent-encoded.
  void helpDocumentInAFolderNamedInAnyBytes() {
    QTemporaryDir tmp;
    // The byte 0xE9 followed by a space is not valid UTF-8. The '#' matters too: left unencoded in
    // the URL, it would start the fragment early.
    const std::string dir = tmp.path().toStdString() + "/caf\xe9 #1";
    // Plain mkdir takes the bytes as they are, without a conversion through QString.
    QVERIFY(mkdir(dir.c_str(), 0700) == 0);
    QVERIFY(std::ofstream(dir + "/hevik.html") << "<html></html>");
    const std::string url = help::UrlFor((dir + "/Hevik.HLP").c_str(), HELP_CONTENTS, 0);
    QVERIFY2(url.ends_with("/caf%E9%20%231/hevik.html#contents"), url.c_str());
  }

  // The desktop's opener is watched for its first moments: one that fails
  // then is reported, once; one that succeeds, runs on, or fails later is not.
  void openerOutcomes_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("watchMs");
    QTest::addColumn<bool>("reported");
    QTest::newRow("fails at once") << "exit 1" << 3000 << true;
    QTest::newRow("killed by a signal") << "kill -9 $$" << 3000 << true;
    QTest::newRow("succeeds") << "exit 0" << 3000 << false;
    QTest::newRow("runs on (a browser in front)") << "sleep 2" << 300 << false;
    // The script fails after 1 s, but the watch ended at 300 ms, so no report is due.
    QTest::newRow("fails after its first moments") << "sleep 1; exit 1" << 300 << false;
  }
  void openerOutcomes() {
    QFETCH(QString, script);
    QFETCH(int, watchMs);
    QFETCH(bool, reported);
    QTemporaryDir tmp;
    const std::string opener = tmp.path().toStdString() + "/opener";
    // The temporary stream closes at the end of this statement. Linux refuses to execute a file
    // that is still open for writing.
    std::ofstream(opener) << "#!/bin/sh\n" << script.toStdString() << "\n";
    QVERIFY(chmod(opener.c_str(), 0700) == 0);
    int reports = 0;
    QVERIFY(help::StartOpener(opener, "file:///doc.html", [&] { ++reports; }, std::chrono::milliseconds(watchMs)));
    // The failing scripts end well within their 3000 ms watch, so waiting 1500 ms also shows that
    // the report does not wait for the watch to run out. The 2500 ms outlasts the longest script,
    // `sleep 2`, so a late report would be counted.
    QTest::qWait(reported ? 1500 : 2500);
    QCOMPARE(reports, reported ? 1 : 0);
  }

  void openerThatCannotStart() {
    // A program that cannot be started is told by the return value, unlike one that starts and
    // then fails, which goes through the callback.
    QVERIFY(!help::StartOpener("/nonexistent/xdg-open", "file:///doc.html", [] {}));
  }
};

QTEST_MAIN(TestHelp)
#include "test_help.moc"
