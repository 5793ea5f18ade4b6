#!/usr/bin/env bash
# The layer check on a small tree: clean as made, then each breach planted in
# turn must be found (exit 1, the file and line named), and every allowed
# include must pass. Usage: check_layers_test.sh [path to check-layers.sh]
set -uo pipefail
check=${1:-"$(dirname "$0")/../../scripts/check-layers.sh"}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0

make_tree() {
  rm -rf "$tmp/src"
  mkdir -p "$tmp/src"/{platform/posix,common,server/srvnet,setup/cfgui,game}
  # Every include a layer may make, and the OS headers the platform may use.
  printf '#include <unistd.h>\n#include <sys/socket.h>\n#ifdef _WIN32\n#endif\n' \
    >"$tmp/src/platform/posix/net.cpp"
  printf '#include "platform/net.h"\n#include <mutex>\n#include <csignal>\nenum class TA { X };\nenum : int { kFlag = 1 };\n' \
    >"$tmp/src/common/text.cpp"
  printf '#include "server/srvnet/x.h"\n#include "common/text.h"\n#include "platform/net.h"\n' \
    >"$tmp/src/server/srvnet/terminal.cpp"
  printf '#include "setup/cfgui/y.h"\n#include "common/text.h"\n' >"$tmp/src/setup/cfgui/screen.cpp"
  printf '#include "setup/cfgui/y.h"\n#include "game/z.h"\n#include "platform/fs.h"\n' \
    >"$tmp/src/game/town.cpp"
}

expect() {  # expect CODE NEEDLE DESCRIPTION
  local out rc
  out=$(bash "$check" "$tmp/src" 2>&1)
  rc=$?
  if [ "$rc" -ne "$1" ] || ! grep -qF -- "$2" <<<"$out"; then
    echo "FAIL: $3 (exit $rc, wanted $1 and \"$2\"):"
    echo "$out" | sed 's/^/    /'
    failed=1
  else
    echo "ok: $3"
  fi
}

make_tree
expect 0 "layers clean" "a tree that keeps the layers"

# file | line to add | what the report must name
while IFS='|' read -r file line needle; do
  make_tree
  printf '\n%s\n' "$line" >>"$tmp/src/$file"
  expect 1 "$needle" "$file: $line"
done <<'CASES'
common/text.cpp|#include "server/srvnet/x.h"|common/text.cpp:7: common includes from server
platform/posix/net.cpp|#include "common/text.h"|platform/posix/net.cpp:6: platform includes from common
server/srvnet/terminal.cpp|#include "setup/cfgui/y.h"|server/srvnet/terminal.cpp:5: server includes from setup
setup/cfgui/screen.cpp|#include "game/z.h"|setup/cfgui/screen.cpp:4: setup includes from game
setup/cfgui/screen.cpp|#include "server/srvnet/x.h"|setup includes from server
game/town.cpp|#include "server/srvnet/x.h"|game includes from server
server/srvnet/terminal.cpp|#include <unistd.h>|OS header outside src/platform: <unistd.h>
common/text.cpp|#  include <sys/types.h>|OS header outside src/platform: <sys/types.h>
game/town.cpp|#include <Windows.h>|OS header outside src/platform: <Windows.h>
setup/cfgui/screen.cpp|#include <winsock2.h>|OS header outside src/platform: <winsock2.h>
server/srvnet/terminal.cpp|#ifdef _WIN32|system test outside src/platform
common/text.cpp|#if defined(__linux__) && 1|system test outside src/platform
server/srvnet/terminal.cpp|enum TKind { A, B } Kind = A;|server/srvnet/terminal.cpp:5: plain enum
platform/posix/net.cpp|  enum Kind : int {|platform/posix/net.cpp:6: plain enum
game/town.cpp|typedef enum { X } TX;|plain enum
CASES

exit $failed
