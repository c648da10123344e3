"""Load run of the remote-control server over loopback, with fixed counts.

Starts vapi_testserver (fake model) over a temporary content folder and checks:
  1. 50 clients, 500 tempo changes at 200/s: every client gets the same frames in the
     same order; p99 latency from change to frame under 50 ms.
  2. A client that stops reading: the others keep their latency, it is closed, the
     server's resident memory stays bounded.
  3. 300 connections opened, served their tree and closed.
  4. 500 listings of a 2,000-file folder: resident memory grows less than 20 MB.
  5. 5,000 mutated messages from a fixed seed: the server stays up, at most one log line
     per message and one for every message that is not JSON, where a line of the bad
     messages' rate limit ("API: N more bad messages in the last second") stands for the
     N messages it counts.
Prints messages/s and latencies. Exits 0 when every check holds.
"""
import asyncio
import json
import os
import random
import re
import subprocess
import sys
import tempfile
import threading
import time

import websockets

SEED = 57
CLIENTS = 50
# Paced at the rate: the run takes CHANGES / RATE seconds, and 50 x 500 latencies give
# the p99 as firmly as more would.
CHANGES = 500
RATE = 200.0
# The bad-message log's line for the messages it did not write one by one.
SUMMARY = re.compile(rb"API: (\d+) more bad messages in the last second")


FAILURES = []


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def check(holds, message):
    """A goal not met is reported and the run goes on, so every figure is printed."""
    if not holds:
        print("MISSED: " + message)
        FAILURES.append(message)


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * p))]


class Server:
    def __init__(self, binary, root):
        env = dict(os.environ)
        # Freed memory is given back at once, so resident memory means what it says.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=4"
        self.process = subprocess.Popen([binary, root], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=env)
        self.lines = 0
        self.lock = threading.Lock()
        threading.Thread(target=self._count, daemon=True).start()
        line = self.process.stdout.readline().decode().split()
        if len(line) != 2 or line[0] != "READY":
            fail("the test server did not start: %r" % line)
        self.port = int(line[1])

    def _count(self):
        for line in self.process.stderr:
            if b"API:" not in line or b"WebSocket Connection" in line or b"Disconnect" in line:
                continue
            summary = SUMMARY.search(line)
            with self.lock:
                self.lines += int(summary.group(1)) if summary else 1

    def api_lines(self):
        """The bad messages logged, each on its line or counted by a rate-limit line."""
        with self.lock:
            return self.lines

    def tell(self, text):
        self.process.stdin.write((text + "\n").encode())
        self.process.stdin.flush()


async def tree_of(uri, **options):
    ws = await websockets.connect(uri, max_size=None, **options)
    await asyncio.wait_for(ws.recv(), 10)
    return ws


PROCESSES = 5  # one Python process cannot take 10,000 frames/s off 50 sockets


def fan_out_worker(uri, count, ready, results):
    """Connects count clients, then collects every tempo frame with its arrival time."""
    async def work():
        clients = [await tree_of(uri) for _ in range(count)]
        ready.put(True)
        received = [[] for _ in clients]

        async def reader(i, ws):
            while len(received[i]) < CHANGES:
                frame = await asyncio.wait_for(ws.recv(), 30)
                if frame.startswith('{"id":11215,"value":{"id":58,'):
                    received[i].append((time.monotonic(), frame))

        await asyncio.gather(*(reader(i, ws) for i, ws in enumerate(clients)))
        for ws in clients:
            await ws.close()
        return received

    results.put(asyncio.run(work()))


