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

# A local update server offering a newer price list, so that the data-version check in the
# window's header ("数据版本检测") finds an update to download.
mkdir -p "$demo/server"
"$root/build/tools/pricedb/quorvel-pricedb" demo "$demo/server/price.mdb" --products 2100 --seed 2 --date 2027-01-15
# The maker signs the newer list with a key of its own (a new one each run; the private key stays
# outside the served folder). The demo's settings hold the public key, so the update below takes
# the list only because its signature verifies.
rm -f "$demo/maker-key.pem"
public_key=$("$root/build/tools/pricedb/quorvel-pricedb" keygen "$demo/maker-key.pem")
"$root/build/tools/pricedb/quorvel-pricedb" sign "$demo/maker-key.pem" "$demo/server/price.mdb"
coproc SERVER { exec "$root/build/tools/update-server/quorvel-update-server" --root "$demo/server" --port 0; }
server_pid=$SERVER_PID
trap 'kill "$server_pid" 2>/dev/null || true' EXIT
read -r port <&"${SERVER[0]}"
server="http://127.0.0.1:$port/"
echo "Update server: $server (offers $demo/server/price.mdb, signed: price.mdb.sig)"
echo "Maker's public key (UpdatePublicKey): $public_key"
# The window takes the server address from its settings; keep the demo's settings in the demo
# folder rather than in the user's own.
export XDG_CONFIG_HOME="$demo/config"
mkdir -p "$XDG_CONFIG_HOME/Norwenda"
printf '[General]\nServerBase=%s\nUpdatePublicKey=%s\n' "$server" "$public_key" > "$XDG_CONFIG_HOME/Norwenda/Quorvel.conf"
"$root/build/cli/quorvel-cli" check-update || true

# The window reads price.mdb from the current directory, which is the demo folder here.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): the Quorvel window cannot be shown here."
  echo "Drawing it off screen instead (any size from 820x600 up):"
  echo "  (cd demo && ../build/app/quorvel --screenshot quorvel-window.png --size 1920x1040)"
  "$root/build/app/quorvel" --screenshot "$demo/quorvel-window.png" --size 1920x1040
  echo "Open $demo/quorvel-window.png to see the window."
  echo "The update from the command line instead:"
  "$root/build/cli/quorvel-cli" update
  exit 0
fi
"$root/build/app/quorvel"
