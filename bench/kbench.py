#!/usr/bin/env python3
"""Measures kelvsrv against socat relaying the same game program (the test
door) over loopback, and prints one table with ratios. Called by run.sh, which
prepares the server folder and starts both servers; see run.sh for the
options."""
import argparse
import asyncio
import base64
import os
import socket
import statistics
import sys
import time

from wsproto import encode_frame, take_frame

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
NAME_PROMPT = b"Your name"
MENU_PROMPT = b"Your choice: "
PASSWORD = "secret1"


def now():
    return time.perf_counter()


class Caller:
    """One telnet caller that answers option offers and the cursor report as
    a terminal would, so the server never waits for it."""

    def __init__(self, reader, writer, telnet=True, page=False):
        self.r, self.w, self.telnet = reader, writer, telnet
        # page: answer the offers as the web page does (no terminal type, no
        # environment; echo, binary, go-ahead suppression and window size).
        self.page = page
        self.buf = bytearray()  # data bytes, telnet commands removed
        self.state = 0
        self.sb = bytearray()  # the sub-negotiation being read
        sock = writer.get_extra_info("socket")
        if sock is not None:
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    @classmethod
    async def connect(cls, port, telnet=True):
        r, w = await asyncio.open_connection("127.0.0.1", port, limit=1 << 22)
        return cls(r, w, telnet)

    def _decode(self, data):
        reply = bytearray()
        out = self.buf
        if not self.telnet:
            out += data
            data = b""
        i, n = 0, len(data)
        while i < n:
            if self.state == 0:
                # Plain data up to the next IAC goes over in one piece.
                j = data.find(b"\xff", i)
                if j < 0:
                    out += data[i:]
                    break
                out += data[i:j]
                self.state = 1
                i = j + 1
                continue
            b = data[i]
            i += 1
            if self.state == 1:
                if b in (WILL, WONT, DO, DONT):
                    self.state = b
                elif b == SB:
                    self.state = 2
                    self.sb = bytearray()
                else:
                    if b == IAC:
                        out.append(b)
                    self.state = 0
            elif self.state == 2:
                if b == IAC:
                    self.state = 3
                else:
                    self.sb.append(b)
            elif self.state == 3:
                if b == SE:
                    self.state = 0
                    # A terminal that agreed to tell its type and environment
                    # answers each SEND at once (type ANSI, no variables).
                    if self.sb[:2] == bytes([24, 1]):
                        reply += bytes([IAC, SB, 24, 0]) + b"ANSI" + bytes([IAC, SE])
                    elif self.sb[:2] == bytes([39, 1]):
                        reply += bytes([IAC, SB, 39, 0, IAC, SE])
                else:
                    self.sb.append(b)
                    self.state = 2
            else:
                cmd = self.state
                if self.page:
                    if cmd == DO:
                        reply += bytes([IAC, WILL if b in (0, 3, 31) else WONT, b])
                        if b == 31:
                            reply += bytes([IAC, SB, 31, 0, 80, 0, 24, IAC, SE])
                    elif cmd == WILL:
                        reply += bytes([IAC, DO if b in (0, 1, 3) else DONT, b])
                    else:
                        reply += bytes([IAC, WONT if cmd == DONT else DONT, b])
                elif cmd == WILL:
                    reply += bytes([IAC, DO, b])
                elif cmd == DO:
                    reply += bytes([IAC, WILL, b])
                    if b == 31:  # NAWS: 80 x 24
                        reply += bytes([IAC, SB, 31, 0, 80, 0, 24, IAC, SE])
                self.state = 0
        # Every cursor request is answered, as a terminal does: the server
        # asks more than once (the ANSI check, then the character set test).
        asked = out.count(b"\x1b[6n")
        if asked:
            out[:] = out.replace(b"\x1b[6n", b"")
            reply += b"\x1b[24;80R" * asked
        if reply:
            self.w.write(bytes(reply))

    async def expect(self, text, timeout=30.0):
        """Waits for `text`; drops everything up to and including it."""
        deadline = now() + timeout
        while True:
            at = self.buf.find(text)
            if at >= 0:
                del self.buf[: at + len(text)]
                return True
            left = deadline - now()
            if left <= 0:
                return False
            try:
                data = await asyncio.wait_for(self.r.read(1 << 20), left)
            except asyncio.TimeoutError:
                return False
            if not data:
                return False
            self._decode(data)

    async def count(self, n, end, timeout=120.0):
        """Waits until `end` appears after at least n bytes. The bytes are
        counted as they come, not decoded (the marker holds no IAC), so the
        client is never what limits a flood."""
        deadline = now() + timeout
        tail = bytes(self.buf)
        self.buf.clear()
        got = len(tail)
        if got >= n and end in tail:
            return True
        k = len(end)
        while True:
            left = deadline - now()
            if left <= 0:
                return False
            data = await asyncio.wait_for(self.r.read(1 << 20), left)
            if not data:
                return False
            got += len(data)
            if got >= n and (end in data or end in tail[-k:] + data[:k]):
                return True
            tail = data[-k:]

    def send(self, data):
        self.w.write(data.encode() if isinstance(data, str) else data)

    def close(self):
        try:
            self.w.close()
        except Exception:
            pass


