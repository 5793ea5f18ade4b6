#!/usr/bin/env bash
# Benchmarks kelvsrv against socat relaying the same game program (the test
# door) over loopback, and prints one table with ratios. Absolute figures
# vary with the machine's load; the ratios of one run are what counts.
#
# Usage: bench/run.sh [--tiny] [--build DIR]
#   --tiny       every size at a token value: shows the suite still works
#                (the test command runs this; it asserts no timing)
#   --build DIR  where kelvsrv and testdoor are (default: build/linux)
# Sizes of a full run, overridable from the environment:
#   BENCH_BYTES (104857600)  BENCH_RUNS (3)  BENCH_ECHO (200)  BENCH_ECHO_RUNS (5)
#   BENCH_IDLE (1000)  BENCH_TYPING (1000: callers typing a key every 200 ms)
#   BENCH_BURST (1000)  BENCH_MANY (50000)  BENCH_IDLE_SECONDS (10)
#   BENCH_SSH_BYTES (33554432): the SSH throughput rows' flood
#   BENCH_ONLY: run only the measurements whose section name holds this text
#   (throughput, echo, stalled spy, typing, web, first prompt, log-ins, idle,
#   burst, ssh)
# socat comes from Debian (bench/install-deps); without it the socat column
# stays empty.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/linux
tiny=0
while [ $# -gt 0 ]; do
  case $1 in
    --tiny) tiny=1 ;;
    --build) build=$(cd "$2" && pwd) || exit 2; shift ;;
    *) echo "usage: $0 [--tiny] [--build DIR]" >&2; exit 2 ;;
  esac
  shift
done
kelvsrv=$build/kelvsrv
door=$build/testdoor
for f in "$kelvsrv" "$door" "$build/kbench-echo"; do
  [ -x "$f" ] || { echo "not built: $f (cmake --build $build --target kelvsrv testdoor kbench-echo)" >&2; exit 1; }
done

if [ $tiny = 1 ]; then
  BENCH_BYTES=1048576 BENCH_RUNS=1 BENCH_ECHO_RUNS=1 BENCH_ECHO=3 BENCH_IDLE=3 BENCH_BURST=5 BENCH_MANY=200 BENCH_TYPING=4
  BENCH_IDLE_SECONDS=1 rounds=3 login_s=1
else
  rounds=20 login_s=5
fi
bytes=${BENCH_BYTES:-104857600}
runs=${BENCH_RUNS:-3}
echo_runs=${BENCH_ECHO_RUNS:-5}
echo_n=${BENCH_ECHO:-200}
idle_n=${BENCH_IDLE:-1000}
typing_n=${BENCH_TYPING:-1000}
burst_n=${BENCH_BURST:-1000}
many=${BENCH_MANY:-50000}
idle_s=${BENCH_IDLE_SECONDS:-10}
# Sessions, their game processes and the client's sockets all need handles.
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"

