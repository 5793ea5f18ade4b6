#!/usr/bin/env bash
# Checks the layers of the source tree: every #include runs downwards only,
#   game -> setup -> common -> platform      (kelvcfg and the demo game)
#   server -> common -> platform             (kelvsrv)
# and nothing outside src/platform includes an OS header or asks which
# system it is built for (_WIN32, __linux__, ...). Also the one enum style:
# every enum type is an `enum class` (a nameless `enum : int { kA = 1 }`
# is a set of constants, not a type, and stays). Prints one line a breach, "file:line:
# what", and exits 1 when there is any.
#
# Usage: check-layers.sh [SRC_DIR]   (default: the tree's src/)
set -uo pipefail
src=${1:-"$(dirname "$0")/../src"}
src=${src%/}
if [ ! -d "$src" ]; then
  echo "check-layers: no folder $src" >&2
  exit 2
fi

# The layers a layer's files may include from.
allowed() {
  case $1 in
    platform) echo "platform" ;;
    common) echo "common platform" ;;
    server) echo "server common platform" ;;
    setup) echo "setup common platform" ;;
    game) echo "game setup common platform" ;;
    *) echo "" ;;
  esac
}

# Headers of the systems themselves (POSIX, Linux, Win32). Standard C and
# C++ headers, and third-party libraries in their own module, are fine.
os_header='^((unistd|termios|poll|fcntl|pthread|dirent|netdb|spawn|dlfcn|pwd|grp|syslog|pty|utmp|ifaddrs|sched|semaphore|wait|paths)\.h|(sys|netinet|arpa|linux|net)/.*|(windows|winsock|winsock2|ws2tcpip|ws2def|mswsock|io|direct|process|shellapi|shlobj|shlwapi|winternl|tlhelp32|conio|iphlpapi|bcrypt|sddl|aclapi|userenv|wincrypt|winsvc|winbase|winnt|winuser|wtsapi32|psapi|objbase|combaseapi|ntstatus|lmcons)\.h)$'
os_macro='\b(_WIN32|_WIN64|__linux__|__unix__|__APPLE__|__MINGW32__|__MINGW64__|__CYGWIN__)\b'

breaches=0
report() {
  echo "$1"
  breaches=$((breaches + 1))
}

while IFS= read -r -d '' file; do
  rel=${file#"$src"/}
  layer=${rel%%/*}
  ok=$(allowed "$layer")
  [ -n "$ok" ] || continue
  # Only the preprocessor lines are read, with their numbers.
  while IFS= read -r hit; do
    lineno=${hit%%:*}
    line=${hit#*:}
    if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^/\"]+)/[^\"]*\" ]]; then
      to=${BASH_REMATCH[1]}
      case " platform common server setup game " in
        *" $to "*)
          case " $ok " in
            *" $to "*) ;;
            *) report "$rel:$lineno: $layer includes from $to: ${line#"${line%%[![:space:]]*}"}" ;;
          esac
          ;;
      esac
    elif [[ $layer != platform &&
            $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
      header=${BASH_REMATCH[1]}
      if [[ ${header,,} =~ $os_header ]]; then
        report "$rel:$lineno: OS header outside src/platform: <$header>"
      fi
    elif [[ $layer != platform && $line =~ ^[[:space:]]*#[[:space:]]*(if|ifdef|ifndef|elif) &&
            $line =~ $os_macro ]]; then
      report "$rel:$lineno: system test outside src/platform: ${line#"${line%%[![:space:]]*}"}"
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*(include|if|ifdef|ifndef|elif)' "$file")
  while IFS= read -r hit; do
    report "$rel:${hit%%:*}: plain enum (write enum class): ${hit#*:}"
  done < <(grep -nE '(^|[^A-Za-z0-9_])enum[[:space:]]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]*(:[^{;]*)?\{|typedef[[:space:]]+enum' "$file" |
             grep -vE 'enum[[:space:]]+(class|struct)[[:space:]]')
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.hpp' -o -name '*.cc' \) -print0 | sort -z)

if [ "$breaches" -gt 0 ]; then
  echo "check-layers: $breaches breach(es) of the house rules" >&2
  exit 1
fi
echo "check-layers: layers clean"
