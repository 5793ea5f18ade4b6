#!/usr/bin/python3
"""SSH rows of the benchmark (bench/run.sh): kelvsrv's SSH port against
OpenSSH's sshd whose ForceCommand runs socat to the same game program, on
the same machine in the same run. The client is paramiko (one thread per
caller), the same client for both sides, so only the ratios mean anything.

Rows: first prompt (connect, key exchange, log-in and the shell up to the
first screen), key echo p50/p99 with 1 and many callers typing in the game
(the test door echoing), and throughput of the game's output.

kelvsrv callers log in with a password (account bench0, secret1); sshd's
with a key (sshd here runs without PAM, so it has no password to check).
"""
import argparse
import os
import re
import socket
import statistics
import sys
import threading
import time

import paramiko

ESC = re.compile(rb"\x1b\[[0-9;?]*[ -/]*[@-~]")


class Caller:
    def __init__(self, port, user, password=None, key=None):
        sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.t = paramiko.Transport(sock)
        self.t.start_client(timeout=30)
        if key:
            self.t.auth_publickey(user, paramiko.Ed25519Key.from_private_key_file(key))
        else:
            self.t.auth_password(user, password)
        self.ch = self.t.open_session(timeout=30)
        self.ch.get_pty(term="xterm", width=80, height=24)
        self.ch.invoke_shell()
        self.ch.settimeout(30)
        self.buf = b""

    def recv(self):
        data = self.ch.recv(1 << 16)
        if not data:
            raise EOFError("the server closed the channel")
        # A terminal answers the cursor-position request.
        for _ in range(data.count(b"\x1b[6n")):
            self.ch.sendall(b"\x1b[1;1R")
        return data

    def expect(self, text):
        while text not in ESC.sub(b"", self.buf):
            self.buf += self.recv()
        plain = ESC.sub(b"", self.buf)
        self.buf = plain[plain.index(text) + len(text):]

    def close(self):
        try:
            self.t.close()
        except Exception:  # noqa: BLE001
            pass


def to_game(side):
    """A caller in the game with the door echoing; the time to the first
    screen (the menu for kelvsrv, the door's first line for sshd)."""
    t0 = time.perf_counter()
    c = Caller(side["port"], side["user"], side.get("password"), side.get("key"))
    if side["menu"]:
        c.expect(b"Your choice: ")
        first = time.perf_counter() - t0
        c.ch.sendall(b"a")
    c.expect(b"READY")
    if not side["menu"]:
        first = time.perf_counter() - t0
    c.ch.sendall(b"echo on\r")
    time.sleep(0.2)
    c.buf = b""
    return c, first


def first_prompt(side, runs):
    times = []
    for _ in range(runs):
        c, first = to_game(side)
        times.append(first * 1000)
        c.close()
    return statistics.median(times)