async def log_in(port, name, game=None):
    """Connects, logs in and waits at the menu (or in the game with that
    letter: READY)."""
    c = await Caller.connect(port)
    if not await c.expect(NAME_PROMPT):
        raise RuntimeError("no name prompt")
    c.send(name + "\r")
    if not await c.expect(b"Password: "):
        raise RuntimeError("no password prompt for " + name)
    c.send(PASSWORD + "\r")
    if not await c.expect(MENU_PROMPT):
        raise RuntimeError("no menu for " + name)
    if game:
        c.send(game)
        if not await c.expect(b"READY\r\n", 60):
            raise RuntimeError("no game for %s: %r" % (name, bytes(c.buf[-200:])))
    return c


async def rlogin_game(port, name):
    """An rlogin caller that asks for game A in its handshake, as a BBS door
    does; it is in the game at READY."""
    c = await Caller.connect(port, telnet=False)
    c.send(b"\0" + name.encode() + b"\0" + name.encode() + b"\0xtrn=A\0")
    if not await c.expect(b"READY\r\n", 60):
        raise RuntimeError("rlogin: no game: %r" % bytes(c.buf[-200:]))
    return c


async def socat_game(port):
    c = await Caller.connect(port, telnet=False)
    if not await c.expect(b"READY\r\n"):
        raise RuntimeError("socat: no READY")
    return c


class WsReader:
    """Reads the payload of a WebSocket session's frames as a stream, so a
    Caller sees the same bytes as over telnet."""

    def __init__(self, reader, writer, rest):
        self.r, self.w = reader, writer
        self.buf = bytearray(rest)

    def whole(self):
        return not self.buf

    def _take(self):
        out = bytearray()
        while True:
            got = take_frame(self.buf)
            if got is None:
                return out, False
            op, payload = got
            if op in (0, 1, 2):
                out += payload
            elif op == 9:
                self.w.write(ws_frame(0xA, payload))
            elif op == 8:
                del self.buf[:]
                return out, True

    async def read(self, n):
        while True:
            out, closed = self._take()
            if out:
                return bytes(out)
            if closed:
                return b""
            data = await self.r.read(max(n, 1 << 16))
            if not data:
                return b""
            self.buf += data


def ws_frame(opcode, payload, mask=b"\x37\xfa\x21\x3d"):
    """A client frame: masked, as a browser sends."""
    return encode_frame(opcode, payload, mask)


class WsWriter:
    """Sends each write as one masked binary frame, as the page sends each
    key; everything else goes to the socket's own writer."""

    def __init__(self, writer):
        self.inner = writer
        self.transport = writer.transport

    def write(self, data):
        self.inner.write(ws_frame(0x2, bytes(data)))

    def get_extra_info(self, name):
        return self.inner.get_extra_info(name)

    def close(self):
        self.inner.close()


async def ws_connect(port, page=True):
    """A web caller: upgrades to a WebSocket on /ws as the page does (with
    the page's own origin) and talks telnet through it as the page does."""
    r, w = await asyncio.open_connection("127.0.0.1", port, limit=1 << 22)
    sock = w.get_extra_info("socket")
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    key = base64.b64encode(os.urandom(16)).decode()
    w.write(("GET /ws HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nOrigin: http://127.0.0.1:%d\r\n"
             "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: %s\r\n"
             "Sec-WebSocket-Version: 13\r\n\r\n" % (port, port, key)).encode())
    head = await asyncio.wait_for(r.readuntil(b"\r\n\r\n"), 30)
    if not head.startswith(b"HTTP/1.1 101"):
        raise RuntimeError("web: upgrade refused: %r" % head[:60])
    ww = WsWriter(w)
    return Caller(WsReader(r, ww, b""), ww, telnet=page, page=page)


