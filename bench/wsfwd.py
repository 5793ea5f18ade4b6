#!/usr/bin/env python3
"""The reference for the web rows: a small WebSocket-to-TCP forwarder, put in
front of socat as a web gateway would be. It answers the upgrade on any path,
forwards the payload of each client frame to a new TCP connection and each
read from that connection back as one binary frame.

Usage: wsfwd.py LISTEN_PORT TARGET_PORT"""
import asyncio
import base64
import hashlib
import socket
import sys

from wsproto import encode_frame, take_frame

GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC11B85"


def nodelay(writer):
    sock = writer.get_extra_info("socket")
    if sock is not None:
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)


async def to_tcp(ws_r, ws_w, tcp_w):
    """Client frames to the TCP side, unmasked."""
    buf = bytearray()
    while True:
        data = await ws_r.read(65536)
        if not data:
            return
        buf += data
        while True:
            got = take_frame(buf)
            if got is None:
                break
            opcode, payload = got
            if opcode == 0x8:
                return
            if opcode == 0x9:
                ws_w.write(encode_frame(0xA, payload))
            elif opcode in (0x0, 0x1, 0x2):
                tcp_w.write(payload)


async def to_ws(tcp_r, ws_w):
    while True:
        data = await tcp_r.read(65536)
        if not data:
            return
        ws_w.write(encode_frame(0x2, data))
        await ws_w.drain()


async def serve(ws_r, ws_w, target):
    nodelay(ws_w)
    try:
        head = await ws_r.readuntil(b"\r\n\r\n")
        key = b""
        for line in head.split(b"\r\n"):
            if line.lower().startswith(b"sec-websocket-key:"):
                key = line.split(b":", 1)[1].strip()
        accept = base64.b64encode(hashlib.sha1(key + GUID).digest())
        tcp_r, tcp_w = await asyncio.open_connection("127.0.0.1", target)
        nodelay(tcp_w)
        ws_w.write(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                   b"Connection: Upgrade\r\nSec-WebSocket-Accept: " + accept + b"\r\n\r\n")
        a = asyncio.ensure_future(to_tcp(ws_r, ws_w, tcp_w))
        b = asyncio.ensure_future(to_ws(tcp_r, ws_w))
        await asyncio.wait([a, b], return_when=asyncio.FIRST_COMPLETED)
        a.cancel()
        b.cancel()
        tcp_w.close()
    except (OSError, asyncio.IncompleteReadError, asyncio.LimitOverrunError):
        pass
    finally:
        ws_w.close()


async def main():
    listen, target = int(sys.argv[1]), int(sys.argv[2])
    server = await asyncio.start_server(lambda r, w: serve(r, w, target), "127.0.0.1", listen,
                                        backlog=4096)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())
