"""End-to-end run of the remote-control server inside the engine singleton.

Starts vapi_libserver (the real arranger, no audio device, a temporary home, the
server on) and with the websockets library checks: the whole tree with its six
documents in order; a style load from the styles working directory, a tempo command,
play (with the cursor at beat starts) and a pad assignment each come back as their
notification frames. Exits 0 when every check holds.
"""
import asyncio
import json
import sys

import websockets

from server_process import fail, run_against

DOCUMENTS = ["arranger", "pads", "browsers", "resources", "cursor", "progress"]


async def frame_starting(ws, prefix):
    """The next frame that begins with prefix; others (cursor, trees) are skipped."""
    for _ in range(500):
        frame = await asyncio.wait_for(ws.recv(), 10)
        if frame.startswith(prefix):
            return frame
    fail("no frame began with " + prefix)


async def run(server, port):
    async with websockets.connect("ws://127.0.0.1:%d/" % port) as ws:
        tree = json.loads(await asyncio.wait_for(ws.recv(), 10))
        if list(tree.keys()) != DOCUMENTS:
            fail("documents %r" % list(tree.keys()))
        styles = tree["browsers"]["value"]["styles"]["value"]["files"]["value"]
        if {"is_directory": False, "relative_path": "/Remote.sty"} not in styles:
            fail("styles browser %r" % styles)

        await ws.send('{"id":131519,"value":{"id":19874,"value":{"id":26,"value":"/Remote.sty"}}}')
        frame = await frame_starting(ws, '{"id":131519,"value":{"id":19874,"value":{"file":')
        if not frame.startswith('{"id":131519,"value":{"id":19874,"value":{"file":{"id":26,"value":"/Remote.sty"}'):
            fail("style load came back as " + frame)

        await ws.send('{"id":11215,"value":{"id":58,"value":133}}')
        frame = await frame_starting(ws, '{"id":11215,"value":{"id":58,')
        if frame != '{"id":11215,"value":{"id":58,"value":133}}':
            fail("tempo came back as " + frame)

        # The silent master clock plays the loaded style without an audio device.
        await ws.send('{"id":11215,"value":{"id":28,"value":true}}')
        frame = await frame_starting(ws, '{"id":11215,"value":{"id":28,')
        if frame != '{"id":11215,"value":{"id":28,"value":true}}':
            fail("play came back as " + frame)
        frame = await frame_starting(ws, '{"id":74172,')
        if json.loads(frame)["value"]["beat"] < 1:
            fail("cursor came back as " + frame)

        server.stdin.write(b"pad\n")
        server.stdin.flush()
        frame = await frame_starting(ws, '{"id":262828,"value":{"id":2832,')
        pad = json.loads(frame)["value"]["value"]
        if pad["file"]["value"] != "/hit.wav" or pad["assigned"]["value"] is not True:
            fail("pad assignment came back as " + frame)


def main():
    run_against(sys.argv[1], run, "engine", 20)


if __name__ == "__main__":
    main()
