"""End-to-end run of the remote-control server with a stock WebSocket client.

Starts vapi_testserver (the server over a fake model), then with the websockets
library checks: the whole tree on connection, a tempo command answered by exactly its
notification frame, a handshake with a foreign Origin refused, a message over 64 KiB
closed with 1009, invalid UTF-8 closed with 1007, and the first client still served.
Exits 0 when every check holds.
"""
import asyncio
import json
import sys

import websockets
from websockets.frames import OP_TEXT

from server_process import fail, run_against

TEMPO_FRAME = '{"id":11215,"value":{"id":58,"value":%d}}'


async def next_non_tree(ws):
    """The next frame that is not a whole-tree frame (other clients' connections send one)."""
    while True:
        frame = await asyncio.wait_for(ws.recv(), 5)
        if not frame.startswith('{"arranger":'):
            return frame


async def expect_close(uri, send, code):
    async with websockets.connect(uri) as ws:
        await asyncio.wait_for(ws.recv(), 5)
        await send(ws)
        try:
            await asyncio.wait_for(ws.recv(), 5)
        except websockets.ConnectionClosed as closed:
            if closed.rcvd is None or closed.rcvd.code != code:
                fail("expected close %d, got %r" % (code, closed.rcvd))
            return
        fail("expected close %d, the connection stayed open" % code)


async def run(server, port):
    uri = "ws://127.0.0.1:%d/" % port
    async with websockets.connect(uri) as first:
        tree_text = await asyncio.wait_for(first.recv(), 5)
        tree = json.loads(tree_text)
        if list(tree.keys())[0] != "arranger" or tree["arranger"]["id"] != 11215:
            fail("unexpected tree: " + tree_text[:200])

        await first.send('{"id":11215,"value":{"id":58,"value":133}}')
        frame = await next_non_tree(first)
        if frame != TEMPO_FRAME % 133:
            fail("tempo command came back as " + frame)

        try:
            async with websockets.connect(uri, origin="http://example.invalid"):
                fail("a foreign origin was let in")
        except websockets.InvalidStatusCode as refused:
            if refused.status_code != 403:
                fail("origin refused with %d" % refused.status_code)

        await expect_close(uri, lambda ws: ws.send("x" * (65 * 1024)), 1009)
        await expect_close(uri, lambda ws: ws.write_frame(True, OP_TEXT, b'{"id":\xff\xfe}'), 1007)

        server.stdin.write(b"tempo 77\n")
        server.stdin.flush()
        frame = await next_non_tree(first)
        if frame != TEMPO_FRAME % 77:
            fail("after the refusals the first client got " + frame)


def main():
    run_against(sys.argv[1], run, "test server", 10)


if __name__ == "__main__":
    main()
