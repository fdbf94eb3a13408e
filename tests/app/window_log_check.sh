#!/bin/sh
# A windowed run writes the game's log lines to the data folder's log file, as a headless run does.
# usage: window_log_check.sh TIGHTSPOT WORKDIR
set -u
exe=$1 dir=$2
rm -rf "$dir" && mkdir -p "$dir" || exit 1
printf '0.1 click PlayButton\n' >"$dir/click.txt"
xvfb-run -a -s "-screen 0 640x480x24" "$exe" --scene Sandbox --frames 20 --window 640x480 \
    --input "$dir/click.txt" --data-dir "$dir/data" || exit 1
log=$dir/data/tightspot.log
if grep -q "No display available" "$log"; then
    echo "the run fell back to headless; no window was tested" >&2
    exit 1
fi
grep -qx "Sandbox started" "$log" && grep -qx "Button pressed" "$log" || {
    echo "the game's lines are missing from $log:" >&2
    cat "$log" >&2
    exit 1
}
