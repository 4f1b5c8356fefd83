/*
 * Presents a chip on another machine, reached over ssh, as a chip source. The constructor builds
 * the ssh command line and hands it to the link. AwaitStart waits for the link's first answer and
 * turns a failed start into a problem and a remedy for the user. ReadBurst works from a snapshot
 * of the link's state, keeps the last counts it saw, and tells the stale watch whether they still
 * hold.
 */
#include "sensor/remote/RemoteChip.h"

#include "sensor/remote/RemoteCommand.h"

namespace sensor {

namespace {

bool Says(const std::string& line, const char* words) { return line.find(words) != std::string::npos; }

// "15", or "2.4" for a wait that is no whole number of seconds.
std::string SecondsText(std::chrono::milliseconds wait) {
  // Rounds to the nearest tenth of a second: 2350 ms gives 24 tenths, so "2.4", and 15000 ms gives
  // 150, so "15" with no fraction.
  const long tenths = static_cast<long>((wait.count() + 50) / 100);
  return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "");
}

}  // namespace

// Members are initialised in the order the class declares them, so m_host must stay declared
// before m_name, m_link and m_watch, which read it.
RemoteChip::RemoteChip(const std::vector<std::string>& sshCommand, const std::string& destination)
    : m_destination(destination),
      m_host(DestinationHost(destination)),
      m_name("remote:" + m_host),
      m_link(SshArgv(sshCommand, destination), m_host),
      m_watch("the sis5595 driver on " + m_host) {}

bool RemoteChip::AwaitStart(std::string& problem, std::string& remedy, std::chrono::milliseconds wait) {
  const RemoteLink::State s = m_link.AwaitFirstAnswer(wait);
  const std::string tryIt = "Check that \"ssh " + m_destination +
                            " true\" works from this machine without asking anything, then start Hevik again.";
  // Only the two answers below refuse the start. Any other answer counts as started, even one
  // without a reading, and ReadBurst then reports it through the watch.
  if (s.answered) {
    const RemoteAnswer::Kind kind = s.lastAnswer.kind;
    if (kind == RemoteAnswer::Kind::NoDriver) {
      problem = AnswerProblem(s.lastAnswer, m_host);
      remedy = "Load the chip's driver there (as root on " + m_host + ": modprobe sis5595) and start Hevik again.";
      return false;
    }
    if (kind == RemoteAnswer::Kind::NoDevice) {
      problem = AnswerProblem(s.lastAnswer, m_host);
      remedy = "If the driver was only just loaded there, start Hevik again in a moment; otherwise see the kernel's "
               "messages on " + m_host + " (dmesg) for why the driver found no chip.";
      return false;
    }
    return true;
  }
  if (!s.ended) {
    problem = "no answer from " + m_destination + " within " + SecondsText(wait) + " s";
    remedy = tryIt;
    return false;
  }
  // Ssh's own last line, when there is one, picks the remedy. Status 127 means a missing command
  // only if ssh said nothing.
  const std::string& said = s.sshLastLine;
  problem = "ssh to " + m_destination + " failed: " + (said.empty() ? s.sshEnd : "\"" + said + "\" (" + s.sshEnd + ")");
  // 127: a wrapper of --ssh whose shell found no such command, or a start
  // that could only fail after the fork.
  if (s.sshEnd.rfind("cannot start", 0) == 0 || (said.empty() && s.sshEnd == "ssh exited with status 127"))
    remedy = "Install the ssh client (as root: apt-get install openssh-client), or name yours with --ssh=COMMAND.";
  else if (Says(said, "Host key verification failed") || Says(said, "host key"))
    remedy = "Its host key is not known here: connect once with \"ssh " + m_destination +
             "\", check the key's fingerprint and accept it, then start Hevik again.";
  else if (Says(said, "Permission denied"))
    remedy = "Hevik logs in with a key and never asks for a password: give " + m_host +
             " your key once (ssh-copy-id " + m_destination + "), then start Hevik again.";
  else
    remedy = tryIt;
  return false;
}

Burst RemoteChip::ReadBurst() {
  const RemoteLink::State s = m_link.Snapshot();
  if (s.counts) m_burst = *s.counts;
  // The age means something only once counts have come, so missing counts are tested first. A link
  // problem alone does not fail counts that are still young, which lets a short break pass
  // unreported, but a last answer other than a reading fails them at once.
  const auto age = RemoteLink::Clock::now() - s.countsAt;
  if (!s.counts)
    m_watch.Fail(s.linkProblem.empty() ? AnswerProblem(s.lastAnswer, m_host) : s.linkProblem);
  else if (age > kStaleAfter)
    m_watch.Fail(!s.linkProblem.empty() ? s.linkProblem
                 : s.lastAnswer.kind != RemoteAnswer::Kind::Reading
                     ? AnswerProblem(s.lastAnswer, m_host)
                     : "no reading for " +
                           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(age).count()) + " s");
  else if (s.lastAnswer.kind != RemoteAnswer::Kind::Reading)
    m_watch.Fail(AnswerProblem(s.lastAnswer, m_host));
  else
    m_watch.Succeed();
  return m_burst;
}

}  // namespace sensor
