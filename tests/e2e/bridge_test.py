#!/usr/bin/env python3
"""The page bridge in Korvane's own window: the real build, production address and all, against
a local https stand-in of the site. Run as root inside unshare -m -n --propagation private.

Usage: bridge_test.py --program KORVANE --close-window C --suite bridge_suite.js
Exits 0 when every check holds.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from harness import Checks, Display, Program  # noqa: E402
from https_site import FOREIGN, SITE, Site  # noqa: E402

# Records every console warning before any script of the page's own.
WARNINGS = """<script>window.__warnings = [];
(function () { const warn = console.warn.bind(console);
  console.warn = function (...a) { window.__warnings.push(a.map(String).join(' ')); return warn(...a); };
})();</script>"""
# Connections to anything but the site are refused: the scheme's requests fail in the page.
NO_SCHEME = {"Content-Security-Policy": "connect-src " + SITE}

FALLBACK = "IPC custom protocol failed, Nuvra will now use the postMessage interface instead"


def page(title, scripts):
    tags = "".join('<script src="%s"></script>' % s for s in scripts)
    return ("text/html; charset=utf-8",
            "<!doctype html><html><head><title>%s</title>%s%s</head><body></body></html>"
            % (title, WARNINGS, tags))


def rejected(result, text):
    return result == {"settled": "rejected", "value": text}


def bridge_group(args, site, display, c):
    with open(os.path.join(HERE, "bridge_page.js")) as f:
        cases = f.read()
    js = ("text/javascript", cases, {})
    site.pages.update({
        "/bridge_page.js": js,
        "/": page("site", ["/bridge_page.js"]) + ({},),
        "/frame": page("frame", ["/bridge_page.js"]) + ({},),
        "/channel": page("channel", ["/bridge_page.js"]) + (NO_SCHEME,),
        "/channel-frame": page("channel frame", ["/bridge_page.js"]) + (NO_SCHEME,),
    })
    program = Program(args.program, display,
                      env={"XDG_DATA_HOME": os.path.join(args.scratch, "data")})
    try:
        top = site.wait_report("top", 60)
        if not c.check(top is not None, "the site's page reports", program.stderr_text()[-2000:]):
            return
        c.check(top["href"] == SITE + "/", "the real build shows the production site over https",
                top["href"])
        c.check(top.get("internals") is True, "the page has the bridge before its own scripts")
        c.check(rejected(top["acl"], "Command plugin:window|title not allowed by ACL"),
                "a plugin command is refused by the ACL", str(top["acl"]))
        c.check(rejected(top["notFound"], "Command hello not found"),
                "a command of the site's own is not found", str(top["notFound"]))
        c.check(rejected(top["channel"], "data not found"), "the channel fetch finds no data",
                str(top["channel"]))
        c.check(rejected(top["again"], "Command hello not found"), "later commands answer the same")
        c.check(top["ipcLoads"] >= 3, "the https page's commands go over the scheme",
                str(top["ipcLoads"]))
        c.check(not any(FALLBACK in w for w in top["warnings"]),
                "no fallback to the message channel", str(top["warnings"]))
        c.check(top["wrongKeySettled"] is False, "a wrong invoke key gets no answer")
        c.check(top["asset"]["status"] == 500 and top["asset"]["body"].startswith("asset not found: "),
                "the nuvra scheme answers from the https page: no such asset", str(top["asset"]))
        c.check(top["bound"] == {"beforeBound": 0, "oldest": "failed", "others": 0, "extra": False},
                "unanswered requests are held up to a bound, then the oldest fails", str(top["bound"]))

        mixed = top["mixed"]
        for kind in ("fetched", "image", "script", "xhr", "style", "socket"):
            c.check(mixed[kind] is False, f"plain-http {kind} from the https page is blocked")
        frames = [site.wait_report("frame", 30, href=origin + "/frame") for origin in (SITE, FOREIGN)]
        local, foreign = frames
        c.check(local and rejected(local["notFound"], "Command hello not found")
                and local["ipcLoads"] >= 2, "a same-origin frame is local, over the scheme",
                str(local))
        c.check(foreign and rejected(foreign["notFound"], "Command hello not allowed by ACL")
                and foreign["ipcLoads"] >= 2, "a foreign frame is remote, over the scheme",
                str(foreign))

        channel_top = site.wait_report("channel-top", 30)
        channel_frames = [site.wait_report("frame", 30, href=origin + "/channel-frame")
                          for origin in (SITE, FOREIGN)]
        for name, got, text in [
                ("the top document", channel_top, "Command hello not found"),
                ("a same-origin frame", channel_frames[0], "Command hello not found"),
                ("a foreign frame", channel_frames[1], "Command hello not allowed by ACL")]:
            if not c.check(got is not None, f"{name} is answered over the channel in its own document"):
                continue
            c.check(rejected(got["notFound"], text), f"{name} over the channel: {text}",
                    str(got["notFound"]))
            c.check(rejected(got["acl"], "Command plugin:window|title not allowed by ACL"),
                    f"{name} over the channel: a plugin command is refused", str(got["acl"]))
            c.check(got["ipcLoads"] == 0 and any(FALLBACK in w for w in got["warnings"]),
                    f"{name}: the scheme failed, the channel carried the commands", str(got))

        plain = site.plain_requests()
        c.check(plain == [], "no plain-http request reached a server, nor a command the network",
                str(plain[:3]))

        window = program.window()
        subprocess.run([args.close_window, window or "0"], env=program.env, check=False)
        c.check(program.wait_exit(15) == 0, "closing the window ends the program with 0")
        lines = program.stderr_text().splitlines()
        diagnostics = [line for line in lines if "__NUVRA_INVOKE_KEY__" in line]
        c.check(any("not the key of this run" in line for line in diagnostics),
                "a wrong key is named on standard error", str(diagnostics[:2]))
        errors = [line for line in lines if line and line not in diagnostics]
        c.check(errors == [], "nothing else on standard error", str(errors[:5]))
    finally:
        program.close()


# Documents without an address of their own, in the production site's page and in a foreign
# frame, on both transports: (name, local). Sandboxed documents have an opaque origin; srcdoc and
# about:blank documents have their creator's.
ORIGIN_CASES = [((transport + owner + kind).strip(), owner == "top " and kind != "sandboxed")
                for transport in ("", "channel ") for owner in ("top ", "foreign ")
                for kind in ("", "sandboxed", "srcdoc", "blank")]


def origin_group(args, site, display, c):
    with open(os.path.join(HERE, "origin_page.js")) as f:
        site.pages["/origin_page.js"] = ("text/javascript", f.read(), {})
    for path, headers in [("/", {}), ("/origins", {}), ("/case", {}), ("/keeper", {}), ("/kept", {}),
                          ("/origins-channel", NO_SCHEME), ("/case-channel", NO_SCHEME),
                          ("/landing", NO_SCHEME)]:
        site.pages[path] = page("origins", ["/origin_page.js"]) + (headers,)
    program = Program(args.program, display,
                      env={"XDG_DATA_HOME": os.path.join(args.scratch, "origin-data")})
    try:
        for name, local in ORIGIN_CASES:
            got = site.wait_report("origin", 60, name=name)
            if not c.check(got is not None and got.get("internals") is not False,
                           f"{name}: the document has the bridge and reports", str(got)):
                continue
            text = "Command hello not found" if local else "Command hello not allowed by ACL"
            c.check(rejected(got["notFound"], text), f"{name}: {text}", str(got["notFound"]))
            over_channel = name.startswith("channel ")
            c.check((got["ipcLoads"] == 0) == over_channel,
                    f"{name}: over the {'message channel' if over_channel else 'scheme'}",
                    str(got["ipcLoads"]))
        kept = site.wait_report("origin", 60, name="kept")
        if c.check(kept is not None, "the production document a kept child was sent to reports"):
            c.check(kept["log"].get("key") is True, "the keeper has the invoke key", str(kept["log"]))
            c.check(kept["trapped"] == [],
                    "channel functions kept past their document post nothing into the next one",
                    str(kept))
            c.check(rejected(kept["own"], "Command hello not found") and kept["ipcLoads"] == 0,
                    "the production document's own command is answered over the channel", str(kept))
            c.check(all(FALLBACK in w for w in kept["warnings"]),
                    "no answer for another document reached its callbacks", str(kept["warnings"]))
        gone = site.wait_report("origin", 60, name="gone")
        if c.check(gone is not None and gone["key"] is True, "a removed frame's case reports", str(gone)):
            c.check(gone["ran"] == [] and rejected(gone["own"], "Command hello not found"),
                    "the answer for a removed frame's document is dropped", str(gone))
        window = program.window()
        subprocess.run([args.close_window, window or "0"], env=program.env, check=False)
        c.check(program.wait_exit(15) == 0, "closing the window ends the program with 0")
        errors = [line for line in program.stderr_text().splitlines() if line]
        c.check(errors == [], "nothing on standard error", str(errors[:5]))
    finally:
        program.close()


def guard_group(args, site, display, c):
    """Plain http and the served addresses from every kind of context: nothing reaches a server."""
    with open(os.path.join(HERE, "guard_page.js")) as f:
        site.pages["/guard_page.js"] = ("text/javascript", f.read(), {})
    site.pages["/"] = page("guard", ["/guard_page.js"]) + ({},)
    site.pages["/guard"] = site.pages["/"]
    before = len(site.plain_requests())
    program = Program(args.program, display,
                      env={"XDG_DATA_HOME": os.path.join(args.scratch, "guard-data")})
    try:
        reports = [site.wait_report("guard", 90, role=role) for role in ("site", "foreign")]
        for role, got in zip(("site", "foreign"), reports):
            if not c.check(got is not None, f"the {role} page tried every context",
                           program.stderr_text()[-2000:]):
                return
            results = got["results"]
            for context in ("page", "dedicated", "shared") + (("service",) if role == "site" else ()):
                c.check(isinstance(results.get(context), dict),
                        f"{role}: the {context} context ran its cases", str(results.get(context)))
            page_results = results["page"]
            for url in ("http://ipc.localhost/hello", "http://ipc.localhost:8080/hello",
                        "http://ipc.example/hello"):
                c.check(page_results["POST " + url] == "status 500 missing Nuvra-Invoke-Key header",
                        f"{role} page: {url} is answered by the ipc scheme", page_results["POST " + url])
            c.check(page_results["POST http://nuvra.localhost:80/index.html"].startswith(
                "status 500 asset not found: "), f"{role} page: the nuvra scheme answers with a port",
                page_results["POST http://nuvra.localhost:80/index.html"])
        plain = site.plain_requests()[before:]
        c.check(plain == [], "no plain-http request from any context reached a server",
                str([(r["method"], r["host"], r["path"]) for r in plain]))
        c.check(program.process.poll() is None, "the program still runs")
    finally:
        program.close()


# Sends the document to about:srcdoc as it loads; the image holds its load event back.
META_REFRESH_PAGE = ("text/html; charset=utf-8",
                     '<!doctype html><html><head><title>own</title>'
                     '<meta http-equiv="refresh" content="0;url=about:srcdoc">'
                     "<script src='/own_document_page.js'></script></head>"
                     '<body><img src="/slow.png" alt=""></body></html>', {})


def own_document_group(args, site, display, c):
    """A page of the site that sends the window to about:srcdoc as it loads ends shown and
    running, loaded once more, not again and again."""
    with open(os.path.join(HERE, "own_document_page.js")) as f:
        site.pages["/own_document_page.js"] = ("text/javascript", f.read(), {})
    site.pages["/"] = META_REFRESH_PAGE
    with site.lock:
        first = len(site.requests)
    program = Program(args.program, display,
                      env={"XDG_DATA_HOME": os.path.join(args.scratch, "own-data")})
    try:
        # Two seconds of a document running after its load event (the first one may load before
        # its refresh fires, and is replaced right after).
        running = site.wait_report("own-tick", 60, n=20)
        if not c.check(running is not None, "the page that sends itself to about:srcdoc ends "
                       "loaded and running in the window", program.stderr_text()[-2000:]):
            return
        with site.lock:
            shown = [r["id"] for r in site.reports if r["kind"] == "own-shown"]
            pages = [r for r in site.requests[first:] if r["path"] == "/" and r["secure"]]
        c.check(len(pages) == 2 and shown[-1] == running["id"],
                "it was loaded once more, and not again", str((len(pages), shown)))
    finally:
        program.close()


def suite_page(role):
    """The shared bridge suite as the first script of the document, with this engine's hooks."""
    hooks = {"os": {"sep": "/", "delimiter": ":"}, "foreignFrameUrl": FOREIGN + "/suite?role=frame"}
    script = ("window.__bridgeSuiteHooks = Object.assign(%s, { report: (result) => fetch(%s, "
              "{ method: 'POST', body: JSON.stringify(Object.assign({ kind: 'suite' }, result)) }) });"
              % (json.dumps(hooks), json.dumps(SITE + "/report")))
    return ("text/html; charset=utf-8",
            "<!doctype html><html><head><meta charset='utf-8'><title>suite %s</title><script>%s</script>"
            "<script src='/bridge_suite.js'></script></head><body></body></html>" % (role, script), {})


