#!/bin/sh
# On X11 the window's class must be what the desktop entry names, so that a task bar ties the
# window to its launcher.
set -eu
program=$1 entry=$2
expected=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$expected" ] || { echo "the entry names no StartupWMClass" >&2; exit 1; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/runtime" "$home/config"
chmod 700 "$home/runtime"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime"
export FERRILY_SYSFS="$home/no-usb" QT_MEDIA_BACKEND=gstreamer
unset QT_QPA_PLATFORM

# A session bus of its own where there is one to start: without it libdbus would try to launch one
# through the X display.
session=
if command -v dbus-run-session > /dev/null; then session=dbus-run-session; fi
xvfb-run -a -s '-screen 0 1280x800x24' $session sh -c '
    "$1" & pid=$!
    # The main window is the one titled Ferrily that is shown; others (menus) stay unmapped.
    id=
    for i in $(seq 1 150); do
        for candidate in $(xwininfo -root -tree | sed -n "s/^ *\(0x[0-9a-f]*\) \"Ferrily\".*/\1/p"); do
            if xwininfo -id "$candidate" | grep -q "IsViewable"; then id=$candidate; fi
        done
        [ -n "$id" ] && break
        sleep 0.2
    done
    [ -n "$id" ] || { echo "no window titled Ferrily appeared" >&2; kill $pid; exit 1; }
    xprop -id "$id" WM_CLASS > "$2/class"
    kill -TERM $pid; wait $pid || true
' sh "$program" "$home"
cat "$home/class"
# WM_CLASS(STRING) = "instance", "class"
class=$(sed -n 's/.*= "\(.*\)", "\(.*\)"/\2/p' "$home/class")
[ "$class" = "$expected" ] || { echo "window class '$class', entry says '$expected'" >&2; exit 1; }
