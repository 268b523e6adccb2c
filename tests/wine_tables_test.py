#!/usr/bin/env python3
"""The Windows build under Wine, converting over an earlier table that
another program holds, as viewers, log tools and a second run of ReadZemlo
hold one: each table is either written whole or refused untouched, never
left half old, and the run says which and why.

    wine_tables_test.py ReadZemlo.exe hold_open.exe EXAMPLES_DIR GOLDEN_DIR

WINEPREFIX and WINEDEBUG come from the environment. Every wait polls for
what it waits for, with a deadline.
"""
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import termios
import time

F_SETPIPE_SZ = 1031  # Linux's fcntl, which Python names only from 3.10

# Longer than the new table: a table written over in place keeps its tail
# unless it is cut.
EARLIER = b"an earlier table, longer than the new one\r\n" * 200
WRITTEN = (b"t.day\r\niFileLen:60\r\n", b"", 0)
HELD = (b"t.day\r\ncan't open file t.csv\r\n",
        b"ReadZemlo: t.csv: it is open in another program; close it there "
        b"and run again\r\n", 1)
OTHER_RUN = (b"t.day\r\ncan't open file t.csv\r\n",
             b"ReadZemlo: t.csv: Another run of ReadZemlo is writing it\r\n", 1)

# How another program holds the earlier table (hold_open.exe's mode), and
# what the run does: writes the table, or refuses it untouched, as a
# converter that empties its table when it opens it (the C runtime's fopen)
# would be refused.
HOLDERS = [
    ("a viewer sharing reading and writing", [], WRITTEN),
    ("a program writing it, sharing both", ["--writing"], WRITTEN),
    # Its lock is none of the tool's business. Wine lets the writes through
    # it; Windows fails them, as it fails any converter's.
    ("a program that locked all of it", ["--range"], WRITTEN),
    # The view keeps it from being cut shorter or removed.
    ("a viewer that mapped it and let go of its handles", ["--mapped"], HELD),
]

failures = []


def check(label, got, expected):
    if got != expected:
        failures.append(label)
        print(f"FAILED: {label}\n  got      {got!r:.300}\n"
              f"  expected {expected!r:.300}")


def wait_until(condition, seconds=60):
    """True once condition() is, within `seconds` (Wine starts slowly on a
    loaded machine)."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def size_of(path):
    return os.path.getsize(path) if os.path.exists(path) else -1


def fresh_folder(examples, earlier):
    folder = tempfile.mkdtemp(dir=WORK)
    shutil.copy(os.path.join(examples, "example.day"),
                os.path.join(folder, "t.day"))
    with open(os.path.join(folder, "t.csv"), "wb") as table:
        table.write(earlier)
    return folder


def run(exe, folder):
    """ReadZemlo.exe on t.day in `folder`: its standard output, standard
    error and exit status."""
    done = subprocess.run(["wine", exe, "t.day"], cwd=folder,
                          capture_output=True, timeout=120)
    return done.stdout, done.stderr, done.returncode


def table(folder):
    with open(os.path.join(folder, "t.csv"), "rb") as t:
        return t.read()


def held_tables(exe, holder, examples, golden):
    for label, mode, expected in HOLDERS:
        folder = fresh_folder(examples, EARLIER)
        hold = subprocess.Popen(["wine", holder] + mode + ["t.csv"],
                                cwd=folder, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE)
        if hold.stdout.readline().rstrip() != b"holding t.csv":
            failures.append(label)
            print(f"FAILED: {label}: the holder could not hold the table")
            hold.kill()
            continue
        check(label, run(exe, folder), expected)
        check(f"{label}: the table",
              table(folder), golden if expected == WRITTEN else EARLIER)
        hold.communicate(b"\n", timeout=60)


def two_runs(exe, examples, golden):
    """The first run holds its table open while its console line waits in a
    full pipe; a second run of the same day file meanwhile is refused, and
    the first then writes its table whole."""
    label = "a second run while the first writes the table"
    folder = fresh_folder(examples, EARLIER)
    console, first_out = os.pipe()
    fcntl.fcntl(first_out, F_SETPIPE_SZ, 4096)
    name_line = b"t.day\r\n"
    os.write(first_out, b"-" * (4096 - len(name_line)))
    first = subprocess.Popen(["wine", exe, "t.day"], cwd=folder,
                             stdout=first_out, stderr=subprocess.PIPE)
    os.close(first_out)

    def waiting_with_its_table():
        # Its name fills the pipe; its table is emptied once it holds the
        # lock, and its console line comes after.
        held = fcntl.ioctl(console, termios.FIONREAD, b"\0\0\0\0")
        return (int.from_bytes(held, sys.byteorder) == 4096 and
                size_of(os.path.join(folder, "t.csv")) == 0)

    if not wait_until(lambda: first.poll() is not None or
                      waiting_with_its_table()) or first.poll() is not None:
        failures.append(label)
        print(f"FAILED: {label}: the first run never waited with its table")
        first.kill()
        return
    check(label, run(exe, folder), OTHER_RUN)
    out = b""
    while chunk := os.read(console, 65536):
        out += chunk
    first.wait(timeout=120)
    check(f"{label}: the first run",
          (out[4096 - len(name_line):], first.stderr.read(), first.returncode),
          WRITTEN)
    check(f"{label}: the table", table(folder), golden)


def main():
    exe, holder, examples, golden_dir = map(os.path.abspath, sys.argv[1:5])
    with open(os.path.join(golden_dir, "example.csv"), "rb") as g:
        golden = g.read()
    held_tables(exe, holder, examples, golden)
    two_runs(exe, examples, golden)
    print(f"wine tables: {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    WORK = tempfile.mkdtemp()
    try:
        sys.exit(main())
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
