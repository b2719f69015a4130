#!/usr/bin/env python3
"""A serial line on which nothing answers, for a Windows program under Wine: a pseudo-terminal
linked as a COM port of the Wine prefix (<prefix>/dosdevices/comN).

    idle_line.py <link>

Makes the pseudo-terminal, links its slave end at <link> (replacing what was there) and takes in
whatever the program sends, until it is killed. Its own slave end stays open, so the port can be
opened any number of times (Wine cannot open a pseudo-terminal whose slave end nobody holds).
"""
import os
import sys

master, slave = os.openpty()
link = sys.argv[1]
if os.path.lexists(link):
    os.remove(link)
os.symlink(os.ttyname(slave), link)
while os.read(master, 4096):
    pass
