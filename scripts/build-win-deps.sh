#!/usr/bin/env bash
# Cross-builds the SSH listener's libraries for 64-bit Windows with mingw-w64:
# mbed TLS and libssh (both as DLLs: libssh is LGPL and is linked dynamically),
# from Debian's own source packages at pinned versions.
#
#   scripts/build-win-deps.sh [DEPS_DIR]      (default: build/deps)
#
# Sources come through `apt-get source` with a deb-src list kept in
# DEPS_DIR/apt (the machine's own apt set-up is not touched). The result goes
# to DEPS_DIR/win64-<versions>/{bin,include,lib}; once it is there (the
# "ready" stamp), the script does nothing, so the Windows configure step and
# the test command can call it every run. Prints the prefix on its last line.
set -euo pipefail

LIBSSH_VERSION=0.10.6-0+deb12u2
MBEDTLS_VERSION=2.28.3-1
MIRROR=http://deb.debian.org/debian
SECURITY_MIRROR=http://deb.debian.org/debian-security
SUITE=bookworm

root=$(cd "$(dirname "$0")/.." && pwd)
deps=${1:-${KELV_DEPS_DIR:-$root/build/deps}}
mkdir -p "$deps"
deps=$(cd "$deps" && pwd)
# KELV_PATCH names our own change to libssh (below); a new one rebuilds.
KELV_PATCH=pem1
key="libssh_${LIBSSH_VERSION}-mbedtls_${MBEDTLS_VERSION}-${KELV_PATCH}"
key=${key//+/_}
prefix=$deps/win64-$key
if [ -f "$prefix/ready" ]; then
  echo "$prefix"
  exit 0
fi

# Two builds at once (Linux and Windows configure, two test runs) must not
# both write the prefix: the second waits for the first.
exec 9>"$deps/win64.lock"
flock 9
if [ -f "$prefix/ready" ]; then
  echo "$prefix"
  exit 0
fi

for tool in x86_64-w64-mingw32-gcc-posix cmake ninja dpkg-source apt-get; do
  command -v "$tool" >/dev/null || {
    echo "build-win-deps: $tool is missing (scripts/install-deps.sh all installs it)" >&2
    exit 1
  }
done

log=$deps/win64-build.log
echo "build-win-deps: building mbed TLS $MBEDTLS_VERSION and libssh $LIBSSH_VERSION for Windows (log: $log)" >&2
: >"$log"

# --- sources ------------------------------------------------------------------
apt_dir=$deps/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/etc/preferences.d"
cat >"$apt_dir/sources.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $MIRROR $SUITE main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $SECURITY_MIRROR $SUITE-security main
EOF
apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/etc/sources.list.d"
  -o "Dir::Etc::PreferencesParts=$apt_dir/etc/preferences.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Debug::NoLocking=1"
)
[ "$(id -u)" = 0 ] && apt_opts+=(-o "APT::Sandbox::User=root")
mkdir -p "$apt_dir/etc/sources.list.d"

src=$deps/src
mkdir -p "$src"
fetch() {  # fetch PACKAGE VERSION: unpacks Debian's source (with its patches) into $src
  local pkg=$1 ver=$2 upstream=${2%-*}
  local dir=$src/$pkg-${upstream%%+*}
  if [ -f "$dir/.kelv-$ver" ]; then
    return 0
  fi
  rm -rf "$dir"
  (cd "$src" && apt-get "${apt_opts[@]}" source --only-source "$pkg=$ver") >>"$log" 2>&1 || {
    echo "build-win-deps: apt-get source $pkg=$ver failed (see $log)" >&2
    exit 1
  }
  [ -d "$dir" ] || { echo "build-win-deps: $dir did not appear" >&2; exit 1; }
  touch "$dir/.kelv-$ver"
}
if ! ls "$src"/mbedtls-*/.kelv-"$MBEDTLS_VERSION" >/dev/null 2>&1 ||
   ! ls "$src"/libssh-*/.kelv-"$LIBSSH_VERSION" >/dev/null 2>&1; then
  apt-get "${apt_opts[@]}" update >>"$log" 2>&1 || {
    echo "build-win-deps: apt-get update of $apt_dir/sources.list failed (see $log)" >&2
    exit 1
  }
fi
fetch mbedtls "$MBEDTLS_VERSION"
fetch libssh "$LIBSSH_VERSION"
mbedtls_src=$(dirname "$(ls "$src"/mbedtls-*/.kelv-"$MBEDTLS_VERSION")")
libssh_src=$(dirname "$(ls "$src"/libssh-*/.kelv-"$LIBSSH_VERSION")")

# --- build ----------------------------------------------------------------------
stage=$prefix.part
rm -rf "$stage" "$deps/build-win64"
mkdir -p "$stage" "$deps/build-win64"
toolchain=$root/cmake/mingw-w64.cmake
# The DLLs carry libgcc and winpthreads inside, like the programs do: nothing
# beyond Windows' own DLLs and each other.
dll_flags="-static-libgcc -Wl,-Bstatic,-lwinpthread,-Bdynamic"
jobs=${KELV_DEPS_JOBS:-2}

