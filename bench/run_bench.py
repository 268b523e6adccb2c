#!/usr/bin/env python3
"""End-to-end speed of ReadZemlo against its floor and a stdio converter.

The first table is what users convert every day: a market, two thousand day
files of one stock each, 250 to 8,000 records long, once plain and once
hd1.0, warm (the day files in the page cache), cold ("cold": ReadZemlo
with its inputs evicted from the page cache before each timed run, as after
a restart) and beside a busy processor ("busy": ReadZemlo while a loop spins
on processor 0, as other work on a desktop does), with each over warm. Then two big single files of each layout, as a stress test.

The floor is writing the finished CSV bytes into place with no formatting at
all: `cp` of the finished tables over earlier copies, or `cat` of a finished
table into a file. Each program's wall time and processor time (user and
system, every thread) are given over the floor's. Every program overwrites
the outputs its previous run left, as a user's rerun does: each program runs
in a directory of its own (links to the same inputs), since the cost of
truncating a table depends on how long ago it was written and by whom. The
runs alternate, each round starting with the next program (a run pays for
the writeback the one before it left), and each figure is the median of
ROUNDS; each ratio is the median of the rounds' ratios.

    run_bench.py BUILD_DIR [ROUNDS] [--one-core] [--against OTHER_READZEMLO]
                 [--only TEXT] [--no-stdio] [--wine WINDOWS_BUILD_DIR]

--one-core runs every program under `taskset -c 0`; --against adds another
ReadZemlo binary (an earlier build, say) to compare with; --only keeps the
workloads whose label contains TEXT; --no-stdio leaves out the stdio
converter, whose second a round lets a machine that reclaims idle page cache
drop the inputs between the timed runs.

--wine adds the plain market under Wine: the Windows build's ReadZemlo.exe
against file_floor.exe, built beside it, which does per file only what any
converter must (opens the day file, reads it whole, creates the table, writes
a table's worth of bytes in one call, closes both), with the earlier tables
in place and with none. Wine's figures price the calls into the system that
a build makes, each a trip through Wine's server; they are not Windows times.

Before and after the rounds, a line says how much time the machine took away
from 30 ms of spinning on one thread and on two (cpu_gaps): where a host runs
other work on the same processors, ReadZemlo's second thread loses it and
`cp`, on one thread, does not.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile


def timed(measure, argv, cwd, output="/dev/null"):
    """(seconds, peak RSS in KiB, processor seconds) of one run, as the
    measure helper sees it."""
    p = subprocess.run([measure, "-o", output] + argv, cwd=cwd,
                       stdout=subprocess.PIPE, check=False)
    if p.returncode != 0:
        raise SystemExit("%s failed with status %d" % (argv[0], p.returncode))
    seconds, rss, cpu = p.stdout.split()
    return float(seconds), int(rss), float(cpu)


def machine_gaps(build):
    """Median and largest milliseconds that 30 ms of spinning lose to the
    machine, on one thread and on two: a host that runs other work on our
    processors takes it from a run on two threads, not from one-thread
    `cp`."""
    gaps = {}
    for threads in (1, 2):
        p = subprocess.run([os.path.join(build, "cpu_gaps"), str(threads),
                            "30", "21"], stdout=subprocess.PIPE, check=True)
        gaps[threads] = p.stdout.decode().split()
    return gaps


def print_machine_gaps(gaps):
    print("machine: 30 ms busy lost a median of %s ms (at most %s) on one "
          "thread, %s ms (at most %s) on two" %
          (gaps[1][0], gaps[1][1], gaps[2][0], gaps[2][1]))


def make_workloads(daygen, work, only):
    """(label, input names, floor command) for each workload whose label
    contains `only`."""
    workloads = []
    for kind, prefix, label in (
            ("market-plain", "p", "market: 2,000 plain files"),
            ("market-hd", "h", "market: 2,000 hd1.0 files")):
        if only not in label:
            continue
        market = os.path.join(work, kind)
        os.mkdir(market)
        subprocess.run([daygen, kind, market, "2000", "1"], check=True)
        names = []
        for n in sorted(os.listdir(market)):
            os.rename(os.path.join(market, n), os.path.join(work, prefix + n))
            names.append(prefix + n)
        os.rmdir(market)
        workloads.append((label, names,
                          (["cp"] + [n[:-4] + ".csv" for n in names] +
                           ["copies/"], "/dev/null")))
    for kind, name, records, seed, label in (
            ("plain", "plain.day", 1000000, 1, "plain 1,000,000"),
            ("plain-varied", "plainv.day", 1000000, 1, "plain 1,000,000 varied"),
            ("hd", "hd.day", 500000, 2, "hd1.0 500,000"),
            ("hd-varied", "hdv.day", 500000, 2, "hd1.0 500,000 varied")):
        if only not in label:
            continue
        subprocess.run([daygen, kind, os.path.join(work, name), str(records),
                        str(seed)], check=True)
        csv = name[:-4] + ".csv"
        workloads.append((label, [name], (["cat", csv], "copy_" + csv)))
    return workloads


def evict(directory, names):
    """Drops the inputs from the page cache, as a restart or memory pressure
    does: the run that follows meets them cold."""
    for n in names:
        fd = os.open(os.path.join(directory, n), os.O_RDONLY)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(fd)


def paired_ratio(mine, floor):
    """The median of the rounds' ratios."""
    return statistics.median(a / b for a, b in zip(mine, floor))


