#!/usr/bin/env bash
# Start-up time and peak memory of the console beside CuteCom (Debian's Qt serial terminal),
# measured in one run on one machine, on one Xvfb display with no window manager.
#
#   bench/startup_vs_cutecom.sh [RUNS]      (default 10 runs of each program)
#
# Start-up time: from starting the process to the X server mapping its main window. `xev` watches
# the root window and every map is stamped with bash's $EPOCHREALTIME as it arrives (no process is
# started per stamp, so the stamps cost microseconds, not the milliseconds of a fork on a busy
# machine); once `xdotool` has found the program's visible main window, its first map after the
# start is looked up. Peak memory: the process's VmHWM (highest resident set size) read from /proc
# one second after its window appeared, when the first paint is long done; then the program is
# ended with SIGTERM. The runs alternate between the two programs, after one discarded warm-up run
# of each. Both run in a temporary HOME; the console gets a settings file so it opens straight on
# its main window. Needs CuteCom (`scripts/install-deps.sh --bench` installs it) and builds the
# console when needed. Prints the machine, the versions and a Markdown table of medians and spread.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
runs=${1:-10}
export LC_ALL=C # a decimal point in $EPOCHREALTIME

for tool in cutecom Xvfb xdotool xev stdbuf; do
    command -v "$tool" >/dev/null || { echo "$tool missing: run scripts/install-deps.sh --bench" >&2; exit 1; }
done

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target czasomir czas_writesettings >/dev/null
console=$PWD/build/bin/czasomir

work=$(mktemp -d)
xvfb_pid=
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_RUNTIME_DIR=$work/home/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
build/bin/czas_writesettings "$XDG_CONFIG_HOME/czasomir/z.cf"
unset QT_QPA_PLATFORM

# Xvfb picks a free display and writes its number to fd 3 once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")

# Every map of a top-level window, as "<seconds since the epoch> <window id in decimal>".
stdbuf -oL xev -root -event substructure 2>/dev/null | while IFS= read -r line; do
    case $line in
    MapNotify*) stamp=$EPOCHREALTIME ;;
    *" window 0x"*)
        if [ -n "${stamp:-}" ]; then
            id=${line#* window }
            printf '%s %d\n' "$stamp" "${id%%,*}"
            stamp=
        fi
        ;;
    esac
done >"$work/maps" &
sleep 0.5

# run_once TITLE_REGEX COMMAND...: prints "<ms to window> <peak RSS in KiB>".
run_once() {
    local title=$1
    shift
    local start window="" tries=0
    start=$EPOCHREALTIME
    "$@" >>"$work/programs.log" 2>&1 &
    program_pid=$!
    until window=$(xdotool search --onlyvisible --pid "$program_pid" --name "$title" 2>/dev/null); do
        tries=$((tries + 1))
        if ! kill -0 "$program_pid" 2>/dev/null || [ "$tries" -gt 150 ]; then
            echo "no window '$title' from $*" >&2
            cat "$work/programs.log" >&2
            exit 1
        fi
        sleep 0.2 # seldom, so the watching takes little from the program being timed
    done
    sleep 1
    if ! kill -0 "$program_pid" 2>/dev/null; then
        echo "$* ended by itself after showing its window" >&2
        cat "$work/programs.log" >&2
        exit 1
    fi
    local peak mapped
    peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$program_pid/status")
    kill -TERM "$program_pid"
    wait "$program_pid" 2>/dev/null || true
    program_pid=
    mapped=$(awk -v t="$start" -v w="${window%%$'\n'*}" '$1 >= t && $2 == w { print $1; exit }' "$work/maps")
    [ -n "$mapped" ] || { echo "no map of window $window seen" >&2; exit 1; }
    awk -v s="$start" -v m="$mapped" -v k="$peak" 'BEGIN { printf "%.1f %d\n", (m - s) * 1000, k }'
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
console_title='^Czasomir v2\.7$'
cutecom_title='^CuteCom'
run_once "$console_title" "$console" >/dev/null
run_once "$cutecom_title" cutecom >/dev/null
: >"$work/czasomir.txt"
: >"$work/cutecom.txt"
for i in $(seq "$runs"); do
    run_once "$console_title" "$console" >>"$work/czasomir.txt"
    run_once "$cutecom_title" cutecom >>"$work/cutecom.txt"
    echo "run $i of $runs done" >&2
done

# median, minimum and maximum of column COLUMN of FILE
stats() {
    sort -g -k"$2","$2" "$1" | awk -v c="$2" '{ v[NR] = $c }
        END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "%s %s %s\n", m, v[1], v[NR] }'
}
row() {
    local name=$1 file=$2 t_med t_min t_max r_med r_min r_max
    read -r t_med t_min t_max <<<"$(stats "$file" 1)"
    read -r r_med r_min r_max <<<"$(stats "$file" 2)"
    printf '| %s | %.0f | %.0f – %.0f | %.1f | %.1f – %.1f |\n' "$name" "$t_med" "$t_min" "$t_max" \
        "$(awk -v k="$r_med" 'BEGIN { print k / 1024 }')" "$(awk -v k="$r_min" 'BEGIN { print k / 1024 }')" \
        "$(awk -v k="$r_max" 'BEGIN { print k / 1024 }')"
}
version() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo unknown; }

echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "- Machine: $(nproc) CPUs, $(lscpu | sed -n 's/^Model name: *//p' | head -n1), $(awk '/^MemTotal:/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) memory; $(. /etc/os-release && echo "$PRETTY_NAME"), kernel $(uname -r)"
echo "- Czasomir $(sed -n 's/^project(Czasomir VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt) (RelWithDebInfo, commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown)) on Qt $(version libqt6core6)"
echo "- CuteCom $(version cutecom) on Qt $(version libqt5core5a)"
echo "- Load average (1, 5, 15 min) before the runs: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "- Display: Xvfb 1280x1024x24, no window manager; $runs runs of each, alternating, after one warm-up run each"
echo
echo "| Program | Start-up to window, median (ms) | min – max (ms) | Peak RSS, median (MiB) | min – max (MiB) |"
echo "|---|---:|---:|---:|---:|"
row "Czasomir (console)" "$work/czasomir.txt"
row "CuteCom" "$work/cutecom.txt"
echo
echo "Each run, start-up ms / peak RSS KiB:"
echo
echo "- Czasomir: $(awk '{ printf "%s%s / %s", (NR > 1 ? ", " : ""), $1, $2 }' "$work/czasomir.txt")"
echo "- CuteCom: $(awk '{ printf "%s%s / %s", (NR > 1 ? ", " : ""), $1, $2 }' "$work/cutecom.txt")"
