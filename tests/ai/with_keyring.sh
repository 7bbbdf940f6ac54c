#!/usr/bin/env bash
# Runs a command under a session bus and an unlocked keyring of its own:
#
#   tests/ai/with_keyring.sh COMMAND [ARG...]
#
# HOME, the XDG folders, the bus and the keyring all live in a fresh
# temporary folder, so the user's own keyring is never touched; the keyring
# daemon is stopped and the folder removed at the end. The command sees
# MIXLORE_PRIVATE_KEYRING set to that HOME (the key-store tests use only a
# keyring so marked). DISPLAY is passed on, so the command may be a window
# test or xvfb-run.
#
# Exits with the command's exit status, or 125 when the keyring could not be
# started. Needs dbus-run-session (dbus) and gnome-keyring-daemon
# (gnome-keyring).
set -euo pipefail

# Inside the private session: starts the keyring daemon, runs the command,
# stops the daemon.
run_in_session() {
  # The daemon creates the login keyring with the password "pass" (no line
  # feed), unlocks it and forks into the background.
  local lines
  if ! lines="$(printf pass | timeout 10 gnome-keyring-daemon --unlock --components=secrets)"; then
    echo "with_keyring: gnome-keyring-daemon did not start" >&2
    return 125
  fi
  eval "$lines"

  # It claims its bus name a moment after the fork; its process is the
  # name's owner.
  local pid="" tries
  for tries in $(seq 100); do
    pid="$(timeout 5 dbus-send --session --print-reply --dest=org.freedesktop.DBus \
      /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID \
      string:org.freedesktop.secrets 2>/dev/null | sed -n 's/^ *uint32 //p')" || true
    [ -n "$pid" ] && break
    sleep 0.05
  done
  if [ -z "$pid" ]; then
    echo "with_keyring: the keyring did not appear on the session bus" >&2
    return 125
  fi

  local status=0
  "$@" || status=$?

  kill "$pid" 2>/dev/null || true
  for tries in $(seq 40); do
    running "$pid" || break
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null || true
  return "$status"
}

# Whether process $1 still runs (an exited one that nobody has reaped yet
# does not).
running() {
  local state
  state="$(sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "/proc/$1/status" 2>/dev/null)" || return 1
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

if [ "${1-}" = "--in-session" ]; then
  shift
  status=0
  run_in_session "$@" || status=$?
  exit "$status"
fi

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARG...]" >&2
  exit 2
fi

root="$(mktemp -d "${TMPDIR:-/tmp}/mixlore-keyring.XXXXXX")"
trap 'rm -rf "$root"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir -m 700 "$root/home" "$root/runtime"
export HOME="$root/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache" XDG_RUNTIME_DIR="$root/runtime"
export MIXLORE_PRIVATE_KEYRING="$HOME"
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL

status=0
dbus-run-session -- bash "${BASH_SOURCE[0]}" --in-session "$@" || status=$?
exit "$status"
