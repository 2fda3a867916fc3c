#!/bin/sh
# Runs a command inside a session bus of its own with an unlocked keyring daemon (the Secret
# Service), HOME and the XDG folders in a fresh temporary folder. The daemon is ended by its
# pid, the bus by dbus-run-session when the command ends. Usage: con_llavero.sh COMMAND...
set -eu
if [ "${1:-}" != "--dentro" ]; then
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/quill-llavero-XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/home" "$tmp/datos" "$tmp/run"
  chmod 700 "$tmp/run"
  HOME="$tmp/home" XDG_DATA_HOME="$tmp/datos" XDG_RUNTIME_DIR="$tmp/run" XDG_CONFIG_HOME="$tmp/home/.config" \
    QUILL_LLAVERO_TMP="$tmp" dbus-run-session -- "$0" --dentro "$@"
  exit $?
fi
shift
printf %s prueba | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
demonio=$!
trap 'kill "$demonio" 2>/dev/null; wait "$demonio" 2>/dev/null || true' EXIT
# Wait until the daemon owns the Secret Service name (bounded: 600 × 50 ms).
n=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; do
  n=$((n + 1))
  if [ "$n" -gt 600 ] || ! kill -0 "$demonio" 2>/dev/null; then echo "el llavero no arrancó" >&2; exit 1; fi
  sleep 0.05
done
"$@"