async def web_log_in(port, name, game=None):
    c = await ws_connect(port)
    if not await c.expect(NAME_PROMPT):
        raise RuntimeError("web: no name prompt")
    c.send(name + "\r")
    if not await c.expect(b"Password: "):
        raise RuntimeError("web: no password prompt")
    c.send(PASSWORD + "\r")
    if not await c.expect(MENU_PROMPT):
        raise RuntimeError("web: no menu")
    if game:
        c.send(game)
        if not await c.expect(b"READY\r\n", 60):
            raise RuntimeError("web: no game: %r" % bytes(c.buf[-200:]))
    return c


async def web_socat_game(port):
    """Through the forwarder to socat's game: no telnet on that side."""
    c = await ws_connect(port, page=False)
    if not await c.expect(b"READY\r\n"):
        raise RuntimeError("web forwarder: no READY")
    return c


def pct(values, p):
    if not values:
        return float("nan")
    v = sorted(values)
    return v[min(len(v) - 1, int(round(p / 100.0 * (len(v) - 1))))]


# --- the measurements -------------------------------------------------------


async def throughput(make, nbytes, runs):
    rates = []
    for _ in range(runs):
        c = await make()
        c.send("flood %d\r" % nbytes)
        await c.expect(b"FLOOD BEGIN\r\n")
        t0 = now()
        if not await c.count(nbytes, b"FLOOD END\r\n"):
            raise RuntimeError("flood cut short")
        rates.append(nbytes / (now() - t0) / (1 << 20))
        c.close()
    return statistics.median(rates)


ECHO_CLIENT = None  # the native echo client (kbench-echo), when built
RUNQ = []  # the machine's runnable threads, sampled while keys are typed
RUNNABLE = []  # their mean in each echo run, in order
STOLEN = []  # ms the host took the machine's CPUs away in each echo run


def stolen_ms():
    """The time the virtual machine's CPUs were ready to run but the host ran
    something else (steal, in /proc/stat's ticks of 10 ms): the whole
    machine stops meanwhile, the relay under test with it. 0 on bare metal."""
    try:
        with open("/proc/stat") as f:
            fields = f.readline().split()
        return int(fields[8]) * 1000.0 / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return float("nan")


async def runnable_watch():
    """Samples the machine's run queue every 50 ms: a tail is mostly the
    machine's cores being busy elsewhere, and this shows how busy."""
    RUNQ.clear()
    while True:
        try:
            with open("/proc/stat") as f:
                for line in f:
                    if line.startswith("procs_running"):
                        RUNQ.append(int(line.split()[1]))
        except OSError:
            return
        await asyncio.sleep(0.05)


async def native_echo(cs, rounds, gap):
    """The same rounds typed and timed by kbench-echo on the callers' own
    sockets, handed over while this loop leaves them alone."""
    ws = isinstance(cs[0].w, WsWriter)
    for c in cs:
        c.w.transport.pause_reading()
        if ws and not c.r.whole():
            raise RuntimeError("web: a frame half read at the hand-over")
    fds = [c.w.get_extra_info("socket").fileno() for c in cs]
    proc = await asyncio.create_subprocess_exec(
        ECHO_CLIENT, *(["--ws"] if ws else []), str(rounds), "%.3f" % (gap * 1000.0),
        *map(str, fds), pass_fds=fds, stdout=asyncio.subprocess.PIPE)
    out, _ = await proc.communicate()
    if proc.returncode != 0:
        raise RuntimeError("echo lost")
    return [float(x) for x in out.split()]


async def admin_block(r, w, line):
    """One admin-port request and its reply block (dot-stuffing undone)."""
    w.write((line + "\n").encode())
    await w.drain()
    out = []
    while True:
        got = (await asyncio.wait_for(r.readline(), 10)).decode("latin-1").rstrip("\r\n")
        if got == ".":
            return out
        out.append(got[1:] if got.startswith(".") else got)


async def stalled_spy(key_file, user):
    """An attached console that spies on every node where `user` plays and
    then stops reading: it asks for output over and over and takes none of
    the answers, so its socket fills and the server can send it nothing."""
    port, key = open(key_file).read().split()[:2]
    r, w = await asyncio.open_connection("127.0.0.1", int(port))
    w.write(("AUTH %s\n" % key).encode())
    if (await asyncio.wait_for(r.readline(), 10)).strip() != b"OK":
        raise RuntimeError("the admin port refused the key")
    status = await admin_block(r, w, "STATUS")
    nodes = [int(l.split()[0]) for l in status[1:]
             if l.split()[1:2] == [user] and "playing" in l]
    ids = []
    for n in nodes[:16]:  # a console holds at most 16 channels
        reply = await admin_block(r, w, "NODEOPEN SPY %d" % n)
        if not reply or not reply[0].startswith("OK "):
            raise RuntimeError("spy refused: %r" % reply[:1])
        ids.append(int(reply[0].split()[1]))
    if not ids:
        raise RuntimeError("no node to spy on")
    w.transport.pause_reading()
    for _ in range(200):
        for i in ids:
            w.write(b"NODEREAD %d 0\n" % i)
    return w


