#!/usr/bin/env bash
# Builds the Debian package from a configured Linux build folder and checks
# it: what it holds, its control data and maintainer scripts, its systemd
# unit (systemd-analyze verify), an unpack into a scratch root with
# dpkg --root, the unpacked server's refusal of -service outside systemd,
# and lintian when it is installed. Exits non-zero on the first fault.
#   scripts/check-package.sh [build folder]   (default: build/linux)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/linux}" && pwd)
scratch=$(mktemp -d /tmp/kelv-package.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

cmake --build "$build" --target kelvsrv kelvcfg kelv manpages -j2 >/dev/null
rm -f "$build"/kelvsrv_*.deb
(cd "$build" && cpack -G DEB >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb=$(ls "$build"/kelvsrv_*.deb)

contents=$(dpkg-deb --contents "$deb")
for path in ./usr/bin/kelvsrv ./usr/bin/kelvcfg ./usr/bin/kelv \
  ./usr/share/doc/kelvsrv/QUICKSTART.TXT ./usr/share/kelvsrv/text/welcome.ans \
  ./usr/share/man/man8/kelvsrv.8.gz ./usr/share/man/man8/kelvcfg.8.gz \
  ./usr/share/kelvsrv/text/goodbye.asc ./usr/lib/systemd/system/kelvserver.service; do
  grep -q " $path\$" <<<"$contents" || fail "$path is missing from the package"
done
if grep -q testdoor <<<"$contents"; then fail "the test door is in the package"; fi

dpkg-deb -e "$deb" "$scratch/control"
grep -q '^Package: kelvsrv$' "$scratch/control/control" || fail "package name"
grep -q '^Depends:.*adduser' "$scratch/control/control" || fail "postinst needs adduser"
for script in postinst prerm postrm; do
  [ -x "$scratch/control/$script" ] || fail "$script is missing or not executable"
  sh -n "$scratch/control/$script" || fail "$script does not parse"
done
grep -q 'adduser --system' "$scratch/control/postinst" || fail "postinst makes no system user"
grep -q 'rm -rf /var/lib/kelvsrv' "$scratch/control/postrm" || fail "purge leaves the server folder"

# Unpacked (not configured: the maintainer scripts would need a whole system
# in the scratch root) into a root of its own.
r=$scratch/root
mkdir -p "$r/var/lib/dpkg/info" "$r/var/lib/dpkg/updates"
touch "$r/var/lib/dpkg/status"
dpkg --root="$r" --force-depends --force-not-root --unpack "$deb" >/dev/null 2>"$scratch/dpkg.log" ||
  { cat "$scratch/dpkg.log"; fail "dpkg --unpack failed"; }
dpkg --root="$r" -L kelvsrv | grep -q '^/usr/bin/kelvsrv$' || fail "dpkg does not list kelvsrv"
[ -x "$r/usr/bin/kelvsrv" ] || fail "kelvsrv did not unpack"

# The unit as systemd reads it, with the unpacked program in place of
# /usr/bin/kelvsrv (the checker looks for the program).
if command -v systemd-analyze >/dev/null; then
  unit=$scratch/kelvserver.service
  sed "s#/usr/bin/kelvsrv#$r/usr/bin/kelvsrv#" "$r/usr/lib/systemd/system/kelvserver.service" |
    sed 's/^User=kelvsrv$/User=daemon/; s/^Group=kelvsrv$/Group=daemon/' >"$unit"
  out=$(systemd-analyze verify "$unit" 2>&1) || { echo "$out"; fail "systemd-analyze verify failed"; }
  [ -z "$out" ] || { echo "$out"; fail "systemd-analyze verify warns about the unit"; }
else
  echo "check-package: systemd-analyze is not installed; the unit was not verified" >&2
fi

set +e
refusal=$(env -u NOTIFY_SOCKET "$r/usr/bin/kelvsrv" -service 2>&1)
code=$?
set -e
[ $code -eq 1 ] && [ "$refusal" = "-service is for systemd; use kelvsrv -install." ] ||
  fail "the packaged kelvsrv -service outside systemd said: $refusal ($code)"

if command -v lintian >/dev/null; then
  lintian --no-tag-display-limit "$deb" || fail "lintian found errors"
else
  echo "check-package: lintian is not installed; skipped" >&2
fi
echo "check-package: $(basename "$deb") is sound"
