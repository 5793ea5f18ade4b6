#!/usr/bin/python3
"""An SSH caller for the end-to-end tests, on Python's paramiko.

    sshdrive.py PORT USER PASSWORD STEP...

Logs in to 127.0.0.1:PORT, asks for a PTY (xterm, 80x24 unless a step says)
and a shell, and runs the steps in order. It behaves as a terminal does: it
answers every cursor-position request (ESC [ 6 n) at once.

Steps:
  auth=password | auth=kbdint   how to log in (before "open"; password by default)
  env=NAME=VALUE                an environment value sent before the shell
  size=COLSxROWS                the PTY's size at the start
  open                          log in and start the shell
  expect=TEXT                   wait up to 10 s for TEXT in what arrived (escape
                                sequences taken out), past what was consumed
  send=TEXT                     type TEXT (\\r, \\x1b and the like are read)
  resize=COLSxROWS              a window change
  exec=COMMAND                  log in if need be, then an exec request on a new
                                channel: must be refused
  tries=N                       N password log-ins on one connection, each must be
                                refused; the server must then have closed it
  forward=PORT                  a direct-tcpip channel to 127.0.0.1:PORT: must be refused
  remote=PORT                   a remote port forward (tcpip-forward): must be refused
  closed                        wait up to 10 s for the server to end the channel
  hostkey                       print the server's host key fingerprint

Exit code 0 when every step did what it should; 2 when the log-in was
refused; 1 for any other failure. What arrived is printed at the end.
"""
import base64
import hashlib
import re
import socket
import sys
import time

import paramiko

ESC_SEQ = re.compile(rb"\x1b\[[0-9;?]*[ -/]*[@-~]")


class Caller:
    def __init__(self, port, user, password):
        self.port, self.user, self.password = port, user, password
        self.auth = "password"
        self.env = {}
        self.size = (80, 24)
        self.raw = b""
        self.plain = ""
        self.used = 0
        self.transport = None
        self.chan = None

    def connect(self):
        sock = socket.create_connection(("127.0.0.1", self.port), timeout=10)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.transport = paramiko.Transport(sock)
        self.transport.start_client(timeout=10)

    def login(self):
        if self.transport is None:
            self.connect()
        try:
            if self.auth == "kbdint":
                def handler(title, instructions, prompts):
                    return [self.password for _ in prompts]
                self.transport.auth_interactive(self.user, handler)
            else:
                self.transport.auth_password(self.user, self.password)
        except paramiko.AuthenticationException as e:
            print("AUTH REFUSED: %s" % e)
            return False
        except (paramiko.SSHException, EOFError, OSError) as e:
            print("AUTH ENDED: %s" % e)
            return False
        return self.transport.is_authenticated()

    def open(self):
        if not self.login():
            sys.exit(2)
        self.chan = self.transport.open_session(timeout=10)
        for k, v in self.env.items():
            self.chan.set_environment_variable(k, v)
        self.chan.get_pty(term="xterm", width=self.size[0], height=self.size[1])
        self.chan.invoke_shell()
        self.chan.settimeout(0.1)

    def pump(self, seconds):
        end = time.time() + seconds
        while time.time() < end:
            try:
                data = self.chan.recv(65536)
            except socket.timeout:
                if self.chan.closed or self.chan.exit_status_ready():
                    return False
                continue
            if not data:
                return False
            self.take(data)
            return True
        return True

    def take(self, data):
        # A terminal answers the cursor-position request at once.
        for _ in range(data.count(b"\x1b[6n")):
            self.chan.sendall(b"\x1b[%d;%dR" % (1, 1))
        self.raw += data
        self.plain = ESC_SEQ.sub(b"", self.raw).decode("latin-1")

    def expect(self, text, seconds=10.0):
        end = time.time() + seconds
        while True:
            at = self.plain.find(text, self.used)
            if at >= 0:
                self.used = at + len(text)
                return True
            left = end - time.time()
            if left <= 0:
                return False
            if not self.pump(min(left, 0.5)) and self.plain.find(text, self.used) < 0:
                if self.chan.closed or self.chan.eof_received:
                    return False

    def wait_closed(self, seconds=10.0):
        end = time.time() + seconds
        while time.time() < end:
            if not self.pump(0.2):
                if self.chan.closed or self.chan.eof_received:
                    return True
        return self.chan.closed or self.chan.eof_received


def refused(fn):
    try:
        fn()
    except (paramiko.ChannelException, paramiko.SSHException, EOFError) as e:
        print("refused as it should be: %s" % e)
        return True
    return False


def main():
    port, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    c = Caller(port, user, password)
    ok = True
    for step in sys.argv[4:]:
        name, _, arg = step.partition("=")
        if name == "auth":
            c.auth = arg
        elif name == "env":
            k, _, v = arg.partition("=")
            c.env[k] = v
        elif name == "size":
            w, h = arg.split("x")
            c.size = (int(w), int(h))
        elif name == "open":
            c.open()
        elif name == "expect":
            ok = c.expect(arg)
        elif name == "send":
            c.chan.sendall(arg.encode("latin-1").decode("unicode_escape").encode("latin-1"))
        elif name == "resize":
            w, h = arg.split("x")
            c.chan.resize_pty(width=int(w), height=int(h))
        elif name == "tries":
            c.connect()
            for i in range(int(arg)):
                if not c.transport.is_active():
                    print("closed by the server after %d tries" % i)
                    ok = False
                    break
                try:
                    c.transport.auth_password(c.user, c.password)
                    print("try %d: logged in" % (i + 1))
                    ok = False
                    break
                except paramiko.AuthenticationException:
                    print("try %d: refused" % (i + 1))
                except (paramiko.SSHException, EOFError, OSError) as e:
                    print("try %d: connection ended: %s" % (i + 1, e))
            end = time.time() + 5
            while ok and c.transport.is_active() and time.time() < end:
                time.sleep(0.1)
            if ok and c.transport.is_active():
                print("the server kept the connection open")
                ok = False
        elif name == "exec":
            if c.transport is None and not c.login():
                sys.exit(2)
            def run():
                ch = c.transport.open_session(timeout=10)
                ch.exec_command(arg)
            ok = refused(run)
        elif name == "forward":
            ok = refused(lambda: c.transport.open_channel(
                "direct-tcpip", ("127.0.0.1", int(arg)), ("127.0.0.1", 1), timeout=10))
        elif name == "remote":
            ok = refused(lambda: c.transport.request_port_forward("127.0.0.1", int(arg)))
        elif name == "closed":
            ok = c.wait_closed()
        elif name == "hostkey":
            if c.transport is None:
                c.connect()
            key = c.transport.get_remote_server_key()
            digest = base64.b64encode(hashlib.sha256(key.asbytes()).digest()).decode().rstrip("=")
            print("HOSTKEY %s SHA256:%s" % (key.get_name(), digest))
        else:
            print("unknown step %s" % step)
            ok = False
        if not ok:
            print("STEP FAILED: %s" % step)
            break
    print("--- received ---")
    print(c.plain[-3000:])
    sys.stdout.flush()
    if c.transport is not None:
        c.transport.close()
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
