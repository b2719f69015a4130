#!/usr/bin/env python3
"""The far end of the line for tst_win32serialline and the simulator under Wine: a pseudo-terminal
mapped as the COM port <port> of the Wine prefix that WINEPREFIX names (support/wineports.py).

    pty_far_end.py <port> conversation|hang-up|deaf|console [<wine-run>]

Makes the pseudo-terminal, maps it as <port>, lists <port> in the registry's table of serial
devices when given the build's wine-run (as a plugged-in adapter's port is listed), then writes
the line "ready". Its own end of the terminal stays open until the program has opened the port
(Wine cannot open it otherwise). A CTest fixture runs it (tests/wine/background.py).
  conversation: reads each frame byte-exact and answers it; after the third frame goes as an
    unplugged adapter does: the port leaves the table, then the line goes.
  hang-up: reads the first frame, then hangs up; the port stays in the table.
  deaf: reads the first frame, then reads nothing more, until the program closes the port.
  console: plays the console to the simulator (czasomir-clocksim --port <port> --volts 12.0,11.42):
    polls clock 2 every half second until an answer comes, which must be clock 2's reply
    byte-exact; then hangs up.
Exits 0 when the program did as expected, else 1 with the reason on standard error. Gives up
after 4 minutes.
"""
import os
import select
import sys
import time
import tty

import wineports

# What the test sends, and what the far end answers (None: hang up).
CONVERSATION = [
    # settings poll to clock 1 -> its status reply
    ("5A 01 01 60 BC", ["5A 01 04 12 34 03 26 CE"]),
    # settings poll to clock 2 -> its status reply, in two pieces 300 ms apart
    ("5A 02 01 60 BD", ["5A 02 04", "11 30 03 20 C4"]),
    # time broadcast -> the line goes
    ("5A FF 06 31 33 30 35 30 39 91", None),
]
PIECE_PAUSE = 0.3
PATIENCE = 240.0


def fail(message):
    print("pty_far_end: " + message, file=sys.stderr)
    sys.exit(1)


def read_exactly(fd, count, deadline):
    got = b""
    while len(got) < count:
        left = deadline - time.monotonic()
        if left <= 0:
            fail("waited in vain for %d bytes, got %s" % (count, got.hex(" ")))
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            got += os.read(fd, count - len(got))
    return got


def expect(fd, sent, deadline):
    expected = bytes.fromhex(sent)
    got = read_exactly(fd, len(expected), deadline)
    if got != expected:
        fail("expected %s, got %s" % (expected.hex(" "), got.hex(" ")))


def converse(master, slave, deadline, unplug):
    for sent, answer in CONVERSATION:
        expect(master, sent, deadline)
        if answer is None:
            unplug()
            os.close(slave)
            os.close(master)
            return
        for i, piece in enumerate(answer):
            if i:
                time.sleep(PIECE_PAUSE)
            os.write(master, bytes.fromhex(piece))


def hang_up(master, slave, deadline, unplug):
    expect(master, CONVERSATION[0][0], deadline)
    os.close(slave)
    os.close(master)


def stay_deaf(master, slave, deadline, unplug):
    expect(master, CONVERSATION[0][0], deadline)
    # The program has the port open: from now on only its closing it ends the line (a hang-up
    # once no terminal end is open).
    os.close(slave)
    poller = select.poll()
    poller.register(master, 0)
    while not poller.poll(max(0, deadline - time.monotonic()) * 1000):
        if time.monotonic() >= deadline:
            fail("the program kept the port open")


# The console's poll of clock 2 and the reply of a simulated clock 2 at 11,42 V whose stopwatch
# has not been started.
CONSOLE_POLL = "5A 02 01 E0 3D"
CLOCK_REPLY = "5A 02 04 00 00 03 26 89"
POLL_EVERY = 0.5


def play_console(master, slave, deadline, unplug):
    # The simulator may not have the port open yet: a poll it never heard is sent again.
    poll = bytes.fromhex(CONSOLE_POLL)
    while True:
        if time.monotonic() >= deadline:
            fail("the simulator never answered")
        os.write(master, poll)
        ready, _, _ = select.select([master], [], [], POLL_EVERY)
        if ready:
            break
    expected = bytes.fromhex(CLOCK_REPLY)
    got = read_exactly(master, len(expected), deadline)
    if got != expected:
        fail("expected %s, got %s" % (expected.hex(" "), got.hex(" ")))
    os.close(slave)
    os.close(master)


def main():
    port, mode = sys.argv[1:3]
    wine_run = sys.argv[3] if len(sys.argv) > 3 else None
    play = {"conversation": converse, "hang-up": hang_up, "deaf": stay_deaf, "console": play_console}[mode]
    if mode == "conversation" and not wine_run:
        fail("the conversation ends by unplugging the port, which needs the build's wine-run")
    master, slave = os.openpty()
    tty.setraw(slave)
    if wine_run:
        wineports.list_port(wine_run, port)
    wineports.map_port(port, os.ttyname(slave))
    print("ready", flush=True)
    try:
        play(master, slave, time.monotonic() + PATIENCE, lambda: wineports.unlist_port(wine_run, port))
    finally:
        wineports.unmap_port(port)


main()
