"""A WebSocket server of python3-websockets on loopback, for the client's
interop test. The request path names what it does; it prints "port N" once
listening and one line per outcome the test waits for. It ends when its
standard input closes (the test ends it so, or by a signal)."""
import asyncio
import http
import sys

try:
    import websockets
    from websockets.frames import OP_BINARY, OP_CONT, OP_PING, OP_PONG, OP_TEXT, Frame
    from websockets.legacy.server import WebSocketServerProtocol
except ImportError:
    print("missing python3-websockets", flush=True)
    sys.exit(3)


def tell(*words):
    print(*words, flush=True)


def pattern(n):
    return bytes(i % 251 for i in range(n))


def raw(opcode, data, rsv=0, mask=False):
    """A frame as the library writes it, then bent as the case needs."""
    out = bytearray(Frame(OP_BINARY, data).serialize(mask=mask))
    out[0] = (out[0] & 0x80) | rsv | opcode
    return bytes(out)


class Peer(WebSocketServerProtocol):
    def write_http_response(self, status, headers, body=None):
        if self.path == "/wrong-accept":
            del headers["Sec-WebSocket-Accept"]
            headers["Sec-WebSocket-Accept"] = "AAAAAAAAAAAAAAAAAAAAAAAAAAA="
        elif self.path == "/no-upgrade":
            del headers["Upgrade"]
        super().write_http_response(status, headers, body)


async def refuse(path, request_headers):
    if path == "/refuse":
        return http.HTTPStatus.FORBIDDEN, [], b"not here\n"
    return None


FAULTS = {
    "/fault/masked": raw(0x2, b"masked", mask=True),
    "/fault/rsv1": raw(0x2, b"x", rsv=0x40),
    "/fault/rsv3": raw(0x2, b"x", rsv=0x10),
    "/fault/opcode3": raw(0x3, b"x"),
    "/fault/opcode11": raw(0xB, b"x"),
    "/fault/close-one-byte": raw(0x8, b"\x03"),
    "/fault/close-code-1005": raw(0x8, b"\x03\xed"),
    "/fault/close-code-999": raw(0x8, b"\x03\xe7"),
    "/fault/close-reason": raw(0x8, b"\x03\xe8\xff"),
}


async def closed(ws, name):
    await asyncio.wait_for(ws.wait_closed(), 10)
    tell(name, "closed", ws.close_code)


async def handler(ws):
    path = ws.path
    words = path.strip("/").split("/")
    if path == "/echo":
        try:
            async for message in ws:
                await ws.send(message)
        finally:
            tell("echo closed", ws.close_code)
    elif path == "/lengths":
        for n in (0, 1, 125, 126, 127, 65535, 65536, 100000):
            await ws.send(pattern(n))
        await ws.send("caf\u00e9 \U0001F600")
        await closed(ws, "lengths")
    elif path == "/fragments":
        # Control frames between the fragments of one message, then text
        # cut inside a character.
        await ws.write_frame(False, OP_BINARY, b"fr")
        pong = await ws.ping(b"between")
        await ws.write_frame(False, OP_CONT, b"ag")
        await ws.write_frame(True, OP_PONG, b"unasked")
        await ws.write_frame(True, OP_CONT, b"ments")
        await ws.write_frame(False, OP_TEXT, b"caf\xc3")
        await ws.write_frame(True, OP_CONT, b"\xa9")
        await asyncio.wait_for(pong, 10)
        tell("fragments pong")
        await closed(ws, "fragments")
    elif path == "/close":
        await ws.close(1001, "going away")
        tell("close echoed", ws.close_code)
    elif path == "/half":
        # Half a header, then nothing until the client speaks.
        ws.transport.write(b"\x82\x7e")
        tell("half sent")
        await ws.recv()
        ws.transport.write(b"\x01\x01" + pattern(257))
        await closed(ws, "half")
    elif words[0] == "send" and len(words) == 3:
        # /send/A/B: one message of A + B bytes, in two fragments when B > 0.
        a, b = int(words[1]), int(words[2])
        await ws.send([b"a" * a, b"b" * b] if b else b"a" * a)
        await closed(ws, path)
    elif path == "/fault/utf8":
        await ws.write_frame(True, OP_TEXT, b"ok \xff\xfe")
        await closed(ws, path)
    elif path in FAULTS:
        ws.transport.write(FAULTS[path])
        await closed(ws, path)
    else:
        await ws.wait_closed()


async def main():
    async with websockets.serve(handler, "127.0.0.1", 0, create_protocol=Peer, process_request=refuse,
                                max_size=None, compression=None, ping_interval=None) as server:
        tell("port", server.sockets[0].getsockname()[1])
        done = asyncio.get_running_loop().create_future()
        asyncio.get_running_loop().add_reader(sys.stdin.fileno(), lambda: done.done() or done.set_result(None))
        await done


asyncio.run(main())
