#!/usr/bin/env python3
"""Sessions on record: what recording costs the headless editor's frames against recording
off (the same script, runs interleaved), how large an hour's session is, how fast it replays
against real time, and how long its time-lapse takes.

usage: session_bench.py HEADLESS VMPTOOL GAME_DIR [MINUTES]
"""
import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

headless, vmptool, game = (os.path.abspath(a) for a in sys.argv[1:4])
minutes = float(sys.argv[4]) if len(sys.argv) > 4 else 60.0
frames = int(minutes * 60 * 70)


def editing_script():
    """forest.vmp edited for MINUTES: in every ten seconds four of painting and pointing (the
    pointer moves every frame, the button held in bursts), six of looking; a key now and then,
    a save every few minutes."""
    r = random.Random(7)
    out = ["type 2forest.vmp", "key Enter", "frames 3"]
    x, y, f = 320, 100, 0
    while f < frames:
        for i in range(280):
            x = max(0, min(639, x + r.randint(-6, 6)))
            y = max(20, min(190, y + r.randint(-3, 3)))
            out += [f"mouse {x} {y} {1 if (i // 40) % 2 == 0 else 0}", "frames 1"]
        out.append(f"mouse {x} {y} 0")
        if r.random() < 0.3:
            out.append("key a")
        if r.random() < 0.05:
            out += ["type s", "frames 1", "key x"]
        out.append("frames 420")
        f += 700
    return "\n".join(out) + "\n"


def cpu_of(args, cwd, stdin_text):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(args, cwd=cwd, input=stdin_text.encode(), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime), wall


def fresh(root, name):
    path = os.path.join(root, name)
    shutil.rmtree(path, ignore_errors=True)
    shutil.copytree(game, path, symlinks=True)
    return path


with tempfile.TemporaryDirectory(prefix="vorn-session-bench.") as root:
    script = editing_script()
    on, off = [], []
    for rep in range(5):
        for record, into in ((True, on), (False, off)):
            folder = fresh(root, "run")
            cpu, _ = cpu_of([headless, "--record" if record else "--no-record"], folder, script)
            into.append(cpu)
    on_ms, off_ms = statistics.median(on) * 1e3, statistics.median(off) * 1e3
    print(f"editing {minutes:g} min ({frames} frames), median of 5 interleaved runs:")
    print(f"  recording off {off_ms:8.1f} ms CPU  ({off_ms * 1e6 / frames:7.0f} ns a frame)")
    print(f"  recording on  {on_ms:8.1f} ms CPU  ({on_ms * 1e6 / frames:7.0f} ns a frame)")
    print(f"  recording costs {100 * (on_ms - off_ms) / off_ms:+.1f}% (goal: at most +2%)")

    folder = fresh(root, "recorded")
    subprocess.run([headless, "--record"], cwd=folder, input=script.encode(), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    sessions = os.path.join(folder, "sessions")
    session = os.path.join(sessions, sorted(os.listdir(sessions))[0])
    size = os.path.getsize(session)
    print(f"  the session: {size / 1024:.0f} KB, {size * 60 / minutes / 1024:.0f} KB an hour")

    replays = []
    for rep in range(3):
        _, wall = cpu_of([headless, "--replay", session, "--verify"], fresh(root, "replay"), "")
        replays.append(wall)
    wall = statistics.median(replays)
    print(f"replay, verified: {wall:.2f} s for {minutes * 60:.0f} s of session: "
          f"{minutes * 60 / wall:.0f}x real time (goal: at least 50x)")

    out = os.path.join(root, "t.gif")
    laps = []
    for rep in range(3):
        _, wall = cpu_of([vmptool, "session", "timelapse", session, "-o", out], root, "")
        laps.append(wall)
    print(f"time-lapse of every frame: {statistics.median(laps):.2f} s (goal: under 10 s), "
          f"{os.path.getsize(out) / 1024:.0f} KB")
    _, wall = cpu_of([vmptool, "session", "timelapse", session, "-o", out, "--every", "70"], root, "")
    print(f"time-lapse of a frame a second: {wall:.2f} s, {os.path.getsize(out) / 1024:.0f} KB")
