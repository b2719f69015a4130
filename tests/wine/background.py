#!/usr/bin/env python3
"""A program that runs beside the tests that need it, as a CTest fixture: started by the fixture's
setup test, judged by its cleanup test.

    background.py start STATE -- COMMAND...
    background.py stop STATE [--by-itself SECONDS]

STATE names the program's files: STATE.log (its output), STATE.pid, STATE.status (how it ended).

start runs COMMAND in a session of its own, its output to STATE.log and none of the caller's
pipes kept open (CTest waits for a test's pipes to close), and waits until COMMAND writes the line
"ready" to its output. It fails, showing the log, when COMMAND ends first or is not ready within
60 s.

stop ends COMMAND (SIGTERM, then SIGKILL after 10 s) and passes when it ended with status 0. With
--by-itself, COMMAND is expected to end by itself within SECONDS: one that has not is ended and
fails. The log is shown either way.
"""
import os
import signal
import subprocess
import sys
import time

READY_PATIENCE = 60.0
END_PATIENCE = 10.0


def files(state):
    return state + ".log", state + ".pid", state + ".status"


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return None


def write_whole(path, text):
    temporary = path + ".new"
    with open(temporary, "w") as f:
        f.write(text)
    os.replace(temporary, path)


def show_log(log):
    text = read(log) or ""
    print("--- %s\n%s--- end of %s" % (log, text if text.endswith("\n") or not text else text + "\n", log),
          flush=True)


def supervise(command, log, pid_file, status_file):
    """The child's side of start: runs COMMAND and writes how it ended."""
    os.setsid()
    output = os.open(log, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    nothing = os.open(os.devnull, os.O_RDONLY)
    os.dup2(nothing, 0)
    os.dup2(output, 1)
    os.dup2(output, 2)
    os.closerange(3, 1024)
    try:
        process = subprocess.Popen(command)
    except OSError as e:
        print("background.py: cannot run %s: %s" % (command[0], e), flush=True)
        write_whole(status_file, "127")
        os._exit(0)
    write_whole(pid_file, str(process.pid))
    # The program ends by a signal only when stop sends one; the supervisor waits it out.
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    write_whole(status_file, str(process.wait()))
    os._exit(0)


def end_earlier(state, command):
    """Ends what an interrupted run left running as STATE, if it is still that program."""
    log, pid_file, status_file = files(state)
    pid = read(pid_file)
    if pid is None or read(status_file) is not None:
        return
    try:
        with open("/proc/%s/cmdline" % pid, "rb") as f:
            running = f.read().split(b"\0")[:-1]
    except OSError:
        return
    if running == [part.encode() for part in command]:
        os.kill(int(pid), signal.SIGTERM)
        wait_for_status(status_file, END_PATIENCE)


def start(state, command):
    log, pid_file, status_file = files(state)
    os.makedirs(os.path.dirname(os.path.abspath(state)), exist_ok=True)
    end_earlier(state, command)
    for path in (log, pid_file, status_file):
        if os.path.exists(path):
            os.remove(path)
    if os.fork() == 0:
        try:
            supervise(command, log, pid_file, status_file)
        finally:
            os._exit(1)
    deadline = time.monotonic() + READY_PATIENCE
    while True:
        if "ready\n" in (read(log) or "").splitlines(keepends=True):
            print("%s: ready (process %s)" % (" ".join(command), read(pid_file)), flush=True)
            return 0
        if read(status_file) is not None:
            print("%s ended before it was ready, with status %s" % (" ".join(command), read(status_file)))
            show_log(log)
            return 1
        if time.monotonic() > deadline:
            print("%s was not ready within %.0f s" % (" ".join(command), READY_PATIENCE))
            stop(state, None)
            return 1
        time.sleep(0.02)


def wait_for_status(status_file, seconds):
    deadline = time.monotonic() + seconds
    while read(status_file) is None:
        if time.monotonic() > deadline:
            return None
        time.sleep(0.02)
    return int(read(status_file))


def stop(state, by_itself):
    log, pid_file, status_file = files(state)
    pid = read(pid_file)
    if pid is None:
        print("nothing was started as " + state)
        return 1
    problems = 0
    status = wait_for_status(status_file, by_itself or 0)
    if status is None:
        if by_itself is not None:
            print("the program had not ended by itself within %g s" % by_itself)
            problems = 1
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.kill(int(pid), sig)
            except ProcessLookupError:
                pass
            status = wait_for_status(status_file, END_PATIENCE)
            if status is not None:
                break
    show_log(log)
    if status != 0:
        print("the program ended with status %s" % status)
        problems = 1
    return problems


def main():
    if len(sys.argv) >= 5 and sys.argv[1] == "start" and sys.argv[3] == "--":
        return start(sys.argv[2], sys.argv[4:])
    if len(sys.argv) == 3 and sys.argv[1] == "stop":
        return stop(sys.argv[2], None)
    if len(sys.argv) == 5 and sys.argv[1] == "stop" and sys.argv[3] == "--by-itself":
        return stop(sys.argv[2], float(sys.argv[4]))
    print(__doc__, file=sys.stderr)
    return 2


sys.exit(main())