def echo(side, callers, rounds, gap):
    cs = []
    lock = threading.Lock()

    failed = []

    def join():
        try:
            c, _ = to_game(side)
        except Exception as e:  # noqa: BLE001 - counted and reported
            with lock:
                failed.append(str(e) or type(e).__name__)
            return
        with lock:
            cs.append(c)

    threads = [threading.Thread(target=join) for _ in range(callers)]
    for i, t in enumerate(threads):
        t.start()
        if i % 20 == 19:
            time.sleep(0.2)  # no connection storm: the handshake is not what is timed
    for t in threads:
        t.join()
    times = []

    def typist(c):
        mine = []
        for _ in range(rounds):
            t0 = time.perf_counter()
            c.ch.sendall(b"x")
            got = b""
            while b"x" not in got:
                got += c.recv()
            mine.append((time.perf_counter() - t0) * 1000)
            time.sleep(gap)
        with lock:
            times.extend(mine)

    threads = [threading.Thread(target=typist, args=(c,)) for c in cs]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for c in cs:
        c.close()
    if failed:
        raise RuntimeError("%d of %d callers never reached the game (%s)"
                           % (len(failed), callers, failed[0][:60]))
    times.sort()
    return times[len(times) // 2], times[min(len(times) - 1, int(len(times) * 0.99))]


def throughput(side, nbytes, runs):
    rates = []
    for _ in range(runs):
        c, _ = to_game(side)
        c.ch.sendall(b"echo off\r")
        time.sleep(0.2)
        t0 = time.perf_counter()
        c.ch.sendall(b"flood %d\r" % nbytes)
        got = 0
        tail = b""
        while True:
            data = c.recv()
            got += len(data)
            tail = (tail + data)[-64:]
            if b"FLOOD END" in tail:
                break
        took = time.perf_counter() - t0
        if got < nbytes:
            raise RuntimeError("only %d of %d bytes came" % (got, nbytes))
        rates.append(nbytes / took / (1 << 20))
        c.close()
    return statistics.median(rates)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kelvsrv", type=int, required=True)  # kelvsrv's SSH port
    ap.add_argument("--sshd", type=int, default=0)  # the reference sshd's port
    ap.add_argument("--sshd-user", default="")
    ap.add_argument("--sshd-key", default="")
    ap.add_argument("--bytes", type=int, default=32 << 20)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--callers", type=int, default=200)
    ap.add_argument("--rounds", type=int, default=20)
    ap.add_argument("--prompts", type=int, default=15)
    a = ap.parse_args()
    kel = {"port": a.kelvsrv, "user": "bench0", "password": "secret1", "menu": True}
    ref = ({"port": a.sshd, "user": a.sshd_user, "key": a.sshd_key, "menu": False}
           if a.sshd else None)
    rows = []

    def measure(what, fn, unit, note):
        # Each side on its own: one side failing leaves the other's figure.
        got, why = {}, []
        for name, side in (("kelvsrv", kel), ("sshd", ref)):
            if side is None:
                continue
            try:
                got[name] = fn(side)
            except Exception as e:  # noqa: BLE001 - a failure is noted in the row
                why.append("%s FAILED: %s" % (name, str(e)[:120]))
        rows.append((what, got.get("kelvsrv"), got.get("sshd"), unit,
                     "; ".join(why) if why else note))

    measure("ssh first prompt p50", lambda side: first_prompt(side, a.prompts), "ms",
            "connect to the first screen (kelvsrv: password; sshd: key)")
    # Throughput before the many callers: sshd may fail some of them (past its
    # MaxStartups), and their handshakes still running slowed whatever was
    # measured next, on both sides.
    measure("ssh throughput", lambda side: throughput(side, a.bytes, a.runs), "MiB/s",
            "%d MiB, median of %d" % (a.bytes >> 20, a.runs))
    for n in (1, a.callers):
        gap = 0.05 if n > 1 else 0.01
        got = {}

        def run(side, n=n, gap=gap):
            key = "k" if side is kel else "s"
            got[key] = echo(side, n, a.rounds, gap)
            return got[key][0]
        measure("ssh echo p50, %d caller(s)" % n, run, "ms", "typing in the game")
        rows.append(("ssh echo p99, %d caller(s)" % n, got["k"][1] if "k" in got else None,
                     got["s"][1] if "s" in got else None, "ms", "typing in the game"))

    print()
    print("kelvsrv's SSH port against OpenSSH sshd + socat, loopback, paramiko client")
    print("%-36s %12s %12s %8s  %s" % ("measure", "kelvsrv", "sshd", "ratio", "note"))
    for what, k, s, unit, note in rows:
        ratio = ("%.2fx" % (k / s)) if (s and k is not None) else ""
        sk = "%.2f" % s if s is not None else "-"
        kk = "%.2f" % k if k is not None else "-"
        print("%-36s %12s %12s %8s  %s" % (what, kk, sk, ratio, (unit + " " + note).strip()))
    sys.stdout.flush()


if __name__ == "__main__":
    main()
