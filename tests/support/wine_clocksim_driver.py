#!/usr/bin/env python3
"""Plays the Linux clock-bus simulator to a Windows test program under Wine, mapped as a COM port
of the Wine prefix that WINEPREFIX names (see support/simulatedclocks.h for the test's side).

    wine_clocksim_driver.py <exchange> <simulator> <wine-run> <port>

<exchange> is a folder both sides see (the test gets it as CZAS_CLOCKSIM_EXCHANGE, in Windows'
form); <simulator> the Linux czasomir-clocksim; <wine-run> the build's wrapper that runs a Windows
program in the prefix, for `reg`; <port> the COM port to map (COM8). The prefix's wineserver is
kept running: the registry's table of serial devices is volatile and lives as long as it.

It makes <exchange> afresh and writes the line "ready". When the test leaves "start" (the
simulator's options, one a line) the driver ends any simulator still running, starts a new one on
its own virtual port with --trace-json <exchange>/trace.json and --firmware-out <exchange>/images,
maps its pseudo-terminal as <port>, lists the port in the table (support/wineports.py) and answers
"started" (the port's name). When the test leaves "end" the driver ends the simulator (SIGTERM, as
an operator's Ctrl+C) and answers "ended". It runs until it is ended (SIGTERM), as a CTest fixture
(tests/wine/background.py), and then exits 0, or 1 when it could not do its part. The simulators'
own output goes to <exchange>/clocksim-<n>.log.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import wineports

VIRTUAL_NAME = "wine"
PATIENCE = 15.0


def say(text):
    print("wine_clocksim_driver: " + text, file=sys.stderr, flush=True)


def answer(exchange, name, text):
    # Whole or not at all: the test reads the answer as soon as it is there.
    temporary = os.path.join(exchange, "." + name)
    with open(temporary, "w") as f:
        f.write(text)
    os.replace(temporary, os.path.join(exchange, name))


class Simulator:
    def __init__(self, exchange, program, wine_run, port):
        self.exchange, self.program, self.wine_run, self.port = exchange, program, wine_run, port
        self.runtime = tempfile.mkdtemp(prefix="czasomir-wine-")
        self.process = None
        self.log = None
        self.started = 0
        self.listed = False

    def start(self, options):
        self.end()
        self.started += 1
        self.log = open(os.path.join(self.exchange, "clocksim-%d.log" % self.started), "w")
        entry = os.path.join(self.runtime, "czasomir", "ports", VIRTUAL_NAME)
        self.process = subprocess.Popen(
            [self.program, "--name", VIRTUAL_NAME, "--trace-json", os.path.join(self.exchange, "trace.json"),
             "--firmware-out", os.path.join(self.exchange, "images")] + options,
            env=dict(os.environ, XDG_RUNTIME_DIR=self.runtime), stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + PATIENCE
        while not (os.path.islink(entry) and os.path.exists(entry)):
            if self.process.poll() is not None or time.monotonic() > deadline:
                say("the simulator did not set up its port; see " + self.log.name)
                return False
            time.sleep(0.02)
        wineports.map_port(self.port, os.readlink(entry))
        if not self.listed:
            wineports.list_port(self.wine_run, self.port)
            self.listed = True
        return True

    def end(self):
        if self.process is None:
            return
        self.process.terminate()
        try:
            status = self.process.wait(PATIENCE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = self.process.wait()
        if status != 0:
            say("the simulator ended with status %d; see %s" % (status, self.log.name))
        self.log.close()
        self.process = None
        wineports.unmap_port(self.port)

    def close(self):
        self.end()
        if self.listed:
            wineports.unlist_port(self.wine_run, self.port)
        shutil.rmtree(self.runtime, ignore_errors=True)


class Ended(Exception):
    pass


def ended(*_):
    raise Ended()


def main():
    exchange, program, wine_run, port = sys.argv[1:]
    if not os.access(program, os.X_OK):
        say("no simulator at %s: build it with `cmake --build build --target czasomir-clocksim`" % program)
        return 1
    shutil.rmtree(exchange, ignore_errors=True)
    os.makedirs(exchange)
    simulator = Simulator(exchange, program, wine_run, port)
    failed = False
    signal.signal(signal.SIGTERM, ended)
    print("ready", flush=True)
    try:
        while True:
            request = os.path.join(exchange, "start")
            if os.path.exists(request):
                with open(request) as f:
                    options = [line for line in f.read().split("\n") if line]
                os.remove(request)
                if simulator.start(options):
                    answer(exchange, "started", port)
                else:
                    failed = True  # the test waits in vain and fails; this says why
            request = os.path.join(exchange, "end")
            if os.path.exists(request):
                os.remove(request)
                simulator.end()
                answer(exchange, "ended", "")
            time.sleep(0.02)
    except Ended:
        pass
    finally:
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        simulator.close()
    return 1 if failed else 0


sys.exit(main())