def run_wine_market(measure, daygen, work, windows, rounds):
    """The plain market under Wine: ReadZemlo.exe over file_floor.exe, with
    the earlier tables in place and with none, in alternating rounds. One
    Wine server, kept running, serves every run, as on a desktop the system
    is already up."""
    prefix = os.path.join(work, "wineprefix")
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
    os.mkdir(prefix)
    subprocess.run(["wineserver", "-p"], env=env, check=True)
    subprocess.run(["wineboot", "--init"], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    saved = dict(os.environ)
    os.environ.update(env)
    try:
        market = os.path.join(work, "wine-market")
        os.mkdir(market)
        subprocess.run([daygen, "market-plain", market, "2000", "1"],
                       check=True)
        names = sorted(os.listdir(market))
        dirs = {}
        for name in ("ReadZemlo.exe", "file_floor.exe"):
            dirs[name] = os.path.join(work, "wine-" + name)
            os.mkdir(dirs[name])
            for n in names:
                os.link(os.path.join(market, n), os.path.join(dirs[name], n))
        exe = os.path.join(windows, "ReadZemlo.exe")
        timed(measure, ["wine", exe] + names, dirs["ReadZemlo.exe"])
        day_bytes = sum(os.path.getsize(os.path.join(market, n))
                        for n in names)
        csv_bytes = sum(os.path.getsize(os.path.join(
            dirs["ReadZemlo.exe"], n[:-4] + ".csv")) for n in names)
        runs = {"ReadZemlo.exe": ["wine", exe] + names,
                "file_floor.exe": ["wine", os.path.join(windows,
                                                        "file_floor.exe"),
                                   "%.6f" % (csv_bytes / day_bytes)] + names}
        for tables in ("in place", "none"):
            times = {name: [] for name in runs}
            for round_number in range(rounds):
                order = list(runs)
                if round_number % 2:
                    order.reverse()
                for name in order:
                    if tables == "none":
                        for n in names:
                            csv = os.path.join(dirs[name], n[:-4] + ".csv")
                            if os.path.exists(csv):
                                os.unlink(csv)
                    t, _, _ = timed(measure, runs[name], dirs[name])
                    times[name].append(t)
            print("%-26s %-14s %9.4f s, file_floor.exe %9.4f s: %5.2fx" %
                  ("wine, tables " + tables, "ReadZemlo.exe",
                   statistics.median(times["ReadZemlo.exe"]),
                   statistics.median(times["file_floor.exe"]),
                   paired_ratio(times["ReadZemlo.exe"],
                                times["file_floor.exe"])))
        print("wine: wall time over file_floor.exe's, the median of the "
              "rounds' ratios; Wine's figures price the calls into the "
              "system, not Windows times")
    finally:
        subprocess.run(["wineserver", "-k"], check=False)
        os.environ.clear()
        os.environ.update(saved)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("rounds", nargs="?", type=int, default=7)
    parser.add_argument("--one-core", action="store_true")
    parser.add_argument("--against")
    parser.add_argument("--only", default="")
    parser.add_argument("--no-stdio", action="store_true")
    parser.add_argument("--wine")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    measure = os.path.join(build, "measure")
    pin = ["taskset", "-c", "0"] if args.one_core else []
    programs = [("ReadZemlo", os.path.join(build, "ReadZemlo"))]
    if args.against:
        programs.append(("against", os.path.abspath(args.against)))
    if not args.no_stdio:
        programs.append(("stdio", os.path.join(build, "stdio_baseline")))

    work = tempfile.mkdtemp(prefix="readzemlo_bench_", dir=build)
    try:
        workloads = make_workloads(os.path.join(build, "daygen"), work,
                                   args.only)
        dirs = {}
        for name, _ in programs:
            dirs[name] = os.path.join(work, name)
            os.mkdir(dirs[name])
        # The floor copies the tables ReadZemlo made, in a place of its own;
        # ReadZemlo's cold runs are its own, with its inputs evicted first.
        dirs["floor"] = dirs["ReadZemlo"]
        dirs["cold"] = dirs["busy"] = dirs["ReadZemlo"]
        os.mkdir(os.path.join(dirs["floor"], "copies"))
        print_machine_gaps(machine_gaps(build))
        print("%-26s %-10s %9s %9s %12s %9s %10s %8s %8s" %
              ("workload", "program", "median s", "cpu s", "rows/s",
               "MB/s CSV", "peak RSS", "/floor", "cpu/fl"))
        for label, inputs, (floor_argv, floor_out) in workloads:
            rows = sum(os.path.getsize(os.path.join(work, n)) // 32
                       for n in inputs)
            for name, _ in programs:
                for n in inputs:
                    os.link(os.path.join(work, n), os.path.join(dirs[name], n))
            # One untimed run of each makes the outputs every timed run
            # then overwrites.
            for name, binary in programs:
                timed(measure, pin + [binary] + inputs, dirs[name])
            floor_path = (os.path.join(dirs["floor"], floor_out)
                          if floor_out != "/dev/null" else floor_out)
            timed(measure, pin + floor_argv, dirs["floor"], floor_path)
            csv_bytes = sum(os.path.getsize(
                os.path.join(dirs["ReadZemlo"], n[:-4] + ".csv"))
                            for n in inputs)
            cold = label.startswith("market")
            names = [name for name, _ in programs] + ["floor"]
            if cold:
                names += ["cold", "busy"]
            times = {name: [] for name in names}
            cpus = {name: [] for name in names}
            rss = {name: 0 for name in names}
            for round_number in range(args.rounds):
                runs = [(name, pin + [binary] + inputs, "/dev/null")
                        for name, binary in programs]
                runs.append(("floor", pin + floor_argv, floor_path))
                if cold:
                    for variant in ("cold", "busy"):
                        runs.append((variant, pin + [programs[0][1]] + inputs,
                                     "/dev/null"))
                # Each round starts with the next program: a run pays for
                # the writeback that the run before it left, so a fixed
                # order would charge it to one program every round.
                first = round_number % len(runs)
                runs = runs[first:] + runs[:first]
                for name, argv, out in runs:
                    if name == "cold":
                        evict(dirs[name], inputs)
                    spinner = None
                    if name == "busy":
                        spinner = subprocess.Popen(
                            ["taskset", "-c", "0", "sh", "-c",
                             "while :; do :; done"])
                    t, m, c = timed(measure, argv, dirs[name], out)
                    if spinner is not None:
                        spinner.kill()
                        spinner.wait()
                    times[name].append(t)
                    cpus[name].append(c)
                    rss[name] = max(rss[name], m)
            for name in names:
                med = statistics.median(times[name])
                cpu = statistics.median(cpus[name])
                # Ratios round by round, then their median: the machine's
                # speed drifts between rounds, not within one.
                wall_ratio = paired_ratio(times[name], times["floor"])
                cpu_ratio = paired_ratio(cpus[name], cpus["floor"])
                print("%-26s %-10s %9.4f %9.4f %12.0f %9.1f %7d KiB %7.2fx "
                      "%7.2fx" %
                      (label, name, med, cpu, rows / med,
                       csv_bytes / med / 1e6, rss[name], wall_ratio,
                       cpu_ratio))
            if cold:
                for variant in ("cold", "busy"):
                    print("%-26s %s over warm: wall %.2fx, cpu %.2fx" %
                          (label, variant,
                           paired_ratio(times[variant], times["ReadZemlo"]),
                           paired_ratio(cpus[variant], cpus["ReadZemlo"])))
        print("/floor, cpu/fl: the median over the rounds of the wall time, "
              "and of the processor time, over those of writing the finished "
              "CSV bytes into place (cp or cat) in the same round%s" %
              (", all on one core" if args.one_core else ""))
        if args.wine:
            run_wine_market(measure, os.path.join(build, "daygen"), work,
                            os.path.abspath(args.wine), args.rounds)
        print_machine_gaps(machine_gaps(build))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