# mbed TLS: threading on (libssh's random generator is shared by every
# session's thread), shared libraries only, no tests or sample programs.
mb=$deps/build-win64/mbedtls-src
cp -a "$mbedtls_src" "$mb"
python3 "$mb/scripts/config.py" -f "$mb/include/mbedtls/config.h" set MBEDTLS_THREADING_C >>"$log" 2>&1
python3 "$mb/scripts/config.py" -f "$mb/include/mbedtls/config.h" set MBEDTLS_THREADING_PTHREAD >>"$log" 2>&1
cmake -S "$mb" -B "$deps/build-win64/mbedtls" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_INSTALL_PREFIX="$stage" \
  -DUSE_SHARED_MBEDTLS_LIBRARY=ON -DUSE_STATIC_MBEDTLS_LIBRARY=OFF \
  -DENABLE_TESTING=OFF -DENABLE_PROGRAMS=OFF -DMBEDTLS_FATAL_WARNINGS=OFF \
  -DLINK_WITH_PTHREAD=ON \
  -DCMAKE_SHARED_LINKER_FLAGS="$dll_flags" >>"$log" 2>&1 &&
cmake --build "$deps/build-win64/mbedtls" -j"$jobs" >>"$log" 2>&1 &&
cmake --install "$deps/build-win64/mbedtls" >>"$log" 2>&1 || {
  echo "build-win-deps: mbed TLS did not build (see $log)" >&2
  exit 1
}

# libssh 0.10 cannot write an RSA private key with mbed TLS (its PEM writer
# for that backend is an empty stub), so a first start could not save the
# RSA host key. Our one change: that writer, with mbed TLS's own PEM writer.
ls_src=$deps/build-win64/libssh-src
cp -a "$libssh_src" "$ls_src"
if ! python3 - "$ls_src/src/pki_mbedcrypto.c" >>"$log" 2>&1 <<'PYEOF2'
import sys
path = sys.argv[1]
src = open(path).read()
stub = """    (void) key;
    (void) passphrase;
    (void) auth_fn;
    (void) auth_data; return NULL;
}"""
writer = """    unsigned char buf[16384];
    ssh_string blob = NULL;
    size_t len;

    (void) auth_fn;
    (void) auth_data;
    /* Unencrypted RSA keys only: what a server writes for its host key. */
    if (passphrase != NULL || key->type != SSH_KEYTYPE_RSA || key->rsa == NULL) {
        return NULL;
    }
    if (mbedtls_pk_write_key_pem(key->rsa, buf, sizeof(buf)) != 0) {
        return NULL;
    }
    len = strlen((const char *)buf);
    blob = ssh_string_new(len);
    if (blob != NULL) {
        ssh_string_fill(blob, buf, len);
    }
    mbedtls_platform_zeroize(buf, sizeof(buf));
    return blob;
}"""
if src.count(stub) != 1:
    sys.exit("pki_mbedcrypto.c: the PEM writer stub is not where it was")
src = src.replace(stub, writer)
src = src.replace("#include <mbedtls/error.h>", "#include <mbedtls/error.h>\n#include <mbedtls/platform_util.h>\n#include <string.h>", 1)
open(path, "w").write(src)
PYEOF2
then
  echo "build-win-deps: patching libssh failed (see $log)" >&2
  exit 1
fi
libssh_src=$ls_src

# libssh: the server side with mbed TLS; no zlib, GSSAPI, pcap or examples.
cmake -S "$libssh_src" -B "$deps/build-win64/libssh" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_INSTALL_PREFIX="$stage" \
  -DWITH_MBEDTLS=ON -DMBEDTLS_INCLUDE_DIR="$stage/include" \
  -DMBEDTLS_SSL_LIBRARY="$stage/lib/libmbedtls.dll.a" \
  -DMBEDTLS_CRYPTO_LIBRARY="$stage/lib/libmbedcrypto.dll.a" \
  -DMBEDTLS_X509_LIBRARY="$stage/lib/libmbedx509.dll.a" \
  -DWITH_SERVER=ON -DWITH_ZLIB=OFF -DWITH_GSSAPI=OFF -DWITH_PCAP=OFF -DWITH_SFTP=OFF \
  -DWITH_EXAMPLES=OFF -DUNIT_TESTING=OFF -DCLIENT_TESTING=OFF -DSERVER_TESTING=OFF \
  -DWITH_NACL=OFF -DWITH_SYMBOL_VERSIONING=OFF \
  -DCMAKE_SHARED_LINKER_FLAGS="$dll_flags" >>"$log" 2>&1 &&
cmake --build "$deps/build-win64/libssh" -j"$jobs" >>"$log" 2>&1 &&
cmake --install "$deps/build-win64/libssh" >>"$log" 2>&1 || {
  echo "build-win-deps: libssh did not build (see $log)" >&2
  exit 1
}

# The licences go with the DLLs.
mkdir -p "$stage/licenses"
cp "$libssh_src/COPYING" "$stage/licenses/libssh-COPYING.txt"
cp "$mbedtls_src/LICENSE" "$stage/licenses/mbedtls-LICENSE.txt"
printf 'libssh %s\nmbedtls %s\n' "$LIBSSH_VERSION" "$MBEDTLS_VERSION" >"$stage/versions.txt"

touch "$stage/ready"
rm -rf "$prefix"
mv "$stage" "$prefix"
rm -rf "$deps/build-win64"
echo "build-win-deps: done" >&2
echo "$prefix"
