#!/usr/bin/env bash
# Builds the web version (scripts/web.sh) and plays it in headless Chromium: the autopilot drives
# level 1 to the results dialogue, and the log, the browser's saves and two screenshots (landscape,
# portrait, in build/web-test/) are checked. Too slow for the test command; run it on its own.
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
for p in chromium chromium-driver; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
bash scripts/web.sh
exec python3 tests/web/browser_test.py --web-dir build/web --out build/web-test "$@"
