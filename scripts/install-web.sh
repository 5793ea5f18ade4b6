#!/usr/bin/env bash
# Installs the web terminal's npm packages (@xterm/xterm, @xterm/addon-fit) into
# web/node_modules from the committed web/package-lock.json, only when missing
# or older than the lock file. The build embeds their files into kelvsrv; it
# needs no network itself.
set -euo pipefail
cd "$(dirname "$0")/../web"
need=(node_modules/@xterm/xterm/lib/xterm.js node_modules/@xterm/xterm/css/xterm.css
      node_modules/@xterm/addon-fit/lib/addon-fit.js)
fresh=1
for f in "${need[@]}"; do [ -f "$f" ] || fresh=0; done
if [ $fresh = 1 ] && [ node_modules/.package-lock.json -nt package-lock.json ]; then
  exit 0
fi
if ! command -v npm >/dev/null; then
  echo "npm is missing: install nodejs and npm (scripts/install-deps.sh does)" >&2
  exit 1
fi
echo "installing the web terminal's packages (npm ci in web/)"
npm ci --no-audit --no-fund --ignore-scripts --loglevel=error
