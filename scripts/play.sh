#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it. Without a display it plays a level headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
exe=build/release/src/app/tightspot
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$exe" "$@"
fi
echo "No display found: the autopilot plays the first city level headless."
exec "$exe" --headless --scene "Game Play City" --autopilot --seconds 40 "$@"
