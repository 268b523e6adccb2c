#!/usr/bin/env python3
"""ReadZemlo on a network share, as a FUSE passthrough with a delay on each
read of a day file models one (tools/passthrough_fs.py): every read that
misses the cache is a round trip, and the kernel keeps no cache across
opens, as many network file systems revalidate on open.

The share holds a market of FILES plain day files (8 to 256 KiB each). On
the same files, each in a folder of its own on the share, the benchmark
times:

  ReadZemlo   converting every file, the tables beside them;
  copier      the plain copier: each day file read whole in one call, a copy
              of it created with truncation and written (file_floor 1);
  8 readers   eight `cat`s at once, each reading its share of the files
              into /dev/null: what the share allows when reads overlap;
  against     with --against, another ReadZemlo binary (an earlier build).

Each round runs every program once, starting with the next one each round;
each figure is the median of ROUNDS wall times, each ratio the median of the
rounds' ratios to the copier. Needs root (or a user allowed to mount FUSE),
/dev/fuse and Debian's python3-fusepy; without them it prints a line saying
so and ends with status 0.

    share_bench.py [BUILD_DIR] [ROUNDS] [--files N] [--delay-ms MS]
                   [--against OTHER_READZEMLO]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FUSE_PYTHON = "/usr/bin/python3"  # Debian's, with python3-fusepy
PASSTHROUGH = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                           "..", "tools", "passthrough_fs.py")


def why_no_share():
    """Why a FUSE share cannot be had here, or None."""
    if not os.path.exists("/dev/fuse"):
        return "no /dev/fuse"
    if not os.access("/dev/fuse", os.R_OK | os.W_OK):
        return "no access to /dev/fuse"
    if not os.path.exists(FUSE_PYTHON):
        return "no " + FUSE_PYTHON
    if subprocess.run([FUSE_PYTHON, "-c", "import fusepy"],
                      stderr=subprocess.DEVNULL).returncode != 0:
        return "python3-fusepy is not installed"
    return None


def mount(source, mountpoint, delay_ms):
    """Starts the passthrough; returns its process once the share is up."""
    fs = subprocess.Popen([FUSE_PYTHON, PASSTHROUGH, "--read-delay-ms",
                           str(delay_ms), source, mountpoint],
                          stderr=subprocess.PIPE)
    for _ in range(100):
        if os.path.ismount(mountpoint):
            return fs
        if fs.poll() is not None:
            break
        time.sleep(0.1)
    fs.kill()
    raise SystemExit("the passthrough did not mount: %s" %
                     fs.communicate()[1].decode(errors="replace").strip())


def unmount(fs, mountpoint):
    if os.path.ismount(mountpoint):
        if subprocess.run(["umount", mountpoint]).returncode != 0:
            subprocess.run(["fusermount", "-u", mountpoint])
    try:
        fs.wait(timeout=10)
    except subprocess.TimeoutExpired:
        fs.kill()
        fs.wait()


def timed(argv, cwd):
    start = time.perf_counter()
    p = subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    if p.returncode != 0:
        raise SystemExit("%s failed with status %d" % (argv[0], p.returncode))
    return seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("rounds", nargs="?", type=int, default=5)
    parser.add_argument("--files", type=int, default=300)
    parser.add_argument("--delay-ms", type=float, default=3)
    parser.add_argument("--against")
    args = parser.parse_args()
    why = why_no_share()
    if why is not None:
        print("share benchmark skipped: %s" % why)
        return
    build = os.path.abspath(args.build)
    work = tempfile.mkdtemp(prefix="readzemlo_share_", dir=build)
    source = os.path.join(work, "source")
    share = os.path.join(work, "share")
    os.mkdir(source)
    os.mkdir(share)
    market = os.path.join(work, "market")
    os.mkdir(market)
    subprocess.run([os.path.join(build, "daygen"), "market-plain", market,
                    str(args.files), "1"], check=True)
    names = sorted(os.listdir(market))
    batch = (len(names) + 7) // 8
    programs = [
        ("ReadZemlo", [os.path.join(build, "ReadZemlo")] + names),
        ("copier", [os.path.join(build, "file_floor"), "1"] + names),
        ("8 readers", ["sh", "-c", "printf '%%s\\0' *.day | xargs -0 -P 8 "
                       "-n %d cat >/dev/null" % batch]),
    ]
    if args.against:
        programs.append(("against", [os.path.abspath(args.against)] + names))
    for name, _ in programs:
        os.mkdir(os.path.join(source, name))
        for n in names:
            os.link(os.path.join(market, n), os.path.join(source, name, n))
    fs = mount(source, share, args.delay_ms)
    try:
        print("share: %d day files (%.1f MiB), %g ms a read of a day file, "
              "%d rounds" % (len(names), sum(
                  os.path.getsize(os.path.join(market, n))
                  for n in names) / 2**20, args.delay_ms, args.rounds))
        # An untimed run of each makes the tables the timed runs write over.
        for name, argv in programs:
            timed(argv, os.path.join(share, name))
        times = {name: [] for name, _ in programs}
        for round_number in range(args.rounds):
            for i in range(len(programs)):
                name, argv = programs[(round_number + i) % len(programs)]
                times[name].append(timed(argv, os.path.join(share, name)))
        print("%-10s %9s %9s %9s %9s" % ("program", "median s", "min s",
                                         "max s", "/copier"))
        for name, _ in programs:
            ratio = statistics.median(
                a / b for a, b in zip(times[name], times["copier"]))
            print("%-10s %9.3f %9.3f %9.3f %9.2f" %
                  (name, statistics.median(times[name]), min(times[name]),
                   max(times[name]), ratio))
    finally:
        unmount(fs, share)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