async def fan_out(server, uri):
    import multiprocessing
    context = multiprocessing.get_context("fork")
    ready, results = context.Queue(), context.Queue()
    workers = [context.Process(target=fan_out_worker, args=(uri, CLIENTS // PROCESSES, ready, results))
               for _ in range(PROCESSES)]
    for worker in workers:
        worker.start()
    for _ in workers:
        ready.get(timeout=60)
    sent = []
    start = time.monotonic()
    for n in range(CHANGES):
        due = start + n / RATE
        await asyncio.sleep(max(0.0, due - time.monotonic()))
        sent.append(time.monotonic())
        server.tell("tempo %d" % (40 + n % 200))
    received = []
    for _ in workers:
        received.extend(await asyncio.get_running_loop().run_in_executor(None, lambda: results.get(timeout=60)))
    for worker in workers:
        worker.join(10)
    elapsed = time.monotonic() - start
    frames = [[f for _, f in r] for r in received]
    if len(frames) != CLIENTS or any(f != frames[0] for f in frames):
        fail("clients got different frames")
    latencies = [(r[n][0] - sent[n]) * 1000.0 for r in received for n in range(CHANGES)]
    p50, p99 = percentile(latencies, 0.5), percentile(latencies, 0.99)
    print("fan-out: %d clients x %d changes at %.0f/s, %.0f frames/s delivered, latency p50 %.2f ms p99 %.2f ms"
          % (CLIENTS, CHANGES, RATE, CLIENTS * CHANGES / elapsed, p50, p99))
    check(p99 < 50.0, "fan-out p99 %.2f ms" % p99)


async def stalled_reader(server, uri):
    before = rss_kib(server.process.pid)
    # A client that reads nothing more: its library stops taking frames off the socket.
    stalled = await tree_of(uri, max_queue=1, read_limit=2 ** 12)
    stalled.transport.pause_reading()
    reader = await tree_of(uri)
    latencies = []
    for n in range(150):
        server.tell("message 60000")
        t = time.monotonic()
        server.tell("tempo %d" % (60 + n % 100))
        while True:
            frame = await asyncio.wait_for(reader.recv(), 10)
            if frame.startswith('{"id":11215,'):
                latencies.append((time.monotonic() - t) * 1000.0)
                break
    stalled.transport.resume_reading()
    closed = None
    try:
        while True:
            await asyncio.wait_for(stalled.recv(), 10)
    except websockets.ConnectionClosed as error:
        closed = error.rcvd.code if error.rcvd is not None else None
    growth = (rss_kib(server.process.pid) - before) / 1024.0
    print("stalled reader: closed with %r after ~9 MB unsent; reader latency p99 %.2f ms; RSS growth %.1f MB"
          % (closed, percentile(latencies, 0.99), growth))
    check(closed == 1008, "the stalled client was not closed with 1008")
    check(percentile(latencies, 0.99) < 50.0, "the reader's latency suffered")
    check(growth <= 64.0, "resident memory grew %.1f MB" % growth)
    await reader.close()


async def reconnects(uri):
    start = time.monotonic()
    for _ in range(300):
        ws = await tree_of(uri)
        await ws.close()
    print("reconnects: 300 in %.2f s" % (time.monotonic() - start))


async def listings(server, uri):
    ws = await tree_of(uri)
    command = '{"id":65964,"value":{"id":23599,"value":{"id":42,"value":"/Big"}}}'
    await ws.send(command)
    await asyncio.wait_for(ws.recv(), 30)
    before = rss_kib(server.process.pid)
    start = time.monotonic()
    for _ in range(500):
        await ws.send(command)
        frame = await asyncio.wait_for(ws.recv(), 30)
        if not frame.startswith('{"id":65964,"value":{"id":23599,'):
            fail("listing came back as " + frame[:100])
    elapsed = time.monotonic() - start
    growth = (rss_kib(server.process.pid) - before) / 1024.0
    print("listings: 500 of 2,000 files, %.1f listings/s, RSS growth %.1f MB" % (500 / elapsed, growth))
    check(growth < 20.0, "listings: resident memory grew %.1f MB" % growth)
    await ws.close()


def mutate(rng, text):
    chars = list(text)
    for _ in range(rng.randint(1, 4)):
        what = rng.randrange(4)
        at = rng.randrange(len(chars)) if chars else 0
        if what == 0 and chars:
            chars[at] = chr(rng.randint(32, 126))
        elif what == 1 and chars:
            del chars[at]
        elif what == 2:
            chars.insert(at, rng.choice('{}[]",:0123456789-.eE'))
        else:
            chars = chars[:at]
    return "".join(chars)


async def mutated(server, uri):
    rng = random.Random(SEED)
    seeds = [
        '{"id":11215,"value":{"id":58,"value":133}}',
        '{"id":11215,"value":{"id":28,"value":true}}',
        '{"id":131519,"value":{"id":19874,"value":{"id":428,"value":0}}}',
        '{"id":131519,"value":{"id":27890,"value":{"id":26,"value":"/a.txt"}}}',
        '{"id":65964,"value":{"id":18975,"value":{"id":42,"value":"/"}}}',
    ]
    ws = await tree_of(uri, max_queue=None)
    lines_before = server.api_lines()
    not_json = 0
    start = time.monotonic()
    for _ in range(5000):
        message = mutate(rng, rng.choice(seeds))
        try:
            json.loads(message)
        except ValueError:
            not_json += 1
        await ws.send(message)
    # Still serving: a change comes through after all of them.
    server.tell("tempo 99")
    while True:
        frame = await asyncio.wait_for(ws.recv(), 30)
        if frame == '{"id":11215,"value":{"id":58,"value":99}}':
            break
    elapsed = time.monotonic() - start
    # The count of the last interval's dropped lines comes once that interval has ended.
    deadline = time.monotonic() + 5
    while server.api_lines() - lines_before < not_json and time.monotonic() < deadline:
        await asyncio.sleep(0.05)
    await asyncio.sleep(0.2)
    lines = server.api_lines() - lines_before
    print("mutated: 5,000 messages in %.2f s (%.0f/s), %d not JSON, %d logged or counted" % (elapsed, 5000 / elapsed,
                                                                                    not_json, lines))
    check(server.process.poll() is None, "the server died")
    check(not_json <= lines <= 5000, "%d lines for %d messages, %d of them not JSON" % (lines, 5000, not_json))
    await ws.close()


async def run(server):
    uri = "ws://127.0.0.1:%d/" % server.port
    await fan_out(server, uri)
    await stalled_reader(server, uri)
    await reconnects(uri)
    await listings(server, uri)
    await mutated(server, uri)


def main():
    with tempfile.TemporaryDirectory() as root:
        big = os.path.join(root, "work", "14", "Big")
        os.makedirs(big)
        for kind in ("0", "1", "13"):
            os.makedirs(os.path.join(root, "work", kind))
        for n in range(2000):
            open(os.path.join(big, "verse %04d.txt" % n), "w").close()
        server = Server(sys.argv[1], root)
        started = time.monotonic()
        try:
            asyncio.run(run(server))
        finally:
            try:
                server.tell("quit")
            except BrokenPipeError:
                pass
            try:
                code = server.process.wait(20)
            except subprocess.TimeoutExpired:
                server.process.kill()
                fail("the test server did not stop")
        if code != 0:
            fail("the test server ended with %d" % code)
        elapsed = time.monotonic() - started
        check(elapsed <= 60.0, "the run took %.1f s" % elapsed)
        if FAILURES:
            print("FAILED in %.1f s: %s" % (elapsed, "; ".join(FAILURES)))
            sys.exit(1)
        print("OK in %.1f s" % elapsed)


if __name__ == "__main__":
    main()