async def echo(make, callers, rounds, gap, cpu=None, makers=None, at_once=50, spy=None):
    """Echo p50, p99 and max; with `cpu` (functions each giving processes
    to count) also their CPU shares of one core while the keys are typed."""
    cs = await gather_limited(makers or [make for _ in range(callers)], at_once)
    stalled = None
    if spy:
        # The callers' output fills the stalled console's buffer before the
        # echoes are timed; the flood is sent with and without the spy alike.
        stalled = await spy()
    if spy is not None:
        for c in cs:
            c.send("flood 262144\r")
        for c in cs:
            if not await c.count(262144, b"FLOOD END\r\n"):
                raise RuntimeError("flood cut short")
    for c in cs:
        c.send("echo on\r")
    await asyncio.sleep(0.3)
    for c in cs:
        c.buf.clear()
    if ECHO_CLIENT:
        before = [cpu_of(f()) for f in cpu] if cpu else None
        t0 = now()
        stolen = stolen_ms()
        watch = asyncio.ensure_future(runnable_watch())
        try:
            rtts = await native_echo(cs, rounds, gap)
        finally:
            watch.cancel()
        share = [cpu_share(b, now() - t0) for b in before] if cpu else None
        RUNNABLE.append(statistics.mean(RUNQ) if RUNQ else float("nan"))
        STOLEN.append(stolen_ms() - stolen)
        for c in cs:
            c.close()
        if stalled:
            stalled.close()
        return pct(rtts, 50), pct(rtts, 99), max(rtts), share
    rtts = []

    async def one(c):
        await asyncio.sleep(gap * (hash(id(c)) % 1000) / 1000.0)
        for i in range(rounds):
            key = b"xyzw"[i % 4 : i % 4 + 1]
            t0 = now()
            c.send(key)
            if not await c.expect(key, 10):
                raise RuntimeError("echo lost")
            rtts.append((now() - t0) * 1000.0)
            await asyncio.sleep(gap)

    before = [cpu_of(f()) for f in cpu] if cpu else None
    t0 = now()
    await asyncio.gather(*(one(c) for c in cs))
    share = [cpu_share(b, now() - t0) for b in before] if cpu else None
    for c in cs:
        c.close()
    if stalled:
        stalled.close()
    return pct(rtts, 50), pct(rtts, 99), max(rtts), share


async def gather_limited(makers, limit):
    sem = asyncio.Semaphore(limit)

    async def run(m):
        async with sem:
            return await m()

    return await asyncio.gather(*(run(m) for m in makers))


async def first_prompt(port, runs):
    times = []
    for _ in range(runs):
        t0 = now()
        c = await Caller.connect(port)
        if not await c.expect(NAME_PROMPT):
            raise RuntimeError("no prompt")
        times.append((now() - t0) * 1000.0)
        c.close()
    return statistics.median(times)


async def game_start(port, name, runs):
    times = []
    for _ in range(runs):
        c = await log_in(port, name)
        t0 = now()
        c.send("A")
        if not await c.expect(b"TESTDOOR START"):
            raise RuntimeError("no game")
        times.append((now() - t0) * 1000.0)
        await c.expect(b"READY\r\n")
        c.close()
        await asyncio.sleep(0.05)
    return statistics.median(times)


async def socat_start(port, runs):
    times = []
    for _ in range(runs):
        t0 = now()
        c = await Caller.connect(port, telnet=False)
        if not await c.expect(b"TESTDOOR START"):
            raise RuntimeError("socat: no game")
        times.append((now() - t0) * 1000.0)
        c.close()
    return statistics.median(times)


async def logins_per_second(port, names, seconds):
    done = 0
    t0 = now()
    i = 0
    while now() - t0 < seconds:
        c = await log_in(port, names[i % len(names)])
        c.close()
        done += 1
        i += 1
    return done / (now() - t0)


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def processes():
    """pid -> (parent pid, name) of every process."""
    out = {}
    for d in os.listdir("/proc"):
        if not d.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % d) as f:
                head, rest = f.read().rsplit(")", 1)
            out[int(d)] = (int(rest.split()[1]), head.split("(", 1)[1])
        except (OSError, IndexError, ValueError):
            pass
    return out


