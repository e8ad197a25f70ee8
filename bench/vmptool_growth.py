#!/usr/bin/env python3
"""vmptool over folders of 100, 1,000 and 10,000 levels, each figure beside its floor in the
same run, in turns with it (A B A B ...); the fastest and the median of ROUNDS (default 5).

  check -r     `vmptool check -r GAME --game GAME`, the levels in folders of a hundred in the game
               folder, against a process of this script walking the same tree and reading
               each level once (goal: at most 0.5 x at every size); and the same for 1,000
               levels in one folder under names too long for the editor's load dialogue, each
               of which check gives its short alias
  render -r    `vmptool render -r GAME -o OUT --game GAME --thumbnail 128`, its time a level against
               the same at 100 levels, each size's run in turn with a 100-level run
               (goal: flat, at most 1.1 x)

Usage: vmptool_growth.py VMPTOOL GAME_FOLDER [SIZES...]   (ROUNDS=N for more rounds,
       ONLY=check or ONLY=render for one of the two)
Exits 1 when a figure misses its goal.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CHECK_GOAL = 0.5
RENDER_GOAL = 1.1
PER_FOLDER = 100
LONG_NAMES = 1000


def walk_reading_each_level(root):
    """The floor: what any check must do at least, a walk that reads every level once."""
    total = 0
    for folder, _, names in os.walk(root):
        for name in names:
            if name.lower().endswith(".vmp"):
                with open(os.path.join(folder, name), "rb") as f:
                    total += len(f.read())
    return total


def make_game(source, root, count, long_names=False):
    """A game folder at `root` with `count` levels in folders of PER_FOLDER, copies of the
    demo levels, named as the editor's load dialogue takes them (00\\l00.vmp); with
    `long_names`, all in one folder under names it takes by their short aliases only."""
    shutil.copytree(source, root, ignore=shutil.ignore_patterns("*.vmp"))
    demos = sorted(n for n in os.listdir(source) if n.endswith(".vmp"))
    sources = [open(os.path.join(source, n), "rb").read() for n in demos]
    for i in range(count):
        if long_names:
            folder, name = os.path.join(root, "lv"), "a level of the long names %d.vmp" % i
        else:
            folder, name = os.path.join(root, "%02d" % (i // PER_FOLDER)), "l%02d.vmp" % (i % PER_FOLDER)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(sources[i % len(sources)])
    return root


def timed(run):
    getattr(run, "prepare", lambda: None)()
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def in_turns(rounds, a, b):
    ta, tb = [], []
    for _ in range(rounds):
        ta.append(timed(a))
        tb.append(timed(b))
    return ta, tb


def tool(vmptool, args, quiet_ok=(0, 1)):
    def run():
        r = subprocess.run([vmptool] + args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if r.returncode not in quiet_ok:
            sys.exit("vmptool %s failed (%d): %s" % (" ".join(args), r.returncode, r.stderr.decode()))
    return run


def show(name, ta, tb, floor_name, unit=1.0, what="s"):
    fa, fb = min(ta) * unit, min(tb) * unit
    ma, mb = statistics.median(ta) * unit, statistics.median(tb) * unit
    print("%-34s %9.4f %9.4f %s   %-28s %9.4f %9.4f   %5.2f x (medians %5.2f x)"
          % (name, fa, ma, what, floor_name, fb, mb, fa / fb, ma / mb))
    return fa / fb, ma / mb


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--walk":
        print(walk_reading_each_level(sys.argv[2]))
        return 0
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    vmptool, game_source = sys.argv[1], sys.argv[2]
    sizes = [int(s) for s in sys.argv[3:]] or [100, 1000, 10000]
    rounds = int(os.environ.get("ROUNDS", "5"))
    met = True
    with tempfile.TemporaryDirectory(prefix="vmptool-growth-") as tmp:
        roots = {n: make_game(game_source, os.path.join(tmp, "game%d" % n), n) for n in sorted(set(sizes + [100]))}
        print("%d rounds in turn; fastest, median" % rounds)
        only = os.environ.get("ONLY", "")
        print("-- check -r --")
        checks = []
        if only in ("", "check"):
            checks = [("check -r, %d levels" % n, roots[n]) for n in sizes]
            # Each long name is warned of, with its alias (a warning leaves the exit status 0).
            checks.append(("check -r, %d long names" % LONG_NAMES,
                           make_game(game_source, os.path.join(tmp, "long"), LONG_NAMES, long_names=True)))
        for name, root in checks:
            walk = [sys.executable, os.path.abspath(__file__), "--walk", root]
            ta, tb = in_turns(rounds, tool(vmptool, ["check", "-r", root, "--game", root], quiet_ok=(0,)),
                              lambda: subprocess.run(walk, stdout=subprocess.DEVNULL, check=True))
            fastest, median = show(name, ta, tb, "a walk reading each once")
            met = met and fastest <= CHECK_GOAL and median <= CHECK_GOAL
        print("-- render -r --thumbnail 128, ms a level --")
        out = os.path.join(tmp, "out")

        def render(n):
            run = tool(vmptool, ["render", "-r", roots[n], "-o", out, "--game", roots[n], "--thumbnail", "128"],
                       quiet_ok=(0,))
            run.prepare = lambda: shutil.rmtree(out, ignore_errors=True)  # each run writes every picture anew
            return run

        for n in sizes if only in ("", "render") else []:
            ta, tb = in_turns(rounds, render(n), render(100))
            ta = [t / n for t in ta]
            tb = [t / 100 for t in tb]
            fastest, median = show("render -r, %d levels" % n, ta, tb, "the same at 100 levels", 1000, "ms")
            met = met and (n == 100 or median <= RENDER_GOAL)
    print("goals %s" % ("met" if met else "MISSED"))
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
