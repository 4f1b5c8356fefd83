/*
 * Turns the user's destination and ssh command into an argument vector, by string work alone.
 * DestinationProblem and DestinationHost both cut the destination down with Authority, so the
 * check and the shown name agree on where the host begins. SshArgv takes the destination as it is,
 * so DestinationProblem has to be asked first.
 */
#include "sensor/remote/RemoteCommand.h"

namespace sensor {

namespace {

constexpr const char* kUri = "ssh://";

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The user@host part: without the ssh:// scheme and its :PORT.
std::string Authority(const std::string& dest, bool& uri) {
  uri = StartsWith(dest, kUri);
  if (!uri) return dest;
  std::string rest = dest.substr(std::char_traits<char>::length(kUri));
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  const size_t at = rest.rfind('@');
  const size_t hostStart = at == std::string::npos ? 0 : at + 1;
  const size_t bracket = rest.find(']', hostStart);
  const size_t colon = rest.find(':', bracket == std::string::npos ? hostStart : bracket);
  return colon == std::string::npos ? rest : rest.substr(0, colon);
}

}  // namespace

std::string DestinationProblem(const std::string& dest) {
  if (dest.empty()) return "--remote needs a destination: [USER@]HOST or ssh://[USER@]HOST[:PORT]";
  // Compared as unsigned: where char is signed, the bytes of UTF-8 text are negative and would
  // count as below 0x20.
  for (const char ch : dest)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
      return "the --remote destination holds a control character";
  if (dest[0] == '-') return "the --remote destination begins with '-', which ssh would take for an option: " + dest;
  bool uri = false;
  const std::string authority = Authority(dest, uri);
  const size_t at = authority.rfind('@');
  const std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
  if (host.empty() || host == "[]") return "the --remote destination names no host: " + dest;
  if (host[0] == '-' || (at != std::string::npos && authority[0] == '-'))
    return "the --remote destination's user or host begins with '-': " + dest;
  return {};
}

std::string DestinationHost(const std::string& dest) {
  bool uri = false;
  std::string host = Authority(dest, uri);
  if (const size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  if (uri && host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return host;
}

std::vector<std::string> SplitCommand(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  for (const char ch : command) {
    if (ch == ' ' || ch == '\t') {
      // Runs of blanks add no empty words. Quotes do not group: "a b" in quotes still becomes two
      // words.
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += ch;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::vector<std::string> SshArgv(const std::vector<std::string>& sshCommand, const std::string& dest) {
  // The user's own options come first, and ssh keeps the first value it gets for an option, so
  // theirs win over those added here.
  std::vector<std::string> argv = sshCommand.empty() ? std::vector<std::string>{"ssh"} : sshCommand;
  for (const char* option : {"-T", "-o", "BatchMode=yes", "-o", "ServerAliveInterval=5", "-o", "ServerAliveCountMax=3"})
    argv.emplace_back(option);
  // The remote command is parsed by the login shell there, whatever it is:
  // it names /bin/sh, which then reads the reader's script from the session.
  for (const char* word : {"--", dest.c_str(), "exec /bin/sh -s"}) argv.emplace_back(word);
  return argv;
}

}  // namespace sensor
