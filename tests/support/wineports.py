"""COM ports of the Wine prefix that WINEPREFIX names, whose far end a Linux program plays.

Under Wine a COM port is a symbolic link in the prefix's dosdevices folder (comN, to a
pseudo-terminal here); the console's port list is the registry's table of serial devices, in which
our ports are the values named Czasomir<port> (tests/wine/wine.sh takes away every other). The
table is volatile: it lives as long as the prefix's wineserver.
"""
import os
import subprocess

SERIAL_TABLE = r"HKLM\HARDWARE\DEVICEMAP\SERIALCOMM"


def link(port):
    return os.path.join(os.environ["WINEPREFIX"], "dosdevices", port.lower())


def map_port(port, device):
    """Makes the COM port `port` lead to the pseudo-terminal `device`."""
    path = link(port)
    if os.path.lexists(path):
        os.remove(path)
    os.symlink(device, path)


def unmap_port(port):
    path = link(port)
    if os.path.lexists(path):
        os.remove(path)


def _reg(wine_run, *arguments):
    subprocess.run([wine_run, "run", "reg"] + list(arguments), check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL)


def list_port(wine_run, port):
    """Lists `port` in the table, as a plugged-in adapter's port is; `wine_run` is the build's
    wrapper that runs a Windows program in the prefix (build-windows/wine-run)."""
    _reg(wine_run, "add", SERIAL_TABLE, "/v", "Czasomir" + port, "/t", "REG_SZ", "/d", port, "/f")


def unlist_port(wine_run, port):
    """Takes `port` out of the table, as unplugging the adapter does."""
    _reg(wine_run, "delete", SERIAL_TABLE, "/v", "Czasomir" + port, "/f")
