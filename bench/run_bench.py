#!/usr/bin/env python3
"""End-to-end speed of ReadZemlo against its floor and a stdio converter.

The first table is what users convert every day: a market, two thousand day
files of one stock each, 250 to 8,000 records long, once plain and once
hd1.0, warm (the day files in the page cache), cold ("cold": ReadZemlo
with its inputs evicted from the page cache before each timed run, as after
a restart) and beside a busy processor ("busy": ReadZemlo while a loop spins
on processor 0, as other work on a desktop does), with each over warm. Then
two big single files of each layout, as a stress test.

The floor is writing the finished CSV bytes into place with no formatting at
all, the faster of two ways, named for each workload. Emptying the earlier
tables: `cp --reflink=never` of the finished tables over earlier copies
(without it, `cp` and `cat` share the blocks where the file system lets
them, as btrfs does, and write nothing). Or writing over them in place, as
ReadZemlo does: file_floor --in-place does only what any converter must,
per file (opens the day file, reads it whole, opens the earlier table
without truncation and asks its length, writes a table's worth of bytes, in
one call up to 1 MiB, cuts the table only if it was longer, and closes
both). Which way is faster depends on the file system and the tables: on
ext4 in place, on btrfs emptying for a market. Each program's wall time and
processor time (user and system, every thread) are given over that floor's.
Every program overwrites the outputs its previous run left, as a user's
rerun does: each program runs in a directory of its own (links to the same
inputs), since the cost of writing over a table depends on how long ago it
was written and by whom.
The runs alternate, each round starting with the next program (a run pays
for the writeback the one before it left), and each figure is the median of
ROUNDS; each ratio is the median of the rounds' ratios.

    run_bench.py BUILD_DIR [ROUNDS] [--one-core] [--against OTHER_READZEMLO]
                 [--only TEXT] [--no-stdio] [--wine WINDOWS_BUILD_DIR]

--one-core runs every program under `taskset -c 0`; --against adds another
ReadZemlo binary (an earlier build, say) to compare with; --only keeps the
workloads whose label contains TEXT; --no-stdio leaves out the stdio
converter, whose second a round lets a machine that reclaims idle page cache
drop the inputs between the timed runs.

--wine adds the plain market under Wine: the Windows build's ReadZemlo.exe
against file_floor.exe, built beside it, with the earlier tables in place
(against the faster of file_floor.exe emptying them and writing over them)
and with none (file_floor.exe creating them). Wine's figures price the calls
into the system that a build makes, each a trip through Wine's server; they
are not Windows times.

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
    """(label, input names, the arguments of the emptying floor's cp: the
    finished tables and where their copies go) for each workload whose label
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
                          [n[:-4] + ".csv" for n in names] + ["copies/"]))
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
        workloads.append((label, [name], [csv, "copy_" + csv]))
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
    the earlier tables in place and with none, in alternating rounds. With
    tables in place, the floor is the faster of file_floor.exe emptying them
    and writing over them. One Wine server, kept running, serves every run,
    as on a desktop the system is already up."""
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
        for name in ("ReadZemlo.exe", "file_floor.exe", "in place"):
            dirs[name] = os.path.join(work, "wine-" + name.replace(" ", "-"))
            os.mkdir(dirs[name])
            for n in names:
                os.link(os.path.join(market, n), os.path.join(dirs[name], n))
        exe = os.path.join(windows, "ReadZemlo.exe")
        timed(measure, ["wine", exe] + names, dirs["ReadZemlo.exe"])
        day_bytes = sum(os.path.getsize(os.path.join(market, n))
                        for n in names)
        csv_bytes = sum(os.path.getsize(os.path.join(
            dirs["ReadZemlo.exe"], n[:-4] + ".csv")) for n in names)
        floor = ["wine", os.path.join(windows, "file_floor.exe")]
        ratio = "%.6f" % (csv_bytes / day_bytes)
        all_runs = {"ReadZemlo.exe": ["wine", exe] + names,
                    "file_floor.exe": floor + [ratio] + names,
                    "in place": floor + ["--in-place", ratio] + names}
        for tables in ("in place", "none"):
            # With no earlier tables, writing over them is creating them.
            runs = {name: argv for name, argv in all_runs.items()
                    if tables == "in place" or name != "in place"}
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
            floors = [name for name in runs if name != "ReadZemlo.exe"]
            fastest = min(floors,
                          key=lambda name: statistics.median(times[name]))
            print("%-26s %-14s %9.4f s, file_floor.exe %9.4f s: %5.2fx" %
                  ("wine, tables " + tables, "ReadZemlo.exe",
                   statistics.median(times["ReadZemlo.exe"]),
                   statistics.median(times[fastest]),
                   paired_ratio(times["ReadZemlo.exe"], times[fastest])))
            if len(floors) > 1:
                other = next(name for name in floors if name != fastest)
                ways = {"in place": "in place", "file_floor.exe": "emptying"}
                print("%-26s floor: file_floor.exe %s, the faster (%s "
                      "%.4f s, %.2fx)" %
                      ("wine, tables " + tables, ways[fastest], ways[other],
                       statistics.median(times[other]),
                       paired_ratio(times[other], times[fastest])))
        print("wine: wall time over the faster file_floor.exe's, the median "
              "of the rounds' ratios; Wine's figures price the calls into "
              "the system, not Windows times")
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
        # The emptying floor copies the tables ReadZemlo made, in a place of
        # its own; the in-place floor writes its tables beside links to the
        # inputs, in a directory of its own. ReadZemlo's cold runs are its
        # own, with its inputs evicted first.
        dirs["cp"] = dirs["ReadZemlo"]
        dirs["in place"] = os.path.join(work, "in-place")
        os.mkdir(dirs["in place"])
        dirs["cold"] = dirs["busy"] = dirs["ReadZemlo"]
        os.mkdir(os.path.join(dirs["cp"], "copies"))
        print_machine_gaps(machine_gaps(build))
        print("%-26s %-10s %9s %9s %12s %9s %10s %8s %8s" %
              ("workload", "program", "median s", "cpu s", "rows/s",
               "MB/s CSV", "peak RSS", "/floor", "cpu/fl"))
        for label, inputs, copies in workloads:
            day_bytes = sum(os.path.getsize(os.path.join(work, n))
                            for n in inputs)
            rows = day_bytes // 32
            for name in [name for name, _ in programs] + ["in place"]:
                for n in inputs:
                    os.link(os.path.join(work, n), os.path.join(dirs[name], n))
            # One untimed run of each makes the outputs every timed run
            # then overwrites.
            for name, binary in programs:
                timed(measure, pin + [binary] + inputs, dirs[name])
            csv_bytes = sum(os.path.getsize(
                os.path.join(dirs["ReadZemlo"], n[:-4] + ".csv"))
                            for n in inputs)
            floors = {
                "cp": ["cp", "--reflink=never"] + copies,
                "in place": [os.path.join(build, "file_floor"), "--in-place",
                             "%.6f" % (csv_bytes / day_bytes)] + inputs}
            for name, argv in floors.items():
                timed(measure, pin + argv, dirs[name])
            cold = label.startswith("market")
            names = [name for name, _ in programs] + list(floors)
            if cold:
                names += ["cold", "busy"]
            times = {name: [] for name in names}
            cpus = {name: [] for name in names}
            rss = {name: 0 for name in names}
            for round_number in range(args.rounds):
                runs = [(name, pin + [binary] + inputs, "/dev/null")
                        for name, binary in programs]
                for name, argv in floors.items():
                    runs.append((name, pin + argv, "/dev/null"))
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
            # The floor is the faster way of the two, by median wall time.
            floor = min(floors, key=lambda name: statistics.median(
                times[name]))
            for name in names:
                med = statistics.median(times[name])
                cpu = statistics.median(cpus[name])
                # Ratios round by round, then their median: the machine's
                # speed drifts between rounds, not within one.
                wall_ratio = paired_ratio(times[name], times[floor])
                cpu_ratio = paired_ratio(cpus[name], cpus[floor])
                print("%-26s %-10s %9.4f %9.4f %12.0f %9.1f %7d KiB %7.2fx "
                      "%7.2fx" %
                      (label, name, med, cpu, rows / med,
                       csv_bytes / med / 1e6, rss[name], wall_ratio,
                       cpu_ratio))
            print("%-26s floor: %s, the faster of %s" %
                  (label, floor, " and ".join(floors)))
            if cold:
                for variant in ("cold", "busy"):
                    print("%-26s %s over warm: wall %.2fx, cpu %.2fx" %
                          (label, variant,
                           paired_ratio(times[variant], times["ReadZemlo"]),
                           paired_ratio(cpus[variant], cpus["ReadZemlo"])))
        print("/floor, cpu/fl: the median over the rounds of the wall time, "
              "and of the processor time, over those of writing the finished "
              "CSV bytes into place in the same round, by the faster floor: "
              "emptying the earlier tables (cp) or writing over them "
              "in place (file_floor --in-place)%s" %
              (", all on one core" if args.one_core else ""))
        if args.wine:
            run_wine_market(measure, os.path.join(build, "daygen"), work,
                            os.path.abspath(args.wine), args.rounds)
        print_machine_gaps(machine_gaps(build))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
