#!/bin/sh
# Runs a command on a private session bus with a fresh, unlocked GNOME keyring in a throw-away
# home folder, so that the Secret Service tests never reach a desktop's own keyring.
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
# No prompt of the test keyring may reach a real screen.
unset DISPLAY WAYLAND_DISPLAY
export HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
dbus-run-session -- sh -c '
  printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  # The daemon takes its name on the bus after it has gone to the background; a test that
  # came first would have the bus start a second one.
  tries=0
  until gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; do
    tries=$((tries + 1))
    [ "$tries" -lt 300 ] || { echo "the keyring did not come up" >&2; exit 1; }
    sleep 0.1
  done
  KV_SECRET_SERVICE_TEST=1 "$@"' sh "$@"
