#!/usr/bin/env bash
# Builds Hevik and runs it on the simulated chip.
#  - With a display (DISPLAY set): opens the monitor; close it when done.
#  - Without one: runs it on a virtual display (Xvfb) for a few seconds, saves
#    a screenshot and prints the readings it showed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" --quiet
hevik=$root/build/Hevik
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

if [ -n "${DISPLAY:-}" ]; then
  exec "$hevik" --simulate "$@"
fi

seconds=${HEVIK_DEMO_SECONDS:-12}
shot=$root/build/hevik-screenshot.png
if ! command -v xvfb-run >/dev/null; then
  echo "There is no display (DISPLAY is not set) and no Xvfb to make a virtual one." >&2
  echo "Run this from a desktop session, or install Xvfb: apt-get install xvfb" >&2
  exit 1
fi
echo "No display is set, so Hevik runs for ${seconds} s on a virtual display (Xvfb) and shows you what it drew."
xvfb-run -a -s "-screen 0 1024x768x24" "$hevik" --simulate --quit-after="$seconds" --screenshot="$shot"
echo
echo "The window as it was: $shot"
echo "To watch it live, run this command again from a desktop session (with DISPLAY set)."