def tree(pid):
    """The process and all its descendants."""
    procs = processes()
    kids = {}
    for p, (pp, _) in procs.items():
        kids.setdefault(pp, []).append(p)
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo += kids.get(p, [])
    return found


def relay_of(pid):
    """The relay's own processes in its tree, without the games it runs."""
    procs = processes()
    name = procs.get(pid, (0, ""))[1]
    return [p for p in tree(pid) if procs.get(p, (0, ""))[1] == name]


def cpu_of(pids):
    """Nanoseconds on a CPU of each thread of these processes (schedstat is
    exact, where the ticks of /proc/PID/stat lose a short-lived or nearly
    idle process's time)."""
    ns = {}
    for p in pids:
        try:
            tasks = os.listdir("/proc/%d/task" % p)
        except OSError:
            continue
        for t in tasks:
            try:
                with open("/proc/%d/task/%s/schedstat" % (p, t)) as f:
                    ns[(p, t)] = int(f.read().split()[0])
            except (OSError, IndexError, ValueError):
                pass
    return ns


def cpu_share(before, seconds):
    """Percent of one core the threads in `before` used since then (a
    thread gone since counts what it had used up to the start)."""
    used = 0
    for (p, t), n in before.items():
        try:
            with open("/proc/%d/task/%s/schedstat" % (p, t)) as f:
                used += int(f.read().split()[0]) - n
        except (OSError, IndexError, ValueError):
            pass
    return used / 1e9 / seconds * 100.0


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


async def idle(pid, cs, seconds):
    """CPU share of one core and RSS of the server with these callers idle."""
    await asyncio.sleep(1.0)
    hz = os.sysconf("SC_CLK_TCK")
    a = cpu_ticks(pid)
    t0 = now()
    await asyncio.sleep(seconds)
    share = (cpu_ticks(pid) - a) / hz / (now() - t0) * 100.0
    return share, rss_kib(pid) / 1024.0


async def park(makers, limit=40):
    return await gather_limited(makers, limit)


async def burst(port, n, timeout):
    """How many of n callers connecting at once get the name prompt, how long
    that took, and why the others did not."""
    why = {}

    async def one():
        try:
            c = await Caller.connect(port)
            ok = await c.expect(NAME_PROMPT, timeout)
            c.close()
            if not ok:
                why["no prompt"] = why.get("no prompt", 0) + 1
            return ok
        except OSError as e:
            key = type(e).__name__
            why[key] = why.get(key, 0) + 1
            return False

    t0 = now()
    results = await asyncio.gather(*(one() for _ in range(n)))
    return sum(results), now() - t0, why


# --- the run ---------------------------------------------------------------


def load_note():
    try:
        with open("/proc/loadavg") as f:
            return "load average " + " ".join(f.read().split()[:3])
    except OSError:
        return "load unknown"


