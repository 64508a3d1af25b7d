#!/usr/bin/env python3
"""invoke's round trip in Korvane's window, per transport, beside the engine's own round trip
(a script message with a reply, no bridge) in a bare web view; and the memory of the program's
process tree over many commands. Run as root inside unshare -m -n --propagation private (the
bench-ipc-window wrapper does).

Each round starts each program once; the page times `calls` sequential calls (call to settled
promise) after a warm-up and reports the mean per call (the engine rounds performance.now() to
whole milliseconds, so single calls cannot be timed).

The stall case: while a frame of another origin posts a large body on the "ipc" scheme (without
any bridge header; or with all of them, a wrong key and a body that is no JSON, answered once
it has been read; or with an unclosed JSON array, which the host parses whole before it fails;
or that array as a text posted on the message channel, answered with a console error), the site's page times its small
commands one by one (whole milliseconds) until that request is answered, beside the same
commands before the frame was made;
and, for what the engine itself costs, while the frame posts the same body to its own server.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import threading

sys.dont_write_bytecode = True
TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e")
sys.path.insert(0, TESTS)
from harness import Display, Program  # noqa: E402
from https_site import FOREIGN, SITE, Site  # noqa: E402

MEASURE = r"""
async function timed(call, calls) {
  for (let i = 0; i < 100; i++) await call();
  const start = performance.now();
  for (let i = 0; i < calls; i++) await call();
  return { mean: (performance.now() - start) / calls * 1000 };
}
function report(kind, values) {
  return fetch('/report', { method: 'POST', body: JSON.stringify(Object.assign({ kind }, values)) });
}
const CALLS = Number(new URLSearchParams(location.search).get('calls') || 1000);
const COMMANDS = Number(new URLSearchParams(location.search).get('commands') || 0);
const refused = () => window.__NUVRA_INTERNALS__.invoke('plugin:window|title').catch(() => {});
"""

BRIDGE = MEASURE + r"""
addEventListener('load', async () => {
  const transport = location.pathname === '/channel' ? 'channel' : 'scheme';
  await report('round trip', Object.assign({ transport }, await timed(refused, CALLS)));
  if (!COMMANDS) return;
  const block = COMMANDS / 10;
  for (let b = 0; b <= 10; b++) {
    await report('block', { transport, done: b * block,
                            callbacks: window.__NUVRA_INTERNALS__.callbacks.size });
    if (b < 10) for (let i = 0; i < block; i++) await refused();
  }
});
"""

RAW = MEASURE + r"""
addEventListener('load', async () => {
  const echo = () => window.webkit.messageHandlers.echo.postMessage('plugin:window|title');
  await report('round trip', Object.assign({ transport: 'raw' }, await timed(echo, CALLS)));
});
"""

NO_SCHEME = {"Content-Security-Policy": "connect-src " + SITE}

STALL = MEASURE + r"""
const params = new URLSearchParams(location.search);
const SMALL = Number(params.get('small') || 20);
// SMALL commands one after another, and more until `until` (if given) has settled.
async function latencies(until) {
  let settled = !until;
  if (until) until.then(() => { settled = true; });
  const out = [];
  while (out.length < SMALL || !settled) {
    const start = performance.now();
    await refused();
    out.push(performance.now() - start);
  }
  return out;
}
addEventListener('load', async () => {
  for (let i = 0; i < 100; i++) await refused();
  const quiet = await latencies();
  const sending = new Promise((resolve) => addEventListener('message', (e) => { if (e.data === 'sending') resolve(); }));
  const sent = new Promise((resolve) => addEventListener('message', (e) => { if (e.data && e.data.sent) resolve(e.data); }));
  const frame = document.createElement('iframe');
  frame.src = params.get('frame') + '/stall-frame?' + params.toString();
  document.body.appendChild(frame);
  await sending;
  const start = performance.now();
  const busy = await latencies(sent);
  const total = performance.now() - start;
  const big = await sent;
  await report('stall', { quiet, busy, total, big });
});
"""

STALL_FRAME = r"""
const params = new URLSearchParams(location.search);
const bytes = Number(params.get('mb')) * 1024 * 1024;
const kind = params.get('headers');
// Zero bytes, or (cases "json", "channel") an array of numbers of that size, which the host
// parses whole: it lacks its closing bracket, so that the answer (500, or a console error on
// the channel) comes once it has been parsed.
const json = kind === 'json' || kind === 'channel';
const body = json ? '[' + '1,'.repeat(bytes / 2 - 1) + '1' : new Uint8Array(bytes);
const headers = kind === '1' || kind === 'json'
  ? { 'Content-Type': 'application/json', 'Nuvra-Callback': '1', 'Nuvra-Error': '2',
      'Nuvra-Invoke-Key': 'not the key of this run' }
  : {};
