"""A WebSocket that echoes text frames, enough to prove wss:// works: the
probe server answers an upgrade on /ws with it."""

from __future__ import annotations

import base64
import hashlib
import ssl
import struct


def serve_websocket_echo(handler):
    """Takes over `handler`'s (an http.server request handler's) connection."""
    key = handler.headers["Sec-WebSocket-Key"]
    accept = base64.b64encode(hashlib.sha1((key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").encode()).digest())
    handler.send_response(101)
    handler.send_header("Upgrade", "websocket")
    handler.send_header("Connection", "Upgrade")
    handler.send_header("Sec-WebSocket-Accept", accept.decode())
    handler.end_headers()
    handler.wfile.flush()
    handler.close_connection = True
    try:
        while True:
            head = handler.rfile.read(2)
            if len(head) < 2:
                return
            opcode, length = head[0] & 0x0F, head[1] & 0x7F
            if length == 126:
                length = struct.unpack(">H", handler.rfile.read(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", handler.rfile.read(8))[0]
            mask = handler.rfile.read(4) if head[1] & 0x80 else b"\0\0\0\0"
            data = bytes(b ^ mask[i % 4] for i, b in enumerate(handler.rfile.read(length)))
            if opcode == 0x8:  # close
                handler.wfile.write(b"\x88\x00")
                return
            if opcode == 0x1:
                out = b"echo:" + data
                header = bytes([0x81, len(out)]) if len(out) < 126 else bytes([0x81, 126]) + struct.pack(">H", len(out))
                handler.wfile.write(header + out)
                handler.wfile.flush()
    except (OSError, ssl.SSLError):
        return
