#!/bin/sh
# Runs a command on a private session bus with a fresh, unlocked GNOME keyring in a throw-away
# home folder, so that the Secret Service tests never reach a desktop's own keyring.
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
export HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
dbus-run-session -- sh -c '
  printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  KV_SECRET_SERVICE_TEST=1 "$@"' sh "$@"
