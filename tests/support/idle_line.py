#!/usr/bin/env python3
"""A serial line on which nothing answers, for a Windows program under Wine: a pseudo-terminal
mapped as the COM port <port> of the Wine prefix that WINEPREFIX names (support/wineports.py).

    idle_line.py <port>

Makes the pseudo-terminal, maps it as <port>, writes the line "ready" and takes in whatever the
program sends, until it is ended (SIGTERM: it takes the port away and exits 0). Its own slave end
stays open, so the port can be opened any number of times (Wine cannot open a pseudo-terminal
whose slave end nobody holds). A CTest fixture runs it (tests/wine/background.py); so does
scripts/windows-screenshot.sh.
"""
import os
import signal
import sys

import wineports

port = sys.argv[1]
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
master, slave = os.openpty()
wineports.map_port(port, os.ttyname(slave))
print("ready", flush=True)
try:
    while os.read(master, 4096):
        pass
finally:
    wineports.unmap_port(port)
