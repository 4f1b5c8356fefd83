// The watching options, in two steps: the limits file is read before any
// window (a file that cannot be used ends the start with a message), and the
// log is opened and watching begins only once this start knows it is the
// running instance, so that a second start writes nothing. With the log on
// standard output, children get /dev/null as theirs.
#pragma once

#include <string>

#include "app/CommandLine.h"
#include "app/Startup.h"

// Reads --limits and keeps --log and --on-alarm for StartWatching; false,
// with a message on stderr, when the limits cannot be used.
bool ReadWatchOptions(const CommandLine& cl, StartupState& state);
// Whether any watching option was given.
bool WatchingRequested(const StartupState& state);
// What a second start that only raised the first says of the watching and
// figure options it was given ("--stats was not applied"), empty when none.
std::string OptionsNotApplied(const StartupState& state);
// Opens the log and makes the watcher; false, with a message on stderr, when
// the log cannot be opened.
bool StartWatching(StartupState& state);