const start = performance.now();
const done = (status) => parent.postMessage({ sent: true, status, ms: performance.now() - start }, '*');
if (kind === 'channel') {
  // The host's answer runs in this document as console.error(...).
  console.error = () => done('console error');
  window.ipc.postMessage(body);
} else {
  const target = kind === 'server' ? '/sink' : 'http://ipc.localhost/hello';
  fetch(target, { method: 'POST', body, headers }).then((r) => done(r.status), () => done('failed'));
}
parent.postMessage('sending', '*');
"""


def html(script):
    return "<!doctype html><html><head><script src='/%s'></script></head><body></body></html>" % script


def process_tree(pid):
    """The pid and every descendant's."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                pass
    tree, frontier = [pid], [pid]
    while frontier:
        frontier = [p for p, parent in parents.items() if parent in frontier]
        tree += frontier
    return tree


def pss_kib(pid):
    total = 0
    for p in process_tree(pid):
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                total += sum(int(line.split()[1]) for line in f if line.startswith("Pss:"))
        except OSError:
            pass
    return total


def await_report(site, kind="round trip"):
    """An event set when the page reports `kind`, and the dict that report fills."""
    measured = threading.Event()
    got = {}

    def on_report(entry):
        if entry.get("kind") == kind:
            got.update(entry)
            measured.set()
    site.on_report = on_report
    return measured, got