def suite_group(args, site, display, c):
    with open(args.suite) as f:
        site.pages["/bridge_suite.js"] = ("text/javascript", f.read(), {})
    site.pages["/"] = suite_page("main")
    site.pages["/suite"] = suite_page("frame")
    program = Program(args.program, display,
                      env={"XDG_DATA_HOME": os.path.join(args.scratch, "suite-data")})
    try:
        result = site.wait_report("suite", 120)
        if not c.check(result is not None, "the shared bridge suite reports", program.stderr_text()[-2000:]):
            return
        for case in result["cases"]:
            c.check(case["ok"], "suite: " + case["name"], case["detail"])
        c.check(result["ok"] and result["cases"], "the shared bridge suite passes in Korvane's window")
    finally:
        program.close()


GROUPS = {"bridge": bridge_group, "origins": origin_group, "guard": guard_group,
          "own": own_document_group, "suite": suite_group}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--close-window", required=True)
    parser.add_argument("--suite", required=True)
    parser.add_argument("--only", choices=sorted(GROUPS), help="run this group alone")
    args = parser.parse_args()
    scratch = tempfile.TemporaryDirectory(prefix="korvane-bridge-")
    args.scratch = scratch.name
    site = Site(scratch.name).start()
    display = Display()
    checks = Checks()
    try:
        for name, group in GROUPS.items():
            if args.only in (None, name):
                group(args, site, display, checks)
    finally:
        display.close()
        site.stop()
        scratch.cleanup()
    print(f"{len(checks.failures)} failed" if checks.failures else "all checks hold")
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
