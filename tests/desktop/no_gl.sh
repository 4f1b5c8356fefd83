#!/usr/bin/env bash
# Hevik never draws with OpenGL, so it loads none: on an X server with GLX
# (Xvfb, where Qt 5's GLX integration would bring in Mesa's software
# renderer and LLVM) no GL implementation is mapped, and no GL library is
# loaded beyond the vendor-neutral dispatch libraries that Qt's Gui library
# itself links (these the dynamic linker maps at start, before any code runs).
# The choice is the program's own: a program it starts (the help opener)
# does not inherit it, and a user's own setting is passed on as it was.
source "$(dirname "$0")/lib.sh"
start_x

mkdir -p "$work/bin" "$work/rec"
cat >"$work/bin/xdg-open" <<SH
#!/bin/sh
env >"$work/rec/xdg-open.env"
exit 0
SH
chmod +x "$work/bin/xdg-open"

# Starts Hevik with the given environment changes (env's arguments), its
# pid in g, with the recording help opener first in PATH.
start_hevik() {
  rm -f "$work/rec/xdg-open.env"
  env "$@" PATH="$work/bin:$PATH" "$HEVIK" --simulate --quit-after=30 >"$work/gui.out" 2>"$work/gui.err" &
  g=$!
  pids+=($g)
}
# F1 on WINDOW, then up to 5 s for the help opener to record its environment.
press_help() {
  xdotool windowactivate --sync "$1" 2>/dev/null; xdotool key --window "$1" F1 2>/dev/null
  for _ in $(seq 50); do [ -s "$work/rec/xdg-open.env" ] && return 0; sleep 0.1; done
  return 1
}

start_hevik -u QT_XCB_GL_INTEGRATION -u QT_NO_GLIB
w=$(window_of "$g") || { echo "no window"; cat "$work/gui.err"; exit 1; }

# Every shared object the process has mapped, and those the dynamic linker
# loads for the executable at start, by their real paths.
mapped=$(awk '$6 ~ /\.so/ {print $6}' "/proc/$g/maps" | xargs -r readlink -f | sort -u)
# The latter: the closure of DT_NEEDED from the executable over the mapped
# objects (ldd would run the loader, which an emulated i386 run cannot).
needed() { readelf -d "$1" 2>/dev/null | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
declare -A path_of
for f in $mapped; do path_of[$(readelf -d "$f" 2>/dev/null | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')]=$f; done
declare -A seen
queue=($(needed "$HEVIK"))
while ((${#queue[@]})); do
  so=${queue[0]}; queue=("${queue[@]:1}")
  [ -n "${seen[$so]:-}" ] && continue
  seen[$so]=1
  [ -n "${path_of[$so]:-}" ] && queue+=($(needed "${path_of[$so]}"))
done
linked=$(for so in "${!seen[@]}"; do [ -n "${path_of[$so]:-}" ] && echo "${path_of[$so]}"; done | sort -u)
check "the executable's libraries are known ($(wc -l <<<"$linked") of them)" [ -n "$linked" ]
gl_pattern='/lib(GL|EGL|GLX|OpenGL|GLdispatch|GLESv[0-9]|glapi|gbm|LLVM|gallium|drm)([-_][^/]*)?\.so|/dri/|mesa|swrast'
implementation_pattern='mesa|/dri/|swrast|LLVM|gallium|glapi'
loaded=$(comm -23 <(grep -iE "$gl_pattern" <<<"$mapped") <(echo "$linked") | tr '\n' ' ')
check "no GL library is loaded after start${loaded:+: $loaded}" [ -z "$loaded" ]
implementations=$(grep -iE "$implementation_pattern" <<<"$mapped" | tr '\n' ' ')
check "no GL implementation is mapped${implementations:+: $implementations}" [ -z "$implementations" ]
echo "# GL dispatch libraries linked by Qt: $(grep -iE "$gl_pattern" <<<"$mapped" | xargs -r -n1 basename | tr '\n' ' ')"

check "F1 ran the help opener" press_help "$w"
check "which does not inherit the program's choice of GL integration" \
  bash -c "! grep -q '^QT_XCB_GL_INTEGRATION=' '$work/rec/xdg-open.env'"
check "nor its choice of event loop" bash -c "! grep -q '^QT_NO_GLIB=' '$work/rec/xdg-open.env'"
kill "$g"; wait "$g" 2>/dev/null

# A user's own setting stays as it is, for the programs Hevik starts too.
start_hevik QT_XCB_GL_INTEGRATION=none QT_NO_GLIB=1
w=$(window_of "$g") || { echo "no window with the user's settings"; cat "$work/gui.err"; exit 1; }
check "with the user's own settings F1 ran the help opener" press_help "$w"
check "which inherits the user's GL integration" grep -qx 'QT_XCB_GL_INTEGRATION=none' "$work/rec/xdg-open.env"
check "and the user's event loop" grep -qx 'QT_NO_GLIB=1' "$work/rec/xdg-open.env"
kill "$g"; wait "$g" 2>/dev/null
finish
