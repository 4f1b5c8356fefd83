// The ssh command that reaches another machine's chip.
//
// Provides: DestinationProblem (why a --remote destination is refused:
// empty, an option in disguise, a control character), DestinationHost (the
// host it names, for the caption and the log), SplitCommand (--ssh split at
// blanks, without a shell, as rsync splits -e) and SshArgv (the argument
// vector that runs the reader there). No user text ever reaches a shell on
// either side: the destination is one argument of ssh after "--", and the
// remote command is fixed.
#pragma once

#include <string>
#include <vector>

namespace sensor {

// Why dest cannot be used ([USER@]HOST or ssh://[USER@]HOST[:PORT]); empty
// when it can.
std::string DestinationProblem(const std::string& dest);
// The HOST part of a destination: "pc" for "me@pc" and "ssh://me@pc:2222".
std::string DestinationHost(const std::string& dest);

std::vector<std::string> SplitCommand(const std::string& command);

// ssh's own options for the reader's session: no terminal, never a prompt,
// keep-alives that end a dead session within about 15 s.
std::vector<std::string> SshArgv(const std::vector<std::string>& sshCommand, const std::string& dest);

}  // namespace sensor
