"""Starts a remote-control test program that prints "READY <port>", runs a client against
it and stops it with "quit" on its standard input; fails unless it ends with 0."""
import asyncio
import subprocess
import sys


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def run_against(program, client, what, stop_seconds):
    server = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        line = server.stdout.readline().decode().split()
        if len(line) != 2 or line[0] != "READY":
            fail("the %s did not start: %r" % (what, line))
        asyncio.run(client(server, int(line[1])))
    finally:
        try:
            server.stdin.write(b"quit\n")
            server.stdin.flush()
        except BrokenPipeError:
            pass
        try:
            code = server.wait(stop_seconds)
        except subprocess.TimeoutExpired:
            server.kill()
            fail("the %s did not stop" % what)
    if code != 0:
        fail("the %s ended with %d" % (what, code))
    print("OK")
