#!/usr/bin/env bash
# Hevik never draws with OpenGL, so it loads no OpenGL implementation: on an
# X server with GLX (Xvfb, where Qt's GLX integration would bring in Mesa's
# GLX library, its software renderer and LLVM) none is mapped into the
# running program. The vendor-neutral dispatch libraries (libGL, libGLX,
# libOpenGL, libEGL, libGLdispatch) that Qt's Gui library links may be
# there: they hold no renderer and load one only when a context is made.
# A user who asks for GLX gets it, which also shows that the check below
# sees an implementation when one is loaded.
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
# pid in g, with the recording help opener first in PATH. The test ends the
# run itself; --quit-after only keeps a lost run from staying.
start_hevik() {
  rm -f "$work/rec/xdg-open.env"
  env "$@" PATH="$work/bin:$PATH" "$HEVIK" --simulate --quit-after=600 >"$work/gui.out" 2>"$work/gui.err" &
  g=$!
  pids+=($g)
}
stop_hevik() { kill "$g"; wait "$g" 2>/dev/null; }

# The shared objects a process has mapped, by their real paths. Read from
# /proc, so it holds for a native run of any architecture and for one under
# qemu-user alike (the guest's libraries are mapped files of the process).
mapped_objects() { awk '$6 ~ /\.so/ {print $6}' "/proc/$1/maps" | xargs -r readlink -f | sort -u; }
# Of those, the parts of an OpenGL implementation: a vendor's GLX or EGL
# library (libGLX_mesa, libEGL_mesa, libGLX_nvidia...), Mesa's DRI drivers
# and its gallium, glapi and gbm libraries, LLVM (Mesa's software renderer
# compiles with it), swrast.
gl_implementation='/lib(GLX|EGL)_[^/]*\.so|_dri\.so|/dri/|/libgallium[^/]*\.so|/libglapi\.so|/libgbm\.so|/libLLVM[^/]*\.so|swrast'
gl_dispatch='/lib(GL|GLX|EGL|OpenGL|GLdispatch|GLESv[0-9])\.so'
names() { xargs -r -n1 basename | tr '\n' ' '; }
# Qt's GL integration plugins for xcb: loaded only when Qt is to use GL on X.
gl_integration='/xcbglintegrations/'

start_hevik -u QT_XCB_GL_INTEGRATION -u QT_NO_GLIB
w=$(window_of "$g") || { echo "no window"; cat "$work/gui.err"; exit 1; }
mapped=$(mapped_objects "$g")
check "the program's mapped libraries are read ($(wc -l <<<"$mapped"), Qt's Gui library among them)" \
  grep -qE '/libQt[56]Gui\.so' <<<"$mapped"
implementations=$(grep -E "$gl_implementation" <<<"$mapped" | names)
check "no OpenGL implementation is mapped${implementations:+: $implementations}" [ -z "$implementations" ]
integrations=$(grep -E "$gl_integration" <<<"$mapped" | names)
check "no GL integration of Qt's is loaded${integrations:+: $integrations}" [ -z "$integrations" ]
echo "# GL dispatch libraries mapped (linked by Qt's Gui library): $(grep -E "$gl_dispatch" <<<"$mapped" | names)"

check "F1 ran the help opener" press_until "$w" F1 test -s "$work/rec/xdg-open.env"
check "which does not inherit the program's choice of GL integration" \
  bash -c "! grep -q '^QT_XCB_GL_INTEGRATION=' '$work/rec/xdg-open.env'"
check "nor its choice of event loop" bash -c "! grep -q '^QT_NO_GLIB=' '$work/rec/xdg-open.env'"
stop_hevik

# A user's own setting stays as it is, for the programs Hevik starts too.
start_hevik QT_XCB_GL_INTEGRATION=none QT_NO_GLIB=1
w=$(window_of "$g") || { echo "no window with the user's settings"; cat "$work/gui.err"; exit 1; }
check "with the user's own settings F1 ran the help opener" press_until "$w" F1 test -s "$work/rec/xdg-open.env"
check "which inherits the user's GL integration" grep -qx 'QT_XCB_GL_INTEGRATION=none' "$work/rec/xdg-open.env"
check "and the user's event loop" grep -qx 'QT_NO_GLIB=1' "$work/rec/xdg-open.env"
stop_hevik

# A user who asks for Qt's GLX integration gets Mesa: the check above sees it.
start_hevik QT_XCB_GL_INTEGRATION=xcb_glx
w=$(window_of "$g") || { echo "no window with GLX asked for"; cat "$work/gui.err"; exit 1; }
implementations=$(grep -E "$gl_implementation" <<<"$(mapped_objects "$g")" | names)
check "with QT_XCB_GL_INTEGRATION=xcb_glx an OpenGL implementation is seen (${implementations:-none})" \
  [ -n "$implementations" ]
stop_hevik
finish
