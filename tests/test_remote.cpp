// Another machine's chip over ssh: the destination's checks, the reader's
// answers against the local driver path, the reconnection delays, and the
// source itself against a stand-in for ssh (a shell script that plays the
// remote reader), for freshness, staleness and the refusals at start.
// The real ssh and sshd are driven by tests/desktop/remote.sh.
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <bit>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "fixture/Fixture.h"
#include "sensor/remote/ReconnectDelay.h"
#include "sensor/remote/RemoteChip.h"
#include "sensor/remote/RemoteCommand.h"
#include "sensor/remote/RemoteReader.h"
#include "chip/Sis5595.h"

namespace fs = std::filesystem;
using fixture::StderrCapture;
using namespace std::chrono_literals;

namespace {

// A stand-in for ssh: takes the script up to its closing brace, then plays
// the reader's part written in `play` (a shell fragment).
std::string FakeSsh(const fs::path& dir, const std::string& name, const std::string& play) {
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before it is made executable and handed to a chip. The loop stops at a line that is exactly
  // "}", so whatever is sent as the remote script has to end with such a line; later input is left
  // for the fragment's own `read`.
  const fs::path path = dir / name;
  std::ofstream(path) << "#!/bin/sh\n"
                         "while IFS= read -r l; do [ \"$l\" = \"}\" ] && break; done\n"
                      << play << "\n";
  fs::permissions(path, fs::perms::owner_all);
  return path.string();
}

// Asks `done` first and looks at the clock only after a failure, so a condition that already holds
// succeeds even with a zero bound. The condition runs once for each poll, about every 20 ms, and
// may have side effects. The steady clock keeps the bound independent of changes to the wall time.
template <typename Condition>
bool WaitFor(Condition done, std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Compares the representation, not the value: 0.0 and -0.0 differ here although == calls them
// equal, and a result that is off in its last bit fails.
bool SameBits(const sensor::Readings& a, const sensor::Readings& b) {
  for (size_t c = 0; c < a.size(); ++c)
    if (std::bit_cast<std::uint64_t>(a[c]) != std::bit_cast<std::uint64_t>(b[c])) return false;
  return true;
}

}  // namespace

class TestRemote : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_tmp;
  fs::path Dir() const { return fs::path(m_tmp.path().toStdString()); }

 private slots:
  void initTestCase() { fixture::NameApplication(); }

  void destination_data() {
    QTest::addColumn<QString>("dest");
    QTest::addColumn<QString>("problem");  // a part of the refusal, or empty
    QTest::addColumn<QString>("host");
    QTest::newRow("host") << "k6box" << "" << "k6box";
    QTest::newRow("user@host") << "me@k6box" << "" << "k6box";
    QTest::newRow("ssh:// with a port") << "ssh://me@k6box:2222" << "" << "k6box";
    QTest::newRow("ssh:// IPv6 with a port") << "ssh://[fe80::1]:22" << "" << "fe80::1";
    QTest::newRow("an option in disguise") << "-oProxyCommand=touch /tmp/x" << "begins with '-'" << "";
    QTest::newRow("a user that is an option") << "-lroot@k6box" << "begins with '-'" << "";
    QTest::newRow("ssh:// hiding an option") << "ssh://-oProxyCommand=x" << "begins with '-'" << "";
    QTest::newRow("a line feed") << "k6box\nrm" << "control character" << "";
    QTest::newRow("an escape") << "k6\x1b[2Jbox" << "control character" << "";
    QTest::newRow("empty") << "" << "needs a destination" << "";
    QTest::newRow("no host") << "me@" << "names no host" << "";
  }
  void destination() {
    QFETCH(QString, dest);
    QFETCH(QString, problem);
    QFETCH(QString, host);
    const std::string said = sensor::DestinationProblem(dest.toStdString());
    // An empty `problem` is contained in every string, so for accepted rows the second half does
    // the work: the answer has to be empty exactly when no refusal is expected.
    QVERIFY2(QString::fromStdString(said).contains(problem) && said.empty() == problem.isEmpty(), said.c_str());
    if (problem.isEmpty()) QCOMPARE(QString::fromStdString(sensor::DestinationHost(dest.toStdString())), host);
  }

