#!/usr/bin/python3
"""Loading speed and memory against gemmi.

Tiles a test structure into a file of about 100,000 atoms (and one ten
times larger), then times loading each file through the program's loader
(bench/load_driver, timed inside the program) and through
gemmi.read_structure (timed inside Python), each read in a fresh process,
best of a few runs each, and prints the ratios: ours / gemmi (target <= 1.0) and ours on the 10x file /
ours on the 1x file (target <= 11).

Memory is the resident size from /proc/self/status of each of those
processes: its peak (VmHWM) and what the load added to the size it had just
before the read (the Python interpreter and gemmi's module, or the
program's settings and rotamer library, are not the load's). The smallest
of the runs is printed; the target is ours / gemmi <= 1.0 for both.

  bench/load_bench.py [--driver out/bench/load_driver] [--source 1ubq.pdb]
                      [--atoms 100000] [--runs 3] [--keep]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SHARED = os.path.join(ROOT, "tests", "data", "structures")
CHAINS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
DIGITS36 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"


def hybrid36(value, width):
    """The usual encoding of numbers too wide for their PDB columns."""
    if value < 10 ** width:
        return str(value).rjust(width)
    value -= 10 ** width
    value += 10 * 36 ** (width - 1)
    text = ""
    for _ in range(width):
        value, d = divmod(value, 36)
        text = DIGITS36[d] + text
    return text


def tile(source, target_atoms, path):
    """Copies of the source's atom lines side by side, each copy a chain of
    its own (chain letters, then residue numbers moved up by 1000 per round)."""
    lines = [l.rstrip("\n") for l in open(source) if l.startswith(("ATOM", "HETATM"))]
    lines = [l.ljust(80) for l in lines]
    serial = 0
    copy = 0
    with open(path, "w") as out:
        while serial < target_atoms:
            chain = CHAINS[copy % len(CHAINS)]
            shift = 1000 * (copy // len(CHAINS))
            dx = 60.0 * (copy % 10)
            dy = 60.0 * ((copy // 10) % 10)
            dz = 60.0 * (copy // 100)
            for l in lines:
                serial += 1
                number = int(l[22:26]) + shift
                x = float(l[30:38]) + dx
                y = float(l[38:46]) + dy
                z = float(l[46:54]) + dz
                out.write("%s%s%s%s%s%s%8.3f%8.3f%8.3f%s\n" % (
                    l[0:6], hybrid36(serial, 5), l[11:21], chain, hybrid36(number, 4), l[26:30],
                    x, y, z, l[54:80]))
            copy += 1
        out.write("END\n")
    return serial


class Run:
    """Best time and smallest memory figures over the runs of one reader on one file."""

    def __init__(self):
        self.seconds = None
        self.peak_kb = None
        self.added_kb = None

    def add(self, seconds, before_kb, peak_kb):
        self.seconds = seconds if self.seconds is None else min(self.seconds, seconds)
        self.peak_kb = peak_kb if self.peak_kb is None else min(self.peak_kb, peak_kb)
        added = peak_kb - before_kb
        self.added_kb = added if self.added_kb is None else min(self.added_kb, added)


def time_ours(driver, path, runs):
    best = Run()
    for _ in range(runs):
        out = subprocess.run([driver, "--quiet", path], capture_output=True, text=True, check=True).stdout
        seconds = float(re.search(r"load seconds ([0-9.]+)", out).group(1))
        memory = re.search(r"resident kB before (-?[0-9]+) peak (-?[0-9]+)", out)
        best.add(seconds, int(memory.group(1)), int(memory.group(2)))
    return best


def time_gemmi(path, runs):
    # One read per fresh process, as the driver does: a second read in the
    # same process would reuse the memory the first one freed.
    code = ("import gemmi, sys, time\n"
            "def kb(field):\n"
            "    for line in open('/proc/self/status'):\n"
            "        if line.startswith(field): return int(line.split()[1])\n"
            "    return -1\n"
            "before = kb('VmRSS:')\n"
            "t = time.perf_counter(); st = gemmi.read_structure(sys.argv[1]); t = time.perf_counter() - t\n"
            "print(t, before, kb('VmHWM:'))\n")
    best = Run()
    for _ in range(runs):
        out = subprocess.run(["/usr/bin/python3", "-c", code, path], capture_output=True, text=True, check=True).stdout
        seconds, before, peak = out.split()
        best.add(float(seconds), int(before), int(peak))
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", default=os.path.join(ROOT, "out", "bench", "load_driver"))
    parser.add_argument("--source", default="1ubq.pdb")
    parser.add_argument("--atoms", type=int, default=100000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--keep", action="store_true", help="keep the tiled files")
    args = parser.parse_args()
    if not os.path.exists(args.driver):
        sys.exit("no driver at %s: build with TALMA_BENCH=ON" % args.driver)
    folder = tempfile.mkdtemp(prefix="talmira_bench_")
    source = os.path.join(SHARED, args.source)
    small = os.path.join(folder, "tiled_1x.pdb")
    large = os.path.join(folder, "tiled_10x.pdb")
    n1 = tile(source, args.atoms, small)
    n10 = tile(source, 10 * args.atoms, large)
    ours1, theirs1 = time_ours(args.driver, small, args.runs), time_gemmi(small, args.runs)
    ours10, theirs10 = time_ours(args.driver, large, args.runs), time_gemmi(large, args.runs)
    rows = (("tiled_1x.pdb", n1, ours1, theirs1), ("tiled_10x.pdb", n10, ours10, theirs10))
    print("file                atoms     talmira s   gemmi s   ratio")
    for name, n, ours, theirs in rows:
        print("%-18s %7d   %9.4f  %8.4f   %5.2f" % (name, n, ours.seconds, theirs.seconds, ours.seconds / theirs.seconds))
    print("10x file / 1x file: talmira %.2f, gemmi %.2f" % (ours10.seconds / ours1.seconds, theirs10.seconds / theirs1.seconds))
    print()
    print("file                atoms   peak MB: talmira  gemmi  ratio   added by the load MB: talmira  gemmi  ratio")
    for name, n, ours, theirs in rows:
        print("%-18s %7d            %7.1f %6.1f  %5.2f                         %7.1f %6.1f  %5.2f" % (
            name, n, ours.peak_kb / 1024, theirs.peak_kb / 1024, ours.peak_kb / theirs.peak_kb,
            ours.added_kb / 1024, theirs.added_kb / 1024, ours.added_kb / theirs.added_kb))
    memory_met = all(o.peak_kb <= t.peak_kb and o.added_kb <= t.added_kb for _, _, o, t in rows)
    time_met = all(o.seconds <= t.seconds for _, _, o, t in rows)
    print("targets: time ratio <= 1.0 (%s), 10x <= 11x (%s), memory ratios <= 1.0 (%s)" % (
        "met" if time_met else "MISSED", "met" if ours10.seconds / ours1.seconds <= 11.0 else "MISSED",
        "met" if memory_met else "MISSED"))
    if args.keep:
        print("files kept in", folder)
    else:
        for f in (small, large):
            os.remove(f)
        os.rmdir(folder)


if __name__ == "__main__":
    main()
