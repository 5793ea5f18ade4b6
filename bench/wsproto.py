"""WebSocket frames (RFC 6455) as the benchmark's client and its reference
forwarder both need them: one encoder and one parser."""
import struct


def encode_frame(opcode, payload, mask=None):
    """A final frame. With a mask (4 bytes) it is a client's frame, masked as
    a browser sends; without one, a server's."""
    n = len(payload)
    bit = 0x80 if mask else 0
    if n < 126:
        head = struct.pack("!BB", 0x80 | opcode, bit | n)
    elif n < 65536:
        head = struct.pack("!BBH", 0x80 | opcode, bit | 126, n)
    else:
        head = struct.pack("!BBQ", 0x80 | opcode, bit | 127, n)
    if not mask:
        return head + payload
    return head + mask + bytes(b ^ mask[i & 3] for i, b in enumerate(payload))


def take_frame(buf):
    """The first whole frame of buf (a bytearray) as (opcode, payload),
    removed from buf and unmasked; None while it is not all there."""
    if len(buf) < 2:
        return None
    n = buf[1] & 0x7F
    at = 2
    if n == 126:
        if len(buf) < 4:
            return None
        n = struct.unpack_from("!H", buf, 2)[0]
        at = 4
    elif n == 127:
        if len(buf) < 10:
            return None
        n = struct.unpack_from("!Q", buf, 2)[0]
        at = 10
    masked = buf[1] & 0x80
    if masked:
        at += 4
    if len(buf) < at + n:
        return None
    opcode = buf[0] & 0x0F
    payload = bytes(buf[at:at + n])
    if masked:
        mask = buf[at - 4:at]
        payload = bytes(b ^ mask[i & 3] for i, b in enumerate(payload))
    del buf[:at + n]
    return opcode, payload
