// The stages at which giving up privileges, or setting up the port helper,
// can stop, and the one wording of each: the port helper sends the stage in
// its hello, the program words it for the user.
//
// Provides: Stage, its character codes (they travel in the helper's hello),
// and StageText. No allocation, no Qt: the port helper includes it.
#pragma once

namespace privilege {

enum Stage : char {
  kStageNone = '-',
  kStageDriverModule = 'm',  // the kernel's sis5595 module is loaded (errno 0), or sysfs cannot tell
  kStageDriverDevice = 'h',  // a hwmon device is named sis5595 (errno 0), or a name cannot be read
  kStageChipLock = 'l',      // the chip's lock file could not be opened or locked (its errno)
  kStageChipHeld = 'k',      // another port helper holds the chip (the error field is its pid, 0 if unknown)
  kStagePorts = 'p',         // ioperm for 0x295-0x296 (ENOSYS: not an x86 build)
  kStageBounding = 'b',      // dropping the capability bounding set
  kStageAmbient = 'a',       // clearing the ambient capabilities
  kStageIdentity = 'u',      // giving up a set-user-id or set-group-id identity
  kStageCapabilities = 'c',  // emptying the effective, permitted and inheritable sets
  kStageNoNewPrivs = 'n',    // PR_SET_NO_NEW_PRIVS
  kStageDumpable = 'd',      // PR_SET_DUMPABLE 0
  kStageSeccomp = 's',       // seccomp strict mode
};

// What the process was doing at a stage: "dropping its capability bounding set".
inline const char* StageText(char stage) {
  switch (stage) {
    case kStageDriverModule: return "looking for the kernel's sis5595 module";
    case kStageDriverDevice: return "looking for a hwmon device named sis5595";
    case kStageChipLock: return "taking its lock on the chip";
    case kStageChipHeld: return "finding another port helper on the chip";
    case kStagePorts: return "asking for I/O ports 0x295-0x296";
    case kStageIdentity: return "giving up its set-user-id or set-group-id identity";
    case kStageBounding: return "dropping its capability bounding set";
    case kStageAmbient: return "clearing its ambient capabilities";
    case kStageCapabilities: return "giving up its capabilities";
    case kStageNoNewPrivs: return "setting no_new_privs";
    case kStageDumpable: return "making itself non-dumpable";
    case kStageSeccomp: return "entering seccomp strict mode";
    default: return "setting itself up";
  }
}

}  // namespace privilege
