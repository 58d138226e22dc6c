#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds Quorvel, makes a demo price database and starts on it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ "${QUORVEL_SKIP_DEPS:-0}" != 1 ]; then
  bash scripts/install-deps.sh
fi
cmake -S . -B build -G Ninja
cmake --build build

demo="$root/demo"
mkdir -p "$demo"
"$root/build/tools/pricedb/quorvel-pricedb" demo "$demo/price.mdb" --products 2000 --seed 1 --date 2026-12-01
cd "$demo"
echo "Demo database: $demo/price.mdb"
if [ -x "$root/build/cli/quorvel-cli" ]; then
  "$root/build/cli/quorvel-cli" info
fi

# The window reads price.mdb from the current directory, which is the demo folder here.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): the Quorvel window cannot be shown here."
  echo "Drawing it off screen instead (any size from 820x600 up):"
  echo "  (cd demo && ../build/app/quorvel --screenshot quorvel-window.png --size 1920x1040)"
  "$root/build/app/quorvel" --screenshot "$demo/quorvel-window.png" --size 1920x1040
  echo "Open $demo/quorvel-window.png to see the window."
  exit 0
fi
exec "$root/build/app/quorvel"
