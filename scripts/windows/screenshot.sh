#!/usr/bin/env bash
# Takes the picture of the Windows build in docs/window-windows.png: starts
# build-windows/src/app/mixlore.exe under wine on a virtual X server, in a
# Windows profile of its own whose DJ software has a logs folder but no
# history, answers the missing-folder message, chooses samples/history with
# "Change Folder..." in Windows' folder dialog, waits for the load, lets the
# DJ software's log announce a track (the live import searches for it) and
# captures the window.
#
# Needs a Windows build (scripts/windows/build.sh), wine, Xvfb, xdotool,
# xlogo and imagemagick.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/virtual-display.sh

exe="build-windows/src/app/mixlore.exe"
out="docs/window-windows.png"
[ -f "$exe" ] || { echo "screenshot: $exe is missing (scripts/windows/build.sh)" >&2; exit 1; }

deps="$(bash scripts/windows/build-deps.sh)"
work="$(mktemp -d)"
# Wine links the profile's Music and Documents folders to HOME's.
mkdir -p "$work/home/Music"
export HOME="$work/home" WINEPREFIX="$work/wine" WINEDEBUG=-all WINEPATH="$deps/bin"
xvfb_pid=""
cleanup() {
  wineserver -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_virtual_display "$work/xvfb.log"
has_window() { [ -n "$(window_named "$1")" ]; }
no_window() { ! has_window "$1"; }
# Keys go to the X window with the input focus: give it to the window first.
# Wine takes a window as active again only when the focus comes from another
# window (after a modal dialog it stays inactive however often it is
# clicked), so the focus visits a window of our own on the way.
keys_to() {
  local window
  window="$(window_named "$1")"
  xdotool windowfocus --sync "$other" && sleep 0.2
  xdotool windowfocus --sync "$window" && sleep 0.2
  shift
  "$@"
}
fail() { echo "screenshot: $*" >&2; cat "$work/mixlore.log" >&2; exit 1; }

wait_for 100 xdotool getmouselocation || fail "Xvfb did not start"
xlogo -geometry 50x50+1200+950 -title focus-stop &
wait_for 50 has_window focus-stop || fail "no X client starts"
other="$(window_named focus-stop)"
wineboot --init >/dev/null 2>&1
logs="$(readlink -f "$WINEPREFIX/drive_c/users/$(id -un)/Music")/_Serato_/Logs"
mkdir -p "$logs"
echo "Session started" >"$logs/session.log"
wine "$exe" >"$work/mixlore.log" 2>&1 &

wait_for 300 has_window "Mixlore v1.0" || fail "no main window"
if wait_for 100 has_window "Loading Error"; then
  keys_to "Loading Error" xdotool key Return
  wait_for 50 no_window "Loading Error" || fail "the error message stayed"
fi
wait_for 100 no_window "Processing..." || fail "the first load did not end"
sleep 0.5
# Wine may give a window a new X window (after a dialog, say): look it up
# each time, and capture it from the screen.
main_geometry() { eval "$(xdotool getwindowgeometry --shell "$(window_named "Mixlore v1.0")")"; }
capture() {  # capture FILE: the main window as it is on the screen
  main_geometry
  timeout 20 import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
}

# "Change Folder..." is the first button of the top row, below the menu bar
# (the window is 450 pixels high without it). Wine may take a moment before
# the window takes clicks again after a message: click until the dialog opens.
main_geometry
top=$((HEIGHT - 450))
chooser="Select the folder with .txt history files"
for _ in 1 2 3 4 5; do
  xdotool mousemove $((X + 60)) $((Y + top + 22)) click 1
  if wait_for 30 has_window "$chooser"; then break; fi
done
has_window "$chooser" || fail "no folder dialog"
sleep 0.5
# The dialog's name field (bottom row, right of its label) takes a path;
# Return chooses that folder.
eval "$(xdotool getwindowgeometry --shell "$(window_named "$chooser")")"
keys_to "$chooser" xdotool mousemove $((X + WIDTH * 2 / 3)) $((Y + HEIGHT - 45)) click 1
sleep 0.3
xdotool type --delay 20 "Z:$(pwd | tr / '\\')\\samples\\history"
xdotool key Return
wait_for 100 no_window "$chooser" || fail "the folder dialog stayed"
# The load shows its progress window a moment later, and closes it at its end.
wait_for 100 has_window "Processing..." || fail "the load did not start"
wait_for 1200 no_window "Processing..." || fail "the load did not finish"
sleep 1

# The DJ loads a track: its line in the log puts its keywords into the search
# box, and the search shows what followed it.
sleep 1
capture "$work/before.png"
track='C:\Music\Emotion Love Deeper.mp3'
echo "Deck 1: $track was requested" >>"$logs/session.log"
# The search box: the right end of the top row.
box_area="150x20+$((WIDTH - 170))+$((top + 12))"
for _ in $(seq 50); do
  sleep 0.2
  capture "$work/window.png"
  changed="$(compare -metric AE <(convert "$work/before.png" -crop "$box_area" png:-) \
                                <(convert "$work/window.png" -crop "$box_area" png:-) null: 2>&1 || true)"
  [ "${changed%% *}" = "0" ] || break
done
[ "${changed%% *}" != "0" ] || fail "the live import found nothing"
sleep 0.5
xdotool mousemove 1270 1010
capture "$work/window.png"
mkdir -p docs
convert "$work/window.png" -strip -colors 128 "PNG8:$out"
echo "screenshot: wrote $out ($(identify -format '%wx%h' "$out"))"