def run_page(args, site, display, scratch, target, kind, timeout):
    """Starts the program on `target` (a path and query of the site); its page's report, or None."""
    measured, got = await_report(site, kind)
    site.pages["/start.js"] = ("text/javascript", "location.replace(%r);" % target, {})
    site.pages["/"] = ("text/html", html("start.js"), {})
    program = Program(args.program, display, env={"XDG_DATA_HOME": os.path.join(scratch, "data")})
    try:
        return got if measured.wait(timeout) else None
    finally:
        program.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--raw", required=True)
    parser.add_argument("--close-window", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--calls", type=int, default=1000)
    parser.add_argument("--commands", type=int, default=100000)
    parser.add_argument("--stall-rounds", type=int, default=3)
    parser.add_argument("--stall-mb", type=int, default=200)
    parser.add_argument("--stall-cases", default="0,1,json,channel,server",
                        help="which of the stall cases to run (comma-separated)")
    args = parser.parse_args()
    scratch = tempfile.TemporaryDirectory(prefix="korvane-bench-ipc-")
    site = Site(scratch.name).start()
    site.pages.update({
        "/bridge.js": ("text/javascript", BRIDGE, {}),
        "/raw.js": ("text/javascript", RAW, {}),
        "/channel": ("text/html", html("bridge.js"), NO_SCHEME),
        "/raw": ("text/html", html("raw.js"), {}),
        "/stall.js": ("text/javascript", STALL, {}),
        "/stall": ("text/html", html("stall.js"), {}),
        "/stall-frame.js": ("text/javascript", STALL_FRAME, {}),
        "/stall-frame": ("text/html", html("stall-frame.js"), {}),
    })
    display = Display()
    results = {"scheme": [], "channel": [], "raw": []}
    memory = {}
    cases = (("on the scheme, no header", "0"), ("on the scheme, all headers", "1"),
             ("on the scheme, all headers, a JSON array", "json"),
             ("on the channel, a JSON array", "channel"), ("to its own server", "server"))
    cases = tuple(c for c in cases if c[1] in args.stall_cases.split(","))
    stalls = {case: [] for case, _ in cases}
    try:
        for _ in range(args.rounds):
            for transport, path in (("scheme", "/bench"), ("channel", "/channel")):
                site.pages["/bench"] = ("text/html", html("bridge.js"), {})
                got = run_page(args, site, display, scratch.name, "%s?calls=%d" % (path, args.calls),
                               "round trip", 120)
                if got:
                    results[transport].append(got)
            measured, got = await_report(site)
            raw = subprocess.Popen([args.raw, SITE + "/raw?calls=%d" % args.calls],
                                   env={**os.environ, "DISPLAY": display.name, "GSETTINGS_BACKEND": "memory",
                                        "HOME": scratch.name, "XDG_RUNTIME_DIR": scratch.name},
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                if measured.wait(120):
                    results["raw"].append(got)
            finally:
                raw.kill()
                raw.wait()

        for _ in range(args.stall_rounds):
            for case, headers in cases:
                query = "frame=%s&mb=%d&headers=%s" % (FOREIGN, args.stall_mb, headers)
                got = run_page(args, site, display, scratch.name, "/stall?" + query, "stall", 300)
                if got:
                    stalls[case].append(got)

        if args.commands:
            for transport, path in (("scheme", "/bench"), ("channel", "/channel")):
                blocks = []
                finished = threading.Event()
                holder = {}

                def on_block(entry, blocks=blocks, finished=finished, holder=holder):
                    if entry.get("kind") == "block":
                        blocks.append((entry["done"], entry["callbacks"], pss_kib(holder["pid"])))
                        if entry["done"] == args.commands:
                            finished.set()
                site.on_report = on_block
                site.pages["/start.js"] = ("text/javascript",
                                           "location.replace(%r + '?calls=10&commands=%d');"
                                           % (path, args.commands), {})
                program = Program(args.program, display,
                                  env={"XDG_DATA_HOME": os.path.join(scratch.name, "data")})
                holder["pid"] = program.process.pid
                try:
                    finished.wait(900)
                finally:
                    program.close()
                memory[transport] = blocks
    finally:
        display.close()
        site.stop()
        scratch.cleanup()

    print("round trip per call, µs (median over %d rounds of the mean of %d calls)"
          % (args.rounds, args.calls))
    summary = {}
    for transport in ("raw", "scheme", "channel"):
        runs = results[transport]
        if not runs:
            print(f"  {transport:8}: no result")
            continue
        mean = statistics.median(r["mean"] for r in runs)
        summary[transport] = mean
        print(f"  {transport:8}: {mean:8.1f}   (rounds: {', '.join('%.0f' % r['mean'] for r in runs)})")
    if "raw" in summary:
        for transport in ("scheme", "channel"):
            if transport in summary:
                print(f"  {transport} / raw: {summary[transport] / summary['raw']:.2f}x")
    for case, runs in stalls.items():
        if not runs:
            continue
        print(f"small commands while a foreign frame posts {args.stall_mb} MB, {case} "
              f"(ms; median over {len(runs)} rounds):")
        for what, pick in (("before the frame, median", lambda r: statistics.median(r["quiet"])),
                           ("while it posts, median", lambda r: statistics.median(r["busy"])),
                           ("while it posts, slowest", lambda r: max(r["busy"])),
                           ("while it posts, all of them", lambda r: r["total"]),
                           ("commands while it posts", lambda r: len(r["busy"])),
                           ("the large request itself", lambda r: r["big"]["ms"])):
            values = [pick(r) for r in runs]
            print(f"  {what:30}: {statistics.median(values):8.1f}   (rounds: {', '.join('%.0f' % v for v in values)})")
        print(f"  answers to the large request: {sorted(set(str(r['big']['status']) for r in runs))}")
    for transport, blocks in memory.items():
        print(f"memory over {args.commands} commands on the {transport} (commands, callbacks left, PSS KiB):")
        for done, callbacks, pss in blocks:
            print(f"  {done:7} {callbacks:3} {pss:9}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