  // ssh gets the destination after "--", the user's own options first and
  // nothing of the user's text in the remote command.
  void sshArgv() {
    // Runs of spaces and tabs count as one separator, and blanks at either end yield no empty
    // words, which ssh would otherwise receive as arguments.
    const std::vector<std::string> argv =
        sensor::SshArgv(sensor::SplitCommand("  ssh -F  /tmp/cfg\t-v "), "me@k6box");
    // BatchMode makes ssh fail instead of asking for a password, which nobody could answer here.
    // With a probe every 5 seconds and 3 allowed misses, ssh gives up a dead connection after
    // about 15 seconds. The "--" ends the options, so the destination can't be taken for one.
    const std::vector<std::string> expected{"ssh", "-F", "/tmp/cfg", "-v", "-T", "-o", "BatchMode=yes",
                                            "-o", "ServerAliveInterval=5", "-o", "ServerAliveCountMax=3",
                                            "--", "me@k6box", "exec /bin/sh -s"};
    QVERIFY(argv == expected);
  }

  void reconnectDelaysGrowAndAreCapped() {
    sensor::ReconnectDelay d;
    std::vector<long> waits;
    for (int i = 0; i < 8; ++i) waits.push_back(static_cast<long>(d.Next().count()));
    // The wait doubles from 1 second; the sixth would be 32 but is held at 30, and it stays there
    // until Reset starts the series again at 1.
    QVERIFY((waits == std::vector<long>{1, 2, 4, 8, 16, 30, 30, 30}));
    d.Reset();
    QCOMPARE(static_cast<long>(d.Next().count()), 1L);
  }

  // Losses 20 s apart, each a 10 s outage, played on a clock of the test's
  // own (whole seconds) against the delay's decisions: an attempt while the
  // far side is down delivers nothing, one after it is back delivers until
  // the next loss. Each recovery comes within a few seconds of the far
  // side's return, however often it drops; the attempts while it is down
  // still back off.
  void recoveryFollowsTheOutageHoweverOftenItDrops() {
    constexpr long kApart = 20, kOutage = 10, kLosses = 6;
    const auto down = [&](long t) {
      const long k = t / kApart;
      return k >= 1 && k <= kLosses && t % kApart < kOutage;
    };
    sensor::ReconnectDelay delay;
    QStringList lateness;
    long worst = 0;
    for (long loss = 1; loss <= kLosses; ++loss) {
      const long lostAt = loss * kApart, backAt = lostAt + kOutage;
      long next = lostAt + delay.After(true).count();  // the session that ended had delivered readings
      std::vector<long> waits;
      while (down(next)) {
        const long wait = delay.After(false).count();
        waits.push_back(wait);
        next += wait;
      }
      QVERIFY((waits == std::vector<long>{2, 4, 8}));  // backing off while it is down
      lateness << QString::number(next - backAt);
      worst = std::max(worst, next - backAt);
    }
    QVERIFY2(worst <= 5, qPrintable("seconds stale after the far side was back: " + lateness.join(", ")));
  }

  // The driver's values, as the reader passes them on, give the very
  // doubles that the same registers give through the ports.
  void answersEqualPortReadingsToTheBit() {
    // Each of the four voltage counts is a shifted or mirrored copy of c, so every channel meets
    // all 256 counts while the channels differ from each other. For c = 0 the counts are 0, 255,
    // 85 and 170, sent as 0, 4080, 1360 and 2720, and s = -128 is sent as 830 * -128 + 52120 =
    // -54120.
    for (int c = 0; c < 256; ++c) {
      const int counts[4] = {c, 255 - c, (c + 85) % 256, (c + 170) % 256};
      const int s = c - 128;
      std::string line = "hevik-reading";
      for (const int n : counts) line += " " + std::to_string(16 * n);
      line += " " + std::to_string(830 * s + 52120);
      const sensor::RemoteAnswer a = sensor::ParseAnswer(line);
      QCOMPARE(int(a.kind), int(sensor::RemoteAnswer::Kind::Reading));
      sensor::Burst port{};
      for (int i = 0; i < 4; ++i) port[static_cast<size_t>(i)] = static_cast<std::int16_t>(counts[i]);
      // The port delivers the temperature as a raw byte in two's complement, so -128 becomes 0x80
      // and -1 becomes 0xFF.
      port[7] = static_cast<std::int16_t>(s & 0xFF);
      QVERIFY2(SameBits(sensor::Convert(a.counts), sensor::Convert(port)), line.c_str());
    }
  }

