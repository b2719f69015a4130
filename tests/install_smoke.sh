#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user gets: the console starts from
# there and keeps running, the simulator is there when it was built, the desktop entry is valid
# and the icon is there in every size.
# Usage: install_smoke.sh BUILD_DIR WRITESETTINGS EXPECT_SIMULATOR(0|1)
set -euo pipefail
build=$1
writesettings=$2
expect_simulator=$3

work=$(mktemp -d)
console_pid=
cleanup() {
    [ -n "$console_pid" ] && kill -KILL "$console_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The settings writer takes a path and nothing else: an option is refused, not written as a file.
for option in --help -h; do
    status=0
    (cd "$work" && "$writesettings" "$option" 2>/dev/null) || status=$?
    [ "$status" = 2 ] || fail "czas_writesettings $option: exit status $status, expected 2"
    [ ! -e "$work/$option" ] || fail "czas_writesettings $option wrote a file named $option"
done

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
    cat "$work/install.log" >&2
    fail "cmake --install failed"
}

# Where GNUInstallDirs puts things is the same for every prefix outside /usr and /opt.
bin=$prefix/bin
share=$prefix/share
[ -x "$bin/czasomir" ] || fail "console not installed at $bin/czasomir"
if [ "$expect_simulator" = 1 ]; then
    [ -x "$bin/czasomir-clocksim" ] || fail "simulator not installed at $bin/czasomir-clocksim"
fi

desktop=$share/applications/czasomir.desktop
[ -f "$desktop" ] || fail "no desktop entry at $desktop"
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
grep -qx 'Exec=czasomir' "$desktop" || fail "desktop entry does not start czasomir"
grep -qx 'Icon=czasomir' "$desktop" || fail "desktop entry names another icon"

icons=$share/icons/hicolor
grep -q '<svg' "$icons/scalable/apps/czasomir.svg" || fail "no scalable icon"
for size in 48 128 256; do
    png=$icons/${size}x${size}/apps/czasomir.png
    [ -f "$png" ] || fail "no ${size}px icon"
    got=$(identify -format '%wx%h' "$png")
    [ "$got" = "${size}x${size}" ] || fail "${size}px icon is $got"
done

# The console runs in a home of its own, with a settings file so that it opens on its main window.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_RUNTIME_DIR=$work/home/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$writesettings" "$XDG_CONFIG_HOME/czasomir/z.cf"
export QT_QPA_PLATFORM=offscreen

"$bin/czasomir" >"$work/console.log" 2>&1 &
console_pid=$!
sleep 2
if ! kill -0 "$console_pid" 2>/dev/null; then
    wait "$console_pid" && status=0 || status=$?
    console_pid=
    cat "$work/console.log" >&2
    fail "the installed console ended by itself within 2 s (exit status $status)"
fi
kill -TERM "$console_pid"
wait "$console_pid" || true
console_pid=
echo "installed into $prefix; the console started and kept running"
