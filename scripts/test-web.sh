#!/usr/bin/env bash
# The web terminal in a real browser: starts the built kelvsrv (build/linux,
# or $KELV_BUILD) with the demo game in a throw-away folder, with the web port
# on, and runs tests/web/browser_test.py in headless Chromium against it.
# Output (log, screenshots) goes to build/test-logs/web (or $1).
# Needs chromium, chromium-driver and python3-selenium (install-deps.sh all).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${KELV_BUILD:-$root/build/linux}
out=${1:-$root/build/test-logs/web}
mkdir -p "$out"

for f in "$build/kelvsrv" "$build/kelv" /usr/bin/chromium /usr/bin/chromedriver; do
  [ -x "$f" ] || { echo "test-web: $f is missing" >&2; exit 1; }
done

free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}
dir=$(mktemp -d /tmp/kelv-web-XXXXXX)
telnet_port=$(free_port)
web_port=$(free_port)
mkdir -p "$dir/text" "$dir/template" "$dir/games/A"
cp scripts/demo-text/* "$dir/text/"
# Code page 437 art as the welcome screen: the page must show it as Unicode.
printf '\x1b[2J\x1b[H\r\n  \xc9\xcd\xcd\xbb CP437 \xb0\xb1\xb2\xdb\r\n' >"$dir/text/welcome.ans"
printf '%s\r\n' \
  '[Server]' \
  'Name=KELV Web Test' \
  "TelnetPort=$telnet_port" \
  'RLoginEnabled=0' \
  "WebPort=$web_port" \
  'AdminPort=0' \
  'IdleMinutes=5' \
  "GameExe=$build/kelv" \
  "ConfigExe=$build/kelvcfg" \
  '' \
  '[Game A]' \
  'Name=Kelvmoor' \
  'Dir=games/A' >"$dir/kelvsrv.ini"

"$build/kelvsrv" -d "$dir" </dev/null >"$out/kelvsrv.out" 2>&1 &
pid=$!
cleanup() {
  if kill -0 "$pid" 2>/dev/null; then
    timeout 30 "$build/kelvsrv" -stop -d "$dir" >/dev/null 2>&1 || kill "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
  cp "$dir/kelvsrv.log" "$out/" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
for _ in $(seq 100); do
  grep -q "listening for web on port $web_port" "$dir/kelvsrv.log" 2>/dev/null && break
  sleep 0.1
done
if ! grep -q "listening for web on port $web_port" "$dir/kelvsrv.log" 2>/dev/null; then
  echo "test-web: the server did not open the web port" >&2
  cat "$out/kelvsrv.out" >&2
  exit 1
fi
timeout 180 /usr/bin/python3 tests/web/browser_test.py "http://127.0.0.1:$web_port/" "$out" \
  timeout 30 "$build/kelvsrv" -stop -d "$dir"
