#!/usr/bin/env bash
# Builds kelvsrv, the demo game kelv and the set-up program kelvcfg, and runs
# the server in a demo server folder (demo/, not tracked): telnet on port
# 2323, rlogin on 5513, the web terminal on 8023, one game A played by kelv.
# Connect with
#   telnet localhost 2323      or open http://localhost:8023/ in a browser
# Ctrl+C (or `build/linux/kelvsrv -stop -d demo` from another terminal) stops it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh linux
cmake -S "$root" -B "$root/build/linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build/linux" -j2 --target kelvsrv kelv kelvcfg

demo=$root/demo
mkdir -p "$demo/text" "$demo/template" "$demo/games/A"
if [ ! -f "$demo/kelvsrv.ini" ]; then
  # Our own settings for the demo; everything not set here takes its default.
  printf '%s\r\n' \
    '; KELV Server demo settings.  Restart kelvsrv after changing this file.' \
    '' \
    '[Server]' \
    'Name=KELV Demo Server' \
    'TelnetPort=2323' \
    'RLoginPort=5513' \
    'WebPort=8023' \
    'SSHPort=2222' \
    'IdleMinutes=10' \
    'AdminPort=2399' \
    'GameExe=../build/linux/kelv' \
    'ConfigExe=../build/linux/kelvcfg' \
    '' \
    '[Game A]' \
    'Name=Kelvmoor' \
    'Dir=games/A' \
    'MaxNodes=20' \
    'TimeLimit=60' \
    'Enabled=1' >"$demo/kelvsrv.ini"
fi
# Settings files from before the demo had a game named programs that were
# never built; point them at the built ones (paths are relative to demo/).
sed -i -e 's#^GameExe=kelv\r$#GameExe=../build/linux/kelv\r#' \
  -e 's#^ConfigExe=kelvcfg\r$#ConfigExe=../build/linux/kelvcfg\r#' "$demo/kelvsrv.ini"
# Demo folders from before the web terminal get its port too.
grep -q '^WebPort=' "$demo/kelvsrv.ini" || sed -i 's#^RLoginPort=5513\r$#&\nWebPort=8023\r#' "$demo/kelvsrv.ini"
# ... and SSH's.
grep -q '^SSHPort=' "$demo/kelvsrv.ini" || sed -i 's#^WebPort=8023\r$#&\nSSHPort=2222\r#' "$demo/kelvsrv.ini"
cp -n scripts/demo-text/* "$demo/text/" 2>/dev/null || true

kelvsrv=$root/build/linux/kelvsrv
echo
echo "KELV Server demo in $demo"
echo "  connect:  telnet localhost 2323      stop: Ctrl+C"
echo "  or open:  http://localhost:8023/"
echo "  or:       ssh -p 2222 new@localhost   (or your account's name)"
echo
# The server ignores Ctrl+C by design (a sysop's stray keypress must not end
# everyone's game); this script turns it into a proper stop request.
trap '"$kelvsrv" -stop -d "$demo" >/dev/null || true' INT
"$kelvsrv" -d "$demo" &
pid=$!
while kill -0 "$pid" 2>/dev/null; do
  wait "$pid" || true
done
