#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine, only when missing.
# Usage: install-deps.sh [linux|all]   (all adds the Windows cross-build and Wine,
# and clang with its sanitizer and libFuzzer runtimes for the fuzz targets)
set -euo pipefail
want=${1:-all}
pkgs=(g++ cmake ninja-build libssl-dev googletest libgtest-dev libgmock-dev telnet rsh-redone-client tmux procps
      systemd socat ccache)
# Callers' own clients for the real-client tests (busybox's telnet, PuTTY's
# plink, OpenSSH, paramiko) and libssh for the SSH way in.
pkgs+=(busybox putty-tools pkg-config libssh-dev openssh-client python3-paramiko)
# Node.js and npm (the web page's packages): a machine may have them from
# another source than Debian's packages, where npm comes with nodejs.
command -v node >/dev/null || pkgs+=(nodejs)
command -v npm >/dev/null || pkgs+=(npm)
if [ "$want" = all ]; then
  pkgs+=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine64 wine)
  # scripts/build-win-deps.sh: Debian's source packages of libssh and mbed TLS.
  pkgs+=(dpkg-dev python3)
  # The web terminal's browser test.
  pkgs+=(chromium chromium-driver python3-selenium)
  # libclang-rt-14-dev: libFuzzer and the sanitizer runtimes; llvm: the
  # symbolizer that turns sanitizer reports into file:line.
  pkgs+=(clang libclang-rt-14-dev llvm)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "missing packages: ${missing[*]} (run this as root to install them)" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# The web terminal's xterm.js files, embedded into kelvsrv by the build.
bash "$(dirname "$0")/install-web.sh"
