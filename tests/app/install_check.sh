#!/bin/sh
# An install under a fresh prefix runs from another folder, with no TIGHTSPOT_DATA, and wins level 1.
# usage: install_check.sh BUILD_DIR WORKDIR
set -u
build=$1 dir=$2
rm -rf "$dir" && mkdir -p "$dir/elsewhere" || exit 1
cmake --install "$build" --prefix "$dir/prefix" >"$dir/install.log" 2>&1 || { cat "$dir/install.log" >&2; exit 1; }
for f in bin/tightspot share/tightspot/data/scenes/Splash.json share/applications/tightspot.desktop \
         share/icons/hicolor/scalable/apps/tightspot.svg; do
  [ -e "$dir/prefix/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done
cd "$dir/elsewhere" || exit 1
unset TIGHTSPOT_DATA
# A scene only the installed data has: the game must read the prefix's data, not the source tree's.
cp "$dir/prefix/share/tightspot/data/scenes/Sandbox.json" "$dir/prefix/share/tightspot/data/scenes/Installed Only.json"
"$dir/prefix/bin/tightspot" --list-scenes | grep -qx "Installed Only" || {
  echo "the installed game does not read its own data" >&2; exit 1; }
"$dir/prefix/bin/tightspot" --headless --scene "Game Play City" --autopilot --seconds 90 \
    --data-dir "$dir/save" >"$dir/run.log" 2>&1 || { cat "$dir/run.log" >&2; exit 1; }
grep -q "Level 1 ended: Complete" "$dir/run.log" || { cat "$dir/run.log" >&2; exit 1; }