async def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--telnet", type=int, required=True)
    ap.add_argument("--socat", type=int, default=0)
    ap.add_argument("--rlogin", type=int, default=0)
    ap.add_argument("--pid", type=int, required=True)
    ap.add_argument("--few-users", type=int, default=1)  # accounts of the small store
    ap.add_argument("--many-port", type=int, default=0)  # a server with the large store
    ap.add_argument("--many-users", type=int, default=0)
    ap.add_argument("--bytes", type=int, default=100 << 20)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--echo-callers", type=int, default=200)
    ap.add_argument("--echo-rounds", type=int, default=20)
    ap.add_argument("--echo-runs", type=int, default=5)
    ap.add_argument("--idle", type=int, default=1000)
    ap.add_argument("--idle-seconds", type=float, default=10)
    ap.add_argument("--burst", type=int, default=1000)
    ap.add_argument("--login-seconds", type=float, default=5)
    ap.add_argument("--only", default="")  # run only the sections whose names hold this
    ap.add_argument("--socat-pid", type=int, default=0)  # socat's listener, for its CPU
    ap.add_argument("--typing", type=int, default=1000)  # callers typing every 200 ms
    ap.add_argument("--web", type=int, default=0)  # kelvsrv's web port
    ap.add_argument("--web-socat", type=int, default=0)  # the forwarder in front of socat
    ap.add_argument("--echo-client", default="")  # kbench-echo; without it this loop times echoes
    ap.add_argument("--admin-key", default="")  # kelvsrv.key of the server: the stalled-spy rows
    a = ap.parse_args()
    global ECHO_CLIENT
    ECHO_CLIENT = a.echo_client if a.echo_client and os.access(a.echo_client, os.X_OK) else None

    rows = []  # (what, kelvsrv, socat or None, unit, note)
    telnet = {}  # kelvsrv's telnet figures, which the web rows are held to

    def row(what, k, s=None, unit="", note=""):
        rows.append((what, k, s, unit, note))

    def leftovers():
        """Processes of the section before still ending: kelvsrv's games,
        socat's per-connection copies and theirs."""
        n = 0
        if a.pid:
            n += len(tree(a.pid)) - len(relay_of(a.pid))
        if a.socat_pid:
            n += len(tree(a.socat_pid)) - 1
        return n

    async def section(name, coro):
        if a.only and a.only not in name:
            coro.close()
            return
        # Each section starts on a quiet machine: what the last one started
        # (a thousand games, say) is not still ending during this one.
        end = now() + 30
        if leftovers() > 0:
            while leftovers() > 0 and now() < end:
                await asyncio.sleep(0.2)
            await asyncio.sleep(0.5)
        # One failed measurement is reported in the table; the rest still run.
        try:
            await coro
        except Exception as e:  # noqa: BLE001 - any failure is a row
            rows.append((name, None, None, "", "FAILED: %s" % str(e)[:160]))

    user0 = "bench0"
    kel_game = lambda: log_in(a.telnet, user0, game="A")

    # A game has at most 250 nodes: idle players spread over games A, B, ...
    def kel_game_n(i):
        return lambda: log_in(a.telnet, user0, game=chr(ord("A") + i // 250))
    # Each echo caller needs an account of its own only for the slot table's
    # sake; one account may log on many times.
    soc_game = (lambda: socat_game(a.socat)) if a.socat else None

    async def m_throughput():
        k = await throughput(kel_game, a.bytes, a.runs)
        s = await throughput(soc_game, a.bytes, a.runs) if soc_game else None
        telnet["throughput"] = k
        row("throughput telnet", k, s, "MiB/s", "%d MiB, median of %d" % (a.bytes >> 20, a.runs))
        if a.rlogin:
            r = await throughput(lambda: rlogin_game(a.rlogin, "rbench"), a.bytes, a.runs)
            row("throughput rlogin", r, s, "MiB/s", "%d MiB, median of %d" % (a.bytes >> 20, a.runs))

    def machine_note():
        """The last echo run's (runnable threads, ms stolen by the host)."""
        return (RUNNABLE[-1] if RUNNABLE else float("nan"),
                STOLEN[-1] if STOLEN else float("nan"))

    def tail_row(what, ks, ss, kq, sq):
        # The tail run by run, beside how busy the machine was in each and how
        # long the host stopped it: kelvsrv p99 / socat p99 (runnable threads;
        # ms stolen in kelvsrv's run / in socat's), so a slow run can be told
        # from a busy or a stopped one.
        if not ss:
            return
        won = sum(1 for x, y in zip(ks, ss) if x[1] <= y[1])
        runs = ", ".join("%.2f/%.2f (%.0f; %.0f/%.0f)" % (x[1], y[1], (q[0] + r[0]) / 2, q[1], r[1])
                         for x, y, q, r in zip(ks, ss, kq, sq))
        row("echo p99 runs at most socat, %s" % what, float(won), None, "runs",
            "kelvsrv at most socat's in %d of %d: %s" % (won, len(ks), runs))

    async def m_echo(n):
        # The two sides take turns, a.echo_runs times each, and each figure is the
        # median of its runs: a passing stir on the machine (the client's
        # own pauses above all) then moves neither side's figure alone.
        gap = 0.05 if n > 1 else 0.01
        ks, ss, kq, sq = [], [], [], []
        for _ in range(a.echo_runs):
            ks.append(await echo(kel_game, n, a.echo_rounds, gap))
            kq.append(machine_note())
            if soc_game:
                ss.append(await echo(soc_game, n, a.echo_rounds, gap))
                sq.append(machine_note())
        k = [statistics.median(r[i] for r in ks) for i in range(3)]
        s = [statistics.median(r[i] for r in ss) for i in range(3)] if ss else (None, None, None)
        telnet["p99 %d" % n] = k[1]
        for label, kv, sv in zip(("p50", "p99", "max"), k, s):
            row("echo %s, %d caller(s)" % (label, n), kv, sv, "ms",
                "median of %d runs each, taking turns" % a.echo_runs)
        tail_row("%d" % n, ks, ss, kq, sq)

    async def m_typing(n):
        # Many callers in games typing slowly: 5 keys a second each. CPU is
        # the relay's own processes (kelvsrv; socat's listener and its
        # per-connection copies) and, apart, the whole tree with the games.
        gap = 0.2
        makers = [kel_game_n(i) for i in range(n)]
        ks, ss, kq, sq = [], [], [], []
        for _ in range(a.echo_runs):
            ks.append(await echo(None, n, a.echo_rounds, gap, makers=makers,
                                 cpu=[lambda: relay_of(a.pid), lambda: tree(a.pid)]))
            kq.append(machine_note())
            if soc_game:
                ss.append(await echo(soc_game, n, a.echo_rounds, gap, cpu=[
                    lambda: relay_of(a.socat_pid) if a.socat_pid else [],
                    lambda: tree(a.socat_pid) if a.socat_pid else []]))
                sq.append(machine_note())
        k = [statistics.median(r[i] for r in ks) for i in range(3)]
        s = [statistics.median(r[i] for r in ss) for i in range(3)] if ss else [None] * 3
        note = "a key every 200 ms each, median of %d runs each" % a.echo_runs
        for label, kv, sv in zip(("p50", "p99", "max"), k, s):
            row("echo %s, %d typing" % (label, n), kv, sv, "ms", note)
        tail_row("%d typing" % n, ks, ss, kq, sq)
        for j, (label, what) in enumerate((
                ("relay CPU", "kelvsrv alone; socat: all its own processes"),
                ("CPU with the games", "the whole tree: relay and games"))):
            kc = statistics.median(r[3][j] for r in ks)
            sc = statistics.median(r[3][j] for r in ss) if ss and a.socat_pid else None
            row("%s, %d typing" % (label, n), kc, sc, "% core", what)

    web_game = lambda: web_log_in(a.web, user0, game="A")
    web_soc = (lambda: web_socat_game(a.web_socat)) if a.web_socat else None

    def against_telnet(value, key):
        base = telnet.get(key)
        return "; %.2fx the telnet row" % (value / base) if base else ""

    async def m_web():
        ref = "socat behind bench/wsfwd.py"
        t = []
        for _ in range(15):
            t0 = now()
            c = await ws_connect(a.web)
            if not await c.expect(NAME_PROMPT):
                raise RuntimeError("web: no prompt")
            t.append((now() - t0) * 1000.0)
            c.close()
        r = []
        if web_soc:
            for _ in range(15):
                t0 = now()
                c = await ws_connect(a.web_socat, page=False)
                if not await c.expect(b"TESTDOOR START"):
                    raise RuntimeError("web forwarder: no game")
                r.append((now() - t0) * 1000.0)
                c.close()
        row("web first prompt p50", statistics.median(t),
            statistics.median(r) if r else None, "ms",
            "upgrade to the name prompt (%s: to the game's first byte)" % ref)
        k = await throughput(web_game, a.bytes, a.runs)
        s = await throughput(web_soc, a.bytes, a.runs) if web_soc else None
        row("throughput web", k, s, "MiB/s", "%d MiB, median of %d; %s%s" % (
            a.bytes >> 20, a.runs, ref, against_telnet(k, "throughput")))
        for n in (1, a.echo_callers):
            gap = 0.05 if n > 1 else 0.01
            ks, ss, ts = [], [], []
            relay = [lambda: relay_of(a.pid)]
            for _ in range(a.echo_runs):
                # The web port answers only so many upgrades in hand at once
                # (503 past that): the callers come in a few at a time.
                ks.append(await echo(web_game, n, a.echo_rounds, gap, at_once=8, cpu=relay))
                if web_soc:
                    ss.append(await echo(web_soc, n, a.echo_rounds, gap, at_once=8))
                # Telnet callers take their turn too, coming in the same way:
                # what the web way in adds is then measured on the same
                # machine at the same moment, not a section earlier, and so
                # is what it costs the server.
                ts.append(await echo(kel_game, n, a.echo_rounds, gap, at_once=8, cpu=relay))
            k = [statistics.median(r[i] for r in ks) for i in range(3)]
            s = [statistics.median(r[i] for r in ss) for i in range(3)] if ss else (None,) * 3
            t = [statistics.median(r[i] for r in ts) for i in range(3)]
            for label, kv, sv in zip(("p50", "p99"), k, s):
                row("web echo %s, %d caller(s)" % (label, n), kv, sv, "ms",
                    "median of %d runs each; %s%s" % (a.echo_runs, ref, against_telnet(
                        kv, "p99 %d" % n) if label == "p99" else ""))
            row("web echo p99 / telnet's in turn, %d" % n, k[1], t[1], "ms",
                "2nd column: telnet callers taking turns with the web ones, not socat")
            row("relay CPU, web / telnet in turn, %d" % n,
                statistics.median(r[3][0] for r in ks), statistics.median(r[3][0] for r in ts),
                "% core", "kelvsrv alone while the keys are typed; 2nd column: the telnet turns")

    async def m_stalled_spy():
        # The same caller's echoes with and without a console that spies on
        # it and has stopped reading; the runs take turns as above. The
        # second column is kelvsrv without the spy, not socat.
        # Five times the rounds of the echo rows: one caller's p99 needs them.
        gap, rounds = 0.01, a.echo_rounds * 5
        spied, plain = [], []
        spy = lambda: stalled_spy(a.admin_key, user0)
        for _ in range(a.echo_runs):
            plain.append(await echo(kel_game, 1, rounds, gap, spy=False))
            spied.append(await echo(kel_game, 1, rounds, gap, spy=spy))
        for i, label in ((0, "p50"), (1, "p99"), (2, "max")):
            row("echo %s, stalled spy (vs none)" % label, statistics.median(r[i] for r in spied),
                statistics.median(r[i] for r in plain), "ms",
                "1 caller, %d echoes after 256 KiB, median of %d runs; 2nd column: no spy"
                % (rounds, a.echo_runs))

    async def m_latency():
        # The echo runs before leave hundreds of games and relays ending:
        # they are given a moment to go, so that neither side pays for them.
        await asyncio.sleep(2.0)
        row("first prompt p50", await first_prompt(a.telnet, 15), None, "ms",
            "connect to the name prompt")
        row("game start p50", await game_start(a.telnet, user0, 15),
            await socat_start(a.socat, 15) if a.socat else None, "ms",
            "menu key to the game's first byte (socat: connect to it)")

    few = [0.0]

    async def m_logins_few():
        names = ["bench%d" % i for i in range(a.few_users)]
        few[0] = await logins_per_second(a.telnet, names, a.login_seconds)
        row("log-ins/s, %d account(s)" % a.few_users, few[0], None, "/s")

    async def m_logins_many():
        step = max(1, a.many_users // 97)
        many_names = ["bench%d" % i for i in range(0, a.many_users, step)]
        many = await logins_per_second(a.many_port, many_names, a.login_seconds)
        row("log-ins/s, %d accounts" % a.many_users, many, None, "/s",
            "%.2fx the small store" % (many / few[0] if few[0] else float("nan")))

    # Idle callers: at the name prompt, at the menu, in a game.
    async def at_prompt():
        c = await Caller.connect(a.telnet)
        if not await c.expect(NAME_PROMPT):
            raise RuntimeError("no prompt")
        return c

    async def m_idle(label, maker):
        cs = await park([maker(i) for i in range(a.idle)])
        try:
            share, rss = await idle(a.pid, cs, a.idle_seconds)
            row("idle CPU, %d at the %s" % (a.idle, label), share, None, "% core")
            row("RSS, %d at the %s" % (a.idle, label), rss, None, "MiB")
        finally:
            for c in cs:
                c.close()
            await asyncio.sleep(3.0)

    async def m_burst():
        got, took, why = await burst(a.telnet, a.burst, 60)
        row("burst of %d connects: prompts" % a.burst, got, None, "",
            "all within %.1f s" % took if got == a.burst else
            "%d never got it: %s" % (a.burst - got, why))

    await section("throughput telnet", m_throughput())
    for n in (1, a.echo_callers):
        await section("echo, %d caller(s)" % n, m_echo(n))
    if a.admin_key:
        await section("echo, stalled spy", m_stalled_spy())
    if a.typing:
        await section("echo, %d typing" % a.typing, m_typing(a.typing))
    if a.web:
        await section("web", m_web())
    await section("first prompt / game start", m_latency())
    await section("log-ins/s, few accounts", m_logins_few())
    if a.many_port:
        await section("log-ins/s, many accounts", m_logins_many())
    for label, maker in (
        ("prompt", lambda i: at_prompt),
        ("menu", lambda i: (lambda: log_in(a.telnet, user0))),
        ("game", kel_game_n),
    ):
        await section("idle at the " + label, m_idle(label, maker))
    await section("burst", m_burst())

    print("kelvsrv against socat, loopback, %s at the end" % load_note())
    print("%-36s %12s %12s %8s  %s" % ("measure", "kelvsrv", "socat", "ratio", "note"))
    for what, k, s, unit, note in rows:
        ratio = ("%.2fx" % (k / s)) if (s and k is not None) else ""
        sk = "%.2f" % s if s is not None else "-"
        kk = "%.2f" % k if k is not None else "-"
        print("%-36s %12s %12s %8s  %s" % (what, kk, sk, ratio, (unit + " " + note).strip()))
    sys.stdout.flush()


if __name__ == "__main__":
    asyncio.run(main())