  void answers_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("text");  // what a message shows of it
    using K = sensor::RemoteAnswer::Kind;
    QTest::newRow("a value off the 16 mV step")
        << QByteArray("hevik-reading 2001 3296 2976 3008 52120") << int(K::Garbled)
        << QByteArray("the value \"2001\", which the driver cannot have printed");
    QTest::newRow("a temperature off the 830 step")
        << QByteArray("hevik-reading 2000 3296 2976 3008 52121") << int(K::Garbled)
        << QByteArray("the value \"52121\", which the driver cannot have printed");
    QTest::newRow("four values") << QByteArray("hevik-reading 2000 3296 2976 3008") << int(K::Garbled)
                                 << QByteArray("an answer without five values: \"hevik-reading 2000 3296 2976 3008\"");
    QTest::newRow("six values") << QByteArray("hevik-reading 2000 3296 2976 3008 52120 0") << int(K::Garbled)
                                << QByteArray();
    // The far side's bytes never act on the terminal, and long text is cut.
    QTest::newRow("a value that clears the screen")
        << QByteArray("hevik-reading \x1b[2J 3296 2976 3008 52120") << int(K::Garbled)
        << QByteArray("the value \"\\x1b[2J\", which the driver cannot have printed");
    QTest::newRow("a value that is no UTF-8")
        << QByteArray("hevik-reading 2000 \xff 2976 3008 52120") << int(K::Garbled)
        << QByteArray("the value \"\xEF\xBF\xBD\", which the driver cannot have printed");
    QTest::newRow("a long value") << QByteArray("hevik-reading " + QByteArray(5000, '7') + " 1 2 3 4") << int(K::Garbled)
                                  << QByteArray("the value \"" + QByteArray(80, '7') + "…\", which the driver cannot have printed");
    QTest::newRow("no driver") << QByteArray("hevik-problem no-driver") << int(K::NoDriver) << QByteArray();
    QTest::newRow("no device") << QByteArray("hevik-problem no-device") << int(K::NoDevice) << QByteArray();
    QTest::newRow("unreadable") << QByteArray("hevik-problem unreadable /sys/class/hwmon/hwmon0") << int(K::Unreadable)
                                << QByteArray("/sys/class/hwmon/hwmon0");
    QTest::newRow("unreadable, a path with an escape")
        << QByteArray("hevik-problem unreadable /sys/\x1b]0;x") << int(K::Unreadable)
        << QByteArray("/sys/\\x1b]0;x");
    QTest::newRow("a login banner") << QByteArray("Welcome to k6box") << int(K::None) << QByteArray();
  }
  void answers() {
    QFETCH(QByteArray, line);
    QFETCH(int, kind);
    QFETCH(QByteArray, text);
    const sensor::RemoteAnswer a = sensor::ParseAnswer(line.toStdString());
    QCOMPARE(int(a.kind), kind);
    if (!text.isEmpty()) QCOMPARE(QByteArray::fromStdString(a.text), text);
  }

  // Answers while the reader answers; stale once it falls silent for longer
  // than the bound, with one line on stderr, and fresh when it answers again.
  void staleWhileSilentAndFreshAgain() {
    // The script gives one answer unasked and then one for each line it receives. Before answering
    // the third line it sleeps 5 seconds, and the session stays open throughout, so this is
    // silence and not a lost connection.
    const std::string ssh = FakeSsh(Dir(), "silent",
                                    "n=0; echo hevik-reading 2000 3296 2976 3008 135120\n"
                                    "while read -r q; do n=$((n + 1)); [ $n = 3 ] && sleep 5\n"
                                    "  echo hevik-reading 2000 3296 2976 3008 135120; done");
    StderrCapture err;
    sensor::RemoteChip chip({ssh}, "me@k6box");
    std::string problem, remedy;
    QVERIFY2(chip.AwaitStart(problem, remedy), problem.c_str());
    QCOMPARE(std::string(chip.Name()), std::string("remote:k6box"));
    const sensor::Burst burst = chip.Read();
    // The values are turned back into counts: 2000 / 16 = 125, 3296 / 16 = 206, 2976 / 16 = 186,
    // 3008 / 16 = 188, and (135120 - 52120) / 830 = 100 in slot 7. The unused slots are 0.
    QCOMPARE(std::vector<int>(burst.begin(), burst.end()), (std::vector<int>{125, 206, 186, 188, 0, 0, 0, 100, 0, 0}));
    QVERIFY(!chip.Stale());
    // The chip has to turn stale within the 5 seconds of sleep, or the polls would miss it. The 8
    // seconds leave room for the requests that come before.
    QVERIFY(WaitFor([&] { chip.Read(); return chip.Stale(); }, 8s));
    QVERIFY(chip.Read() == burst);  // the last good counts stay
    QVERIFY(WaitFor([&] { chip.Read(); return !chip.Stale(); }, 8s));
    // Counts the whole run from start to recovery, so a message repeated at each poll while the
    // chip is stale would fail here.
    QCOMPARE(err.Lines(), 2);
  }

  // A session that ends is followed by a new one, which serves fresh
  // readings; the end is said once for its kind, however often it recurs.
  // Each session here delivers a reading and drops about a second later, so
  // each next try comes a second after the drop, not ever later (1, 2, 4,
  // 8 s: the fifth session would start some 15 s in).
  void aLostSessionIsReplaced() {
    const std::string count = (Dir() / "sessions").string();
    const std::string ssh = FakeSsh(Dir(), "short",
                                    "echo x >>" + count + "; echo 'Connection reset' >&2\n"
                                    "echo hevik-reading 16 16 16 16 52120; read -r q; exit 255");
    StderrCapture err;
    sensor::RemoteChip chip({ssh}, "k6box");
    std::string problem, remedy;
    QVERIFY2(chip.AwaitStart(problem, remedy), problem.c_str());
    const auto sessions = [&] {
      std::ifstream in(count);
      return static_cast<int>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
    };
    const auto t0 = std::chrono::steady_clock::now();
    QVERIFY2(WaitFor([&] { return sessions() >= 5; }, 12s),
             qPrintable(QString("%1 sessions in %2 s").arg(sessions()).arg((std::chrono::steady_clock::now() - t0) / 1s)));
    const std::string said = err.Text();
    QCOMPARE(static_cast<int>(std::count(said.begin(), said.end(), '\n')), 1);
    QVERIFY2(said.find("Connection reset") != std::string::npos, said.c_str());
  }

  void refusalsAtStart_data() {
    QTest::addColumn<QString>("play");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("remedy");
    QTest::newRow("key refused") << "echo 'me@k6box: Permission denied (publickey).' >&2; exit 255"
                                 << "Permission denied" << "ssh-copy-id";
    QTest::newRow("unknown host") << "echo 'Host key verification failed.' >&2; exit 255"
                                  << "Host key verification failed" << "fingerprint";
    QTest::newRow("unreachable") << "echo 'ssh: connect to host k6box port 22: Connection refused' >&2; exit 255"
                                 << "Connection refused" << "true\" works";
    QTest::newRow("the other side's escapes are not passed on")
        << "printf 'k6box says \\033]0;owned\\007 no\\n' >&2; exit 255" << "k6box says \\x1b]0;owned\\x07 no" << "true\" works";
    QTest::newRow("no driver") << "echo hevik-problem no-driver; read -r q" << "driver is not loaded" << "modprobe";
    QTest::newRow("no device") << "echo hevik-problem no-device; read -r q" << "shows no hwmon device" << "dmesg";
  }
  void refusalsAtStart() {
    QFETCH(QString, play);
    QFETCH(QString, problem);
    QFETCH(QString, remedy);
    const std::string ssh = FakeSsh(Dir(), "refusal", play.toStdString());
    sensor::RemoteChip chip({ssh}, "me@k6box");
    std::string said, todo;
    QVERIFY(!chip.AwaitStart(said, todo));
    QVERIFY2(QString::fromStdString(said).contains(problem), said.c_str());
    QVERIFY2(QString::fromStdString(todo).contains(remedy), todo.c_str());
  }

  // A far side that takes the connection and never speaks (a listener on
  // loopback that never accepts, reached by a stand-in for ssh): the start
  // waits no longer than it is given, and says so.
  void aSilentFarSideEndsTheStartWait() {
    if (std::system("command -v busybox >/dev/null") != 0)
      QSKIP("needs busybox, for its nc");
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    QCOMPARE(bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
    QCOMPARE(listen(listener, 4), 0);
    QCOMPARE(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const std::string ssh =
        FakeSsh(Dir(), "silent-far-side", "exec busybox nc 127.0.0.1 " + std::to_string(ntohs(address.sin_port)));
    for (const auto wait : {1000ms, 2400ms}) {
      sensor::RemoteChip chip({ssh}, "me@k6box");
      std::string said, todo;
      const auto t0 = std::chrono::steady_clock::now();
      QVERIFY(!chip.AwaitStart(said, todo, wait));
      const auto took = std::chrono::steady_clock::now() - t0;
      QVERIFY2(took >= wait && took < wait + 2s, qPrintable(QString("the wait took %1 ms").arg(took / 1ms)));
      const std::string expected = wait == 1000ms ? "within 1 s" : "within 2.4 s";
      QVERIFY2(said == "no answer from me@k6box " + expected, said.c_str());
      QVERIFY2(QString::fromStdString(todo).contains("true\" works"), todo.c_str());
    }
    close(listener);
  }

  void aMissingSshIsRefused() {
    // The command names a file that doesn't exist, so the program can't be run at all and no
    // session ever speaks.
    sensor::RemoteChip chip({(Dir() / "no-such-ssh").string()}, "k6box");
    std::string said, todo;
    QVERIFY(!chip.AwaitStart(said, todo));
    QVERIFY2(QString::fromStdString(todo).contains("openssh-client"), todo.c_str());
  }
};

QTEST_GUILESS_MAIN(TestRemote)
#include "test_remote.moc"
