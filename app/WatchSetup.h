// The watching options, set up before any window: the limits file read and
// the log opened (after every privilege is given up), or a message on stderr
// and false when either cannot be. With the log on standard output, children
// get /dev/null as theirs.
#pragma once

#include "app/CommandLine.h"
#include "app/Startup.h"

bool OpenWatch(const CommandLine& cl, StartupState& state);