work=$(mktemp -d /tmp/kelv-bench.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# A server folder with `count` accounts bench0.. (password secret1) on a
# free telnet port; prints the port.
make_server() {
  local dir=$1 count=$2 port admin rlogin web
  port=$(free_port)
  web=$(free_port)
  admin=$(free_port)
  rlogin=$(free_port)
  mkdir -p "$dir"
  local most=$(( idle_n > burst_n ? idle_n : burst_n ))
  most=$(( most > typing_n ? most : typing_n ))
  local slots=$(( most + echo_n + 64 ))
  printf '[Server]\r\nTelnetPort=%s\r\nRLoginPort=%s\r\nAdminPort=%s\r\nWebPort=%s\r\nMaxConnections=%s\r\nIdleMinutes=0\r\nGameExe=%s\r\nConfigExe=%s\r\n' \
    "$port" "$rlogin" "$admin" "$web" "$slots" "$door" "$door" >"$dir/kelvsrv.ini"
  # A game has at most 250 nodes: as many games as the idle or typing
  # players need.
  local g letters=ABCDEFGHIJKLMNOPQRSTUVWXYZ
  local players=$(( idle_n > typing_n ? idle_n : typing_n ))
  for g in $(seq 0 $(( players / 250 ))); do
    local l=${letters:$g:1}
    mkdir -p "$dir/games/$l"
    printf '\r\n[Game %s]\r\nName=Kelvmoor %s\r\nDir=games\\%s\r\nMaxNodes=250\r\nTimeLimit=60\r\nEnabled=1\r\n' \
      "$l" "$l" "$l" >>"$dir/kelvsrv.ini"
  done
  python3 - "$dir/users.dat" "$count" <<'EOF'
import hashlib, sys
path, count = sys.argv[1], int(sys.argv[2])
salt = "0123456789ABCDEF0123456789ABCDEF"
d = hashlib.sha1(salt.encode() + b"\0" + b"secret1").digest()
for _ in range(4999):
    d = hashlib.sha1(d).digest()
h = d.hex()
with open(path, "w", newline="") as f:
    for i in range(count):
        f.write("%d\tbench%d\t\t%s\t%s\t2026-01-01\t\t0\r\n" % (i + 1, i, salt, h))
EOF
  echo "$port $rlogin $web"
}

wait_port() {
  local port=$1 i
  for i in $(seq 100); do
    python3 -c "import socket,sys; socket.create_connection(('127.0.0.1',$port),0.2).close()" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "nothing listens on port $port" >&2
  return 1
}

small=$work/small
many_dir=$work/many
read -r telnet_port rlogin_port web_port < <(make_server "$small" 1)
# The small server also takes SSH callers (the SSH rows at the end).
ssh_port=$(free_port)
sed -i "s#^\[Server\]\r\$#&\nSSHPort=$ssh_port\r#" "$small/kelvsrv.ini"
"$kelvsrv" -d "$small" >"$work/small.out" 2>&1 &
server_pid=$!
pids+=("$server_pid")
read -r many_port _ < <(make_server "$many_dir" "$many")
"$kelvsrv" -d "$many_dir" >"$work/many.out" 2>&1 &
pids+=("$!")
wait_port "$telnet_port"
wait_port "$many_port"
wait_port "$web_port"

socat_port=0 socat_pid=0 wsfwd_port=0
if command -v socat >/dev/null; then
  socat_port=$(free_port)
  (cd "$work" && exec socat TCP-LISTEN:"$socat_port",bind=127.0.0.1,fork,reuseaddr,backlog=4096 EXEC:"$door" 2>>"$work/socat.err") &
  socat_pid=$!
  pids+=("$socat_pid")
  wait_port "$socat_port"
  # The web rows' reference: a small WebSocket-to-TCP forwarder before socat.
  wsfwd_port=$(free_port)
  python3 "$root/bench/wsfwd.py" "$wsfwd_port" "$socat_port" 2>>"$work/wsfwd.err" &
  pids+=("$!")
  wait_port "$wsfwd_port"
else
  echo "socat is not installed (bench/install-deps): no reference column" >&2
fi

if [ $tiny = 1 ]; then
  echo "tiny run: figures only show that the suite works"
else
  echo "sizes: flood $bytes bytes x $runs, echo $echo_n callers x $echo_runs runs, $typing_n typing, idle $idle_n callers, burst $burst_n, $many accounts"
fi
python3 "$root/bench/kbench.py" --telnet "$telnet_port" --rlogin "$rlogin_port" \
  --socat "$socat_port" --pid "$server_pid" --socat-pid "$socat_pid" \
  --typing "$typing_n" --web "$web_port" --web-socat "$wsfwd_port" \
  --many-port "$many_port" --many-users "$many" --bytes "$bytes" --runs "$runs" --echo-runs "$echo_runs" \
  --echo-callers "$echo_n" --echo-rounds "$rounds" --idle "$idle_n" --idle-seconds "$idle_s" \
  --burst "$burst_n" --login-seconds "$login_s" --only "${BENCH_ONLY:-}" \
  --echo-client "$build/kbench-echo" --admin-key "$small/kelvsrv.key"

# --- SSH rows: kelvsrv's SSH port against OpenSSH's sshd whose ForceCommand
# runs socat to the same game program. sshd needs root (privilege
# separation); without it, or without sshd, the reference column stays empty.
# The forced command runs through the user's shell, and Debian's bash reads
# ~/.bashrc when sshd starts it: HOME is the benchmark's own folder, so a
# slow or waiting .bashrc of root's cannot hold every reference caller up.
only=${BENCH_ONLY:-}
if [ -n "$only" ] && [[ "ssh" != *"$only"* ]]; then
  :  # BENCH_ONLY names another section
elif /usr/bin/python3 -c 'import paramiko' 2>/dev/null; then
  wait_port "$ssh_port"
  sshd_args=()
  if [ -x /usr/sbin/sshd ] && [ "$(id -u)" = 0 ]; then
    sshd_port=$(free_port)
    ssh-keygen -q -t ed25519 -N '' -f "$work/sshd_host_key"
    ssh-keygen -q -t ed25519 -N '' -f "$work/client_key"
    cp "$work/client_key.pub" "$work/authorized_keys"
    mkdir -p /run/sshd
    printf '%s\n' "Port $sshd_port" "ListenAddress 127.0.0.1" "HostKey $work/sshd_host_key" \
      "PidFile $work/sshd.pid" "AuthorizedKeysFile $work/authorized_keys" "StrictModes no" \
      "UsePAM no" "PasswordAuthentication no" "KbdInteractiveAuthentication no" \
      "PubkeyAuthentication yes" "PermitRootLogin prohibit-password" "MaxStartups 1000" \
      "MaxSessions 1000" "ForceCommand socat STDIO,raw,echo=0 EXEC:$door" \
      "SetEnv HOME=$work" >"$work/sshd_config"
    /usr/sbin/sshd -D -f "$work/sshd_config" -E "$work/sshd.log" &
    pids+=("$!")
    wait_port "$sshd_port"
    sshd_args=(--sshd "$sshd_port" --sshd-user "$(id -un)" --sshd-key "$work/client_key")
  else
    echo "no OpenSSH sshd to compare with (openssh-server, and root): no SSH reference column" >&2
  fi
  if [ $tiny = 1 ]; then
    ssh_sizes=(--bytes 1048576 --runs 1 --callers 3 --rounds 3 --prompts 3)
  else
    ssh_sizes=(--bytes "${BENCH_SSH_BYTES:-33554432}" --runs "$runs" --callers "$echo_n" --rounds "$rounds")
  fi
  (cd "$work" && /usr/bin/python3 "$root/bench/sshbench.py" --kelvsrv "$ssh_port" "${sshd_args[@]}" "${ssh_sizes[@]}")
else
  echo "python3-paramiko is not installed (bench/install-deps): no SSH rows" >&2
fi
