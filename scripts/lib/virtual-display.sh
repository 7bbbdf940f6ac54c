# A virtual X display for the scripts that drive the real window, and waiting
# for what appears on it. Source it from a bash script.

# start_virtual_display LOG: starts Xvfb on the first free display number from
# 99 up, its output in LOG; exports DISPLAY and sets xvfb_pid (the caller
# kills it).
start_virtual_display() {
  local display=99
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
  done
  Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$1" 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$display"
}

# wait_for TENTHS COMMAND...: waits up to TENTHS tenths of a second for the
# command to succeed.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

# window_named TITLE: the first visible window of exactly that title.
window_named() { xdotool search --onlyvisible --name "^$1\$" | head -n 1; }
