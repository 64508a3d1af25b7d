#!/usr/bin/env python3
"""Start-up of the program (its web content sandboxed) against a bare web view (unsandboxed,
WebKit's default): runs each in turn on one virtual display against the local test site and
prints the medians.

Measured per run: exec to the site's first request of "/", exec to the page's load event (the
page reports it), and the PSS of the whole process tree (the program and its WebKit children)
one second after the load event.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time


def tree(pid):
    """pid and every descendant, from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


def pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def one_run(command, site, display, first_timeout=30):
    home = tempfile.mkdtemp(prefix="bench-startup-")
    runtime = os.path.join(home, "run")
    os.makedirs(runtime, mode=0o700)
    env = {k: v for k, v in os.environ.items() if not k.startswith(("DBUS_", "XDG_"))}
    env.update({"DISPLAY": display.name, "HOME": home, "XDG_RUNTIME_DIR": runtime,
                "GSETTINGS_BACKEND": "memory", "NO_AT_BRIDGE": "1", "WEBKIT_A11Y_BUS_ADDRESS": ""})
    start_index = len(site.snapshot())
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)

    def find(predicate):
        for r in site.snapshot()[start_index:]:
            if predicate(r):
                return r
        return None

    first = loaded = None
    deadline = started + first_timeout
    while time.monotonic() < deadline and not loaded:
        first = first or find(lambda r: r["path"] == "/")
        loaded = find(lambda r: r["path"] == "/report" and r["query"].get("kind") == "loaded"
                      and r["query"].get("top") == "true")
        time.sleep(0.005)
    memory = None
    if loaded:
        time.sleep(1.0)
        memory = pss_kib(tree(process.pid))
    os.killpg(process.pid, signal.SIGKILL)
    process.wait()
    shutil.rmtree(home, ignore_errors=True)
    if not (first and loaded):
        return None
    return first["time"] - started, loaded["time"] - started, memory


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--site", required=True, help="the folder of site_server.py and harness.py")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--foreign-port", type=int, required=True)
    parser.add_argument("runs", nargs="?", type=int, default=10)
    args = parser.parse_args()
    sys.dont_write_bytecode = True  # nothing written into the source tree
    sys.path.insert(0, args.site)
    from harness import Display  # noqa: E402
    from site_server import Site  # noqa: E402

    url = f"http://127.0.0.1:{args.port}/"
    commands = {"korvane": [args.program], "bare webview": [args.bare, url]}
    results = {name: [] for name in commands}
    pairs = []  # (program, bare) of the same round: the machine's load drifts less within one
    site = Site(args.port, args.foreign_port).start()
    display = Display()
    try:
        for i in range(args.runs):
            round_ = {}
            for name, command in commands.items():
                outcome = one_run(command, site, display)
                if outcome:
                    results[name].append(outcome)
                    round_[name] = outcome
                print(f"run {i + 1} {name}: {outcome}", file=sys.stderr)
            if len(round_) == len(commands):
                pairs.append(tuple(round_.values()))
    finally:
        display.close()
        site.stop()

    print(f"{'':14}{'runs':>6}{'first request':>16}{'load event':>13}{'PSS after load':>17}")
    for name, rows in results.items():
        if not rows:
            print(f"{name:14}{0:>6}")
            continue
        first = statistics.median(r[0] for r in rows) * 1000
        load = statistics.median(r[1] for r in rows) * 1000
        pss = statistics.median(r[2] for r in rows) / 1024
        print(f"{name:14}{len(rows):>6}{first:>13.0f} ms{load:>10.0f} ms{pss:>14.1f} MB")
    if pairs:
        ratios = [statistics.median(a[k] / b[k] for a, b in pairs) for k in range(3)]
        print(f"{'korvane/bare':14}{len(pairs):>6}{ratios[0]:>16.3f}{ratios[1]:>13.3f}{ratios[2]:>17.3f}"
              "   (median of the ratios within a round)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
