#!/usr/bin/env python3
"""Runs a Windows test program under Wine against the Linux clock-bus simulator, mapped as a COM
port of the Wine prefix (see support/simulatedclocks.h for the test's side).

    wine_clocksim_driver.py <exchange> <simulator> <wine> <port> -- <test command...>

<exchange> is a folder both sides see (the test gets it as CZAS_CLOCKSIM_EXCHANGE, in Windows'
form); <simulator> the Linux czasomir-clocksim; <wine> the Wine loader, for `reg`; <port> the COM
port to map (COM8). WINEPREFIX must name the prefix, whose wineserver is kept running: the
registry's table of serial devices is volatile and lives as long as that wineserver.

When the test leaves "start" (the simulator's options, one a line) the driver ends any simulator
still running, starts a new one on its own virtual port with --trace-json <exchange>/trace.json and
--firmware-out <exchange>/images, links its pseudo-terminal as <prefix>/dosdevices/<port>, lists
the port in HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM and answers "started" (the port's name). When
the test leaves "end" the driver ends the simulator (SIGTERM, as an operator's Ctrl+C) and answers
"ended". Exits with the test's status, or 1 when the driver itself could not do its part. The
simulators' own output goes to <exchange>/clocksim-<n>.log.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SERIAL_TABLE = r"HKLM\HARDWARE\DEVICEMAP\SERIALCOMM"
TABLE_VALUE = "CzasomirClocks"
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
    def __init__(self, exchange, program, wine, port):
        self.exchange, self.program, self.wine, self.port = exchange, program, wine, port
        self.link = os.path.join(os.environ["WINEPREFIX"], "dosdevices", port.lower())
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
        if os.path.lexists(self.link):
            os.remove(self.link)
        os.symlink(os.readlink(entry), self.link)
        if not self.listed:
            subprocess.run([self.wine, "reg", "add", SERIAL_TABLE, "/v", TABLE_VALUE, "/t", "REG_SZ", "/d",
                            self.port, "/f"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
        if os.path.lexists(self.link):
            os.remove(self.link)

    def close(self):
        self.end()
        if self.listed:
            subprocess.run([self.wine, "reg", "delete", SERIAL_TABLE, "/v", TABLE_VALUE, "/f"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.runtime, ignore_errors=True)


def main():
    separator = sys.argv.index("--")
    exchange, program, wine, port = sys.argv[1:separator]
    command = sys.argv[separator + 1:]
    os.makedirs(exchange, exist_ok=True)
    for name in ("start", "started", "end", "ended"):
        if os.path.exists(os.path.join(exchange, name)):
            os.remove(os.path.join(exchange, name))
    simulator = Simulator(exchange, program, wine, port)
    failed = False
    test = subprocess.Popen(command)
    try:
        while test.poll() is None:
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
    finally:
        simulator.close()
    status = test.wait()
    return status if status != 0 or not failed else 1


sys.exit(main())
