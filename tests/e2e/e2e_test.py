#!/usr/bin/env python3
"""End-to-end tests of the program built with the local test site as its production address.

Usage: e2e_test.py --program P --close-window C --fake-portal F --port N --foreign-port M GROUP
GROUP: window, navigation, hostile, data_folder, color_scheme or sandbox. Exits 0 when every check
holds.
"""
import argparse
import os
import urllib.parse
import shutil
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Checks, Display, Program, group_members, wait_for  # noqa: E402
from site_server import Site  # noqa: E402

USER_AGENT = "KorvaneNative/0.1.4"


class Run:
    """One program instance against the site, up to its first page."""

    def __init__(self, args, display, site, env=None, home=None, prefix=()):
        self.args = args
        self.site = site
        # The run before has ended with all its processes; what they sent is counted before this
        # run starts.
        site.wait_idle()
        earlier = site.snapshot()
        self.program = Program(args.program, display, env, home, prefix)
        self.start = len(earlier)
        # A page of the run before may still ask once while its process goes: not this run's.
        self.earlier_pages = {r["query"].get("id") for r in earlier} - {None}

    def requests(self):
        return [r for r in self.site.snapshot()[self.start:]
                if r["query"].get("id") not in self.earlier_pages]

    def reports(self, kind, **match):
        return [r for r in self.requests() if r["path"] == "/report" and r["query"].get("kind") == kind
                and all(r["query"].get(k) == v for k, v in match.items())]

    def first_page(self, timeout=30):
        shown = wait_for(lambda: self.reports("shown", top="true"), timeout)
        return shown[0]["query"] if shown else None

    def alive_after(self, page_id, since):
        return [r for r in self.requests() if r["path"] == "/alive" and r["query"].get("id") == page_id
                and r["time"] > since]

    def shown_top(self, since_index=0, port=None):
        return [r for r in self.requests()[since_index:] if r["path"] == "/report"
                and r["query"].get("kind") == "shown" and r["query"].get("top") == "true"
                and (port is None or r["port"] == port)]

    def close_window(self, window):
        subprocess.run([self.args.close_window, window], env=self.program.env, check=False)


def fatal_stop_message(text):
    """The message of a fatal stop on standard error, or None when the text has another form."""
    lines = text.split("\n")
    if (len(lines) == 4 and lines[0] == "" and lines[1].startswith("thread 'main' panicked at ")
            and lines[1].endswith(":") and lines[3] == ""):
        return lines[2]
    return None


def window_group(args, display, site, c):
    data_home = os.path.join(display.scratch, "data", "nested", "missing")
    run = Run(args, display, site, env={"XDG_DATA_HOME": data_home, "LANGUAGE": "de_DE:fr"})
    p = run.program
    try:
        window = p.window()
        if not c.check(window is not None, "a window of class \"Nuvra Window\" is shown"):
            return
        page = run.first_page()
        c.check(page is not None, "the page loads and reports itself")

        c.check('"Korvane"' in p.prop(window, "WM_NAME"), "WM_NAME is Korvane", p.prop(window, "WM_NAME"))
        c.check('= "Korvane"' in p.prop(window, "_NET_WM_NAME"), "_NET_WM_NAME is Korvane")
        wm_class = p.prop(window, "WM_CLASS")
        c.check(wm_class.strip().endswith('"Nuvra Window"'), "WM_CLASS class is Nuvra Window", wm_class)
        c.check(p.client_size(window) == (1280, 800), "client area 1280x800", str(p.client_size(window)))
        hints = p.prop(window, "WM_NORMAL_HINTS")
        c.check("minimum size: 740 by 320" in hints, "minimum size 740x320 in WM_NORMAL_HINTS", hints)
        icon = p.prop(window, "_NET_WM_ICON")
        c.check("Icon (32 x 32)" in icon, "a 32x32 icon in _NET_WM_ICON", icon[:80])
        focus = p.x("xdotool", "getwindowfocus").strip()
        c.check(focus == window, "the window has the input focus", f"{focus} vs {window}")

        requests = [r for r in run.requests() if r["path"] != "/favicon.ico"]
        c.check(requests and requests[0]["path"] == "/" and requests[0]["port"] == args.port
                and requests[0]["method"] == "GET", "the first request is GET / on the site",
                str(requests[:1]))
        agents = {r["headers"].get("User-Agent") for r in requests}
        c.check(agents == {USER_AGENT}, "every request carries exactly the user agent", str(agents))
        seen = {(r["port"], r["path"]) for r in requests}
        for what in [(args.port, "/"), (args.port, "/style.css"), (args.port, "/img.png"),
                     (args.port, "/agent.js"), (args.foreign_port, "/frame")]:
            c.check(what in seen, f"request for {what[1]} on port {what[0]} seen")
        c.check(page and page["ua"] == USER_AGENT, "navigator.userAgent is the user agent", str(page))
        frame = wait_for(lambda: [r for r in run.requests() if r["port"] == args.foreign_port
                                  and r["query"].get("kind") == "shown"], 10)
        c.check(frame and frame[0]["query"]["top"] == "false" and frame[0]["query"]["ua"] == USER_AGENT,
                "the cross-origin frame loads and reads the user agent", str(frame))
        c.check(page and page["langs"].startswith("de-DE"), "navigator.languages follow the locale",
                page and page["langs"])
        c.check(requests[0]["headers"].get("Accept-Language", "").startswith("de-DE"),
                "Accept-Language follows the locale", requests[0]["headers"].get("Accept-Language"))
        c.check(page and page["dark"] == "false", "light colour scheme without a desktop preference")

        # The web view follows the window's size.
        p.x("xdotool", "windowsize", window, "1000", "600")
        grown = wait_for(lambda: [r for r in run.requests() if r["path"] == "/alive"
                                  and r["query"].get("w") == "1000" and r["query"].get("h") == "600"], 10)
        c.check(grown, "the page sees the new inner size 1000x600")
        c.check({r["headers"].get("User-Agent") for r in run.requests() if r["path"] == "/alive"}
                == {USER_AGENT}, "fetch requests carry exactly the user agent")

        run.close_window(window)
        code = p.wait_exit(15)
        c.check(code == 0, "WM_DELETE_WINDOW ends the program with exit code 0", str(code))
        c.check(p.stderr_text() == "", "nothing on standard error", p.stderr_text()[:300])
        folder = os.path.join(data_home, "com.halvex.korvane")
        c.check(os.path.isdir(folder), "the user-data folder is made with its parents")
        c.check(os.stat(folder).st_mode & 0o777 == 0o700 if os.path.isdir(folder) else False,
                "the user-data folder is private")
        c.check(p.files_under(p.home) == [], "nothing is created in the home folder",
                str(p.files_under(p.home)))
        c.check(os.listdir(os.path.dirname(folder)) == ["com.halvex.korvane"],
                "nothing but the folder under XDG_DATA_HOME")
    finally:
        p.close()

    # Logical pixels: at scale 2 (GTK 3 scales by whole numbers) the sizes double.
    run = Run(args, display, site, env={"GDK_SCALE": "2",
                                        "XDG_DATA_HOME": os.path.join(display.scratch, "scaled")})
    p = run.program
    try:
        window = p.window()
        page = run.first_page()
        if not c.check(window and page, "the program shows the site at scale 2", p.stderr_text()[:300]):
            return
        c.check(p.client_size(window) == (2560, 1600), "client area 2560x1600 at scale 2",
                str(p.client_size(window)))
        hints = p.prop(window, "WM_NORMAL_HINTS")
        c.check("minimum size: 1480 by 640" in hints, "minimum size 1480x640 at scale 2", hints)
        inner = wait_for(lambda: [r for r in run.requests() if r["path"] == "/alive"], 10)
        c.check(inner and (inner[0]["query"]["w"], inner[0]["query"]["h"]) == ("1280", "800"),
                "the page still sees 1280x800 CSS pixels", str(inner[:1]))
        run.close_window(window)
        c.check(p.wait_exit(15) == 0, "exit code 0 after closing")
    finally:
        p.close()

    # Closed while a load is pending, the web content process held over the close and let go
    # after the program's end: whatever it still had does not surface as an engine error.
    run = Run(args, display, site, env={"XDG_DATA_HOME": os.path.join(display.scratch, "closing")})
    p = run.program
    try:
        window = p.window()
        if not c.check(window and run.first_page(), "the program shows the site to be closed mid-load"):
            return
        before = len(run.requests())
        site.send({"do": "location", "url": "/slow-page"})
        pending = wait_for(lambda: [r for r in run.requests()[before:] if r["path"] == "/slow.png"], 10)
        web = web_process_of(p)
        network = [pid for pid, (parent, exe) in process_table().items()
                   if parent == p.process.pid and os.path.basename(exe) == "WebKitNetworkProcess"]
        if not c.check(pending and web and network, "a page is waiting for its image"):
            return
        os.kill(web, signal.SIGSTOP)
        run.close_window(window)
        code = p.wait_exit(15)
        # Let go once the network process has ended with the program.
        wait_for(lambda: network[0] not in group_members(p.process.pid), 10)
        try:
            os.kill(web, signal.SIGCONT)
        except ProcessLookupError:
            pass
        wait_for(lambda: not group_members(p.process.pid), 10)
        c.check(code == 0, "closed mid-load: exit code 0", str(code))
        c.check(p.stderr_text() == "", "closed mid-load: nothing on standard error", p.stderr_text()[:300])
    finally:
        p.close()


# (name, command, target, allowed, unsent). Targets name the site "S", the foreign origin "F";
# unsent is a (port, path) that no server may ever be asked for: a redirect hop refused before
# its request goes out.
NAVIGATIONS = [
    ("link to another port", "link", "http://127.0.0.1:{F}/page", False, None),
    ("location to another host form", "location", "http://localhost:{S}/page", False, None),
    ("form post to another origin", "form", "http://localhost:{F}/post", False, None),
    ("redirect to another origin", "location", "/redirect?to=http://127.0.0.1:{F}/landed", False,
     ("F", "/landed")),
    ("redirect to another host form", "location", "/redirect?to=http://localhost:{S}/elsewhere", False,
     ("S", "/elsewhere")),
    ("redirect leaving the origin at its second hop", "location",
     "/redirect?to=/redirect%3Fto%3Dhttp://127.0.0.1:{F}/second-hop", False, ("F", "/second-hop")),
    ("https instead of http", "location", "https://127.0.0.1:{S}/secure", False, None),
    ("user name before the host", "location", "http://user@127.0.0.1:{S}/user", False, None),
    ("password without user name", "link", "http://:secret@127.0.0.1:{S}/password", False, None),
    ("about:blank", "location", "about:blank", False, None),
    ("data: document", "location", "data:text/html,<p>data</p>", False, None),
    ("blob: document", "blob", "", False, None),
    ("same origin with path, query and fragment", "location", "/next?x=1#part", True, None),
    ("same origin link", "link", "http://127.0.0.1:{S}/linked", True, None),
    ("same origin form post", "form", "/posted", True, None),
    ("redirect within the origin", "location", "/redirect?to=/after-redirect", True, None),
]

# Frames are not filtered, whatever they navigate to: (name, frame address, address shown at last).
# Every target is one the main frame may not go to.
FRAMES = [
    ("a cross-origin frame added later loads", "http://localhost:{F}/dynamic-frame", "/dynamic-frame"),
    ("a frame's redirect to another origin goes", "http://localhost:{F}/redirect?to=http://127.0.0.1:{F}/frame-hop",
     "/frame-hop"),
    ("a frame's own location change to another origin goes",
     "http://localhost:{F}/moving-frame?go=http://127.0.0.1:{F}/moved-frame", "/moved-frame"),
]


def navigate(run, site, args, c, current, name, cmd, target, allowed, unsent):
    """Sends the page of id `current` somewhere and checks that it goes or stays; the id of the
    page shown afterwards."""
    # A page sent on before its load event replaces its own history entry; the cases start from a
    # page that has loaded.
    wait_for(lambda: run.reports("loaded", id=current), 10)
    before = len(run.requests())
    site.send({"do": cmd, "url": target.format(S=args.port, F=args.foreign_port)})
    taken = wait_for(lambda: site.commands.empty(), 5)
    sent_at = time.monotonic()
    if not c.check(taken, f"{name}: the page takes the command"):
        return current
    if allowed:
        shown = wait_for(lambda: [r for r in run.shown_top(before) if r["query"].get("id") != current], 10)
        if c.check(shown, f"{name}: goes", str(shown)):
            c.check(shown[0]["port"] == args.port, f"{name}: stays on the site")
            return shown[0]["query"]["id"]
        return current
    kept = wait_for(lambda: len(run.alive_after(current, sent_at + 1.0)) >= 2, 10)
    foreign = run.shown_top(before)
    if unsent:
        port = args.port if unsent[0] == "S" else args.foreign_port
        reached = [r for r in run.requests()[before:] if r["port"] == port and r["path"] == unsent[1]]
        c.check(not reached, f"{name}: the refused hop is never requested", str(reached))
    if not c.check(kept and not foreign, f"{name}: refused, the page stays and keeps running",
                   str(foreign)):
        # Back to the site, so that one fault does not hide the next cases.
        before = len(run.requests())
        site.send({"do": "location", "url": f"http://127.0.0.1:{args.port}/"})
        back = wait_for(lambda: run.shown_top(before, args.port), 10)
        if back:
            return back[-1]["query"]["id"]
    return current


def navigation_group(args, display, site, c):
    run = Run(args, display, site, env={"XDG_DATA_HOME": os.path.join(display.scratch, "nav")})
    p = run.program
    try:
        window = p.window()
        page = run.first_page()
        if not c.check(window and page, "the program shows the site"):
            return
        current = page["id"]

        for case in NAVIGATIONS:
            current = navigate(run, site, args, c, current, *case)
        # Posted forms carry their fields (same origin).
        posts = [r for r in run.requests() if r["method"] == "POST" and r["path"] == "/posted"]
        c.check(posts and posts[0]["body"] == "field=posted", "the allowed form post arrives")

        # New windows: nothing opens, the opener gets null, nothing is requested.
        for cmd in ("open", "blank-link"):
            before = len(run.requests())
            site.send({"do": cmd, "url": f"http://127.0.0.1:{args.port}/new-window-{cmd}"})
            sent_at = time.monotonic()
            kept = wait_for(lambda: len(run.alive_after(current, sent_at + 1.0)) >= 2, 10)
            c.check(kept, f"{cmd}: the page keeps running")
            c.check(not [r for r in run.requests()[before:] if r["path"].startswith("/new-window")],
                    f"{cmd}: nothing requests the new window's address")
            c.check(len(p.visible_windows()) == 1, f"{cmd}: no second window opens")
        opened = run.reports("opened")
        c.check(opened and opened[0]["query"]["result"] == "null", "window.open returns null", str(opened))

        for name, address, shown_path in FRAMES:
            site.send({"do": "iframe", "url": address.format(F=args.foreign_port)})
            framed = wait_for(lambda: [r for r in run.requests() if r["port"] == args.foreign_port
                                       and r["query"].get("kind") == "shown"
                                       and shown_path in r["query"].get("href", "")], 10)
            c.check(framed and framed[0]["query"]["top"] == "false", name, str(framed))

        run.close_window(window)
        c.check(p.wait_exit(15) == 0, "exit code 0 after closing")
    finally:
        p.close()


def data_folder_group(args, display, site, c):
    # Without XDG_DATA_HOME the folder goes under ~/.local/share. (Automation mode on: it only
    # lets a WebDriver session in and must not change what the user sees.)
    run = Run(args, display, site, env={"NUVRA_WEBVIEW_AUTOMATION": "true"})
    p = run.program
    try:
        window = p.window()
        if not c.check(window and run.first_page(), "the program shows the site", p.stderr_text()[:300]):
            return
        run.close_window(window)
        c.check(p.wait_exit(15) == 0, "exit code 0 after closing")
        c.check(p.stderr_text() == "", "nothing on standard error", p.stderr_text()[:300])
        top = sorted({f.split(os.sep)[0] for f in p.files_under(p.home)})
        c.check(os.path.isdir(os.path.join(p.home, ".local", "share", "com.halvex.korvane")),
                "the folder is ~/.local/share/com.halvex.korvane")
        share = p.files_under(os.path.join(p.home, ".local", "share"))
        c.check(top == [".local"] and all(f.startswith("com.halvex.korvane") for f in share),
                "nothing else is created in the home folder", str(top))
    finally:
        p.close()

    # A folder that cannot be made stops the setup.
    blocker = os.path.join(display.scratch, "not-a-folder")
    with open(blocker, "w") as f:
        f.write("x")
    run = Run(args, display, site, env={"XDG_DATA_HOME": blocker})
    p = run.program
    try:
        code = p.wait_exit(20)
        c.check(code == 101, "an uncreatable user-data folder gives exit code 101", str(code))
        text = p.stderr_text()
        message = fatal_stop_message(text)
        c.check(message is not None, "the stop has the fatal-stop form", repr(text))
        c.check(message == "Failed to setup app: error encountered during setup hook: "
                "Not a directory (os error 20)", "the stop names the setup hook and the I/O error", repr(text))
        c.check(not run.requests(), "nothing is requested", str(run.requests()[:1]))
        c.check(p.visible_windows() == [], "no window is left")
    finally:
        p.close()


# The run's desktop bus: it offers what the test puts on it and activates none of the machine's
# services. The machine's accessibility bus, which the engine's start-up asks for and waits on,
# keeps its socket in a folder that every run on the machine shares.
SESSION_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def color_scheme_group(args, display, site, c):
    daemon_path = shutil.which("dbus-daemon")
    if not daemon_path:
        print("skipped: no dbus-daemon for a session bus")
        return
    folder = os.path.join(display.scratch, "bus")
    os.makedirs(folder)
    config = os.path.join(folder, "session.conf")
    with open(config, "w") as f:
        f.write(SESSION_BUS_CONFIG % folder)
    bus = subprocess.Popen([daemon_path, "--config-file=" + config, "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, text=True)
    address = bus.stdout.readline().strip()
    portal = subprocess.Popen([args.fake_portal, "1"], env={**os.environ, "DBUS_SESSION_BUS_ADDRESS": address},
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    run = None
    try:
        if not c.check(portal.stdout.readline().strip() == "ready", "the desktop portal is on the bus"):
            return
        run = Run(args, display, site, env={"DBUS_SESSION_BUS_ADDRESS": address,
                                            "XDG_DATA_HOME": os.path.join(display.scratch, "scheme")})
        p = run.program
        window = p.window()
        if not c.check(window and run.first_page(), "the program shows the site", p.stderr_text()[:300]):
            return

        def scheme(since=0):
            """The page's scheme: its last change, or what it read when shown. The two reports are
            fetches of their own and may arrive in either order."""
            reports = [r["query"] for r in run.requests()[since:] if r["path"] == "/report"
                       and r["query"].get("top") == "true" and r["query"].get("kind") in ("shown", "scheme")]
            changes = [q["dark"] for q in reports if q["kind"] == "scheme"]
            shown = [q["dark"] for q in reports if q["kind"] == "shown"]
            return (changes or shown or [None])[-1]

        c.check(wait_for(lambda: scheme() == "true", 10), "a dark desktop gives pages a dark scheme")
        c.check(wait_for(lambda: "dark" in p.prop(window, "_GTK_THEME_VARIANT"), 5),
                "and the window frame the dark variant", p.prop(window, "_GTK_THEME_VARIANT"))
        switched = len(run.requests())
        portal.stdin.write("2\n")
        portal.stdin.flush()
        c.check(portal.stdout.readline().strip() == "changed", "the desktop switches to light")
        c.check(wait_for(lambda: scheme(switched) == "false", 10), "the page follows to light while running")
        c.check(wait_for(lambda: "dark" not in p.prop(window, "_GTK_THEME_VARIANT"), 5),
                "the window frame follows to light", p.prop(window, "_GTK_THEME_VARIANT"))
        run.close_window(window)
        c.check(p.wait_exit(15) == 0, "exit code 0 after closing")
    finally:
        if run:
            run.program.close()
        portal.kill()
        portal.wait()
        bus.terminate()
        bus.wait()

# Targets a hostile page may send the window to, beyond the navigation table: (name, command,
# target, allowed, unsent), as there.
HOSTILE_NAVIGATIONS = [
    ("the window's document to about:srcdoc", "location", "about:srcdoc", False, None),
    ("a site redirect to data:", "location", "/redirect?to=data:text/html,<p>data</p>", False, None),
    ("a site redirect to about:blank", "location", "/redirect?to=about:blank", False, None),
    ("a site redirect to about:srcdoc", "location", "/redirect?to=about:srcdoc", False, None),
    ("a foreign page that sets cookies", "location", "http://localhost:{F}/cookie?name=foreign", False, None),
    ("a foreign login challenge", "location", "http://localhost:{F}/login", False, None),
    ("a foreign redirect back to a site page", "location",
     "http://localhost:{F}/redirect?to=http://127.0.0.1:{S}/chosen", False, ("S", "/chosen")),
    ("a site page that sets a cookie", "location", "/cookie?name=site", True, None),
]


# Frames sent on by their page to documents the window itself may not show: (name, the frame's
# first address, where the page sends it).
FRAMES_SENT_ON = [
    ("a site frame sent to about:blank", "/plain", "about:blank"),
    ("a foreign frame sent to about:blank", "http://localhost:{F}/plain", "about:blank"),
    ("a frame sent to about:blank#top", "/plain", "about:blank#top"),
]


def process_table():
    """Every process: pid -> (parent pid, executable)."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            table[int(entry)] = (parent, os.readlink(f"/proc/{entry}/exe"))
        except (OSError, IndexError, ValueError):
            continue
    return table


def namespace(pid, kind):
    try:
        return os.readlink(f"/proc/{pid}/ns/{kind}")
    except OSError:
        return None


def web_processes(table, pid):
    """The web content processes among the descendants of pid (they run under bubblewrap)."""
    ours = {pid}
    while True:
        more = {child for child, (parent, _) in table.items() if parent in ours} - ours
        if not more:
            break
        ours |= more
    return sorted(child for child in ours if os.path.basename(table[child][1]) == "WebKitWebProcess")


def web_process_of(program):
    """The pid of the program's web content process, or None."""
    found = web_processes(process_table(), program.process.pid)
    return found[0] if found else None


def stored_cookies(folder):
    import sqlite3
    path = os.path.join(folder, "cookies.sqlite")
    if not os.path.exists(path):
        return []
    with sqlite3.connect(path) as db:
        return sorted(db.execute("SELECT name, host, path FROM moz_cookies").fetchall())


def hostile_group(args, display, site, c):
    home = os.path.join(display.scratch, "hostile-home")
    downloads = os.path.join(home, "Downloads")
    os.makedirs(downloads)
    with open(os.path.join(downloads, "report.txt"), "w") as f:
        f.write("mine\n")
    data_home = os.path.join(display.scratch, "hostile-data")
    folder = os.path.join(data_home, "com.halvex.korvane")
    run = Run(args, display, site, env={"XDG_DATA_HOME": data_home}, home=home)
    p = run.program
    try:
        window = p.window()
        page = run.first_page()
        if not c.check(window and page, "the program shows the site"):
            return
        current = page["id"]
        for case in HOSTILE_NAVIGATIONS:
            current = navigate(run, site, args, c, current, *case)
        for name, first, then in FRAMES_SENT_ON:
            before = len(run.requests())
            site.send({"do": "frame-then", "url": first.format(F=args.foreign_port), "then": then})
            at = wait_for(lambda: [r for r in run.requests()[before:] if r["path"] == "/report"
                                   and r["query"].get("kind") == "frame-at"], 10)
            c.check(at and at[0]["query"]["href"] == then, f"{name}: it goes there", str(at))
        # A page sent to about:srcdoc while it still loads has no history entry of its own to go
        # back to: it is loaded again.
        before = len(run.requests())
        site.send({"do": "location", "url": "/slow-page"})
        slow = wait_for(lambda: run.shown_top(before, args.port), 10)
        if c.check(slow, "a slow page is shown"):
            before = len(run.requests())
            site.send({"do": "location", "url": "about:srcdoc"})
            again = wait_for(lambda: [r for r in run.shown_top(before)
                                      if r["query"]["id"] != slow[-1]["query"]["id"]], 15)
            c.check(again and [urllib.parse.urlsplit(r["query"]["href"]).path for r in again] == ["/slow-page"],
                    "sent to about:srcdoc before its load event, it is loaded again", str(again))
            if again:
                current = again[-1]["query"]["id"]
        # A redirect to file: ends the engine's page process itself (a bare web view's too): the
        # window shows the site's start page again.
        before = len(run.requests())
        site.send({"do": "location", "url": "/redirect?to=file:///etc/hostname"})
        back = wait_for(lambda: run.shown_top(before, args.port), 15)
        c.check(back and not [r for r in run.shown_top(before) if r["port"] != args.port]
                and urllib.parse.urlsplit(back[-1]["query"]["href"]).path == "/",
                "a site redirect to file:: the site's start page is shown again", str(back))
        if back:
            current = back[-1]["query"]["id"]
        # Frames stay free: a foreign frame's page loads (the engine keeps no third-party cookies).
        site.send({"do": "iframe", "url": f"http://localhost:{args.foreign_port}/cookie?name=framed"})
        c.check(wait_for(lambda: [r for r in run.requests() if r["port"] == args.foreign_port
                                  and r["query"].get("kind") == "shown" and r["query"].get("top") == "false"
                                  and "/cookie" in r["query"].get("href", "")], 10),
                "a foreign frame that sets cookies loads")
        logins = [r for r in run.requests() if r["path"] == "/login"]
        c.check(logins and not any("Authorization" in r["headers"] for r in logins),
                "the foreign server never gets credentials", str(logins))
        c.check(len(p.visible_windows()) == 1, "no login dialog opens")

        # Downloads: an attachment of the page, a link with "download", a foreign frame's.
        started = time.monotonic()
        before = len(run.requests())
        site.send({"do": "location", "url": "/attachment?name=report.txt"})
        site.send({"do": "download-link", "url": "/file.txt", "name": "../notes.txt"})
        site.send({"do": "iframe", "url": "http://localhost:{F}/attachment?name=.hidden.txt".format(F=args.foreign_port)})
        expected = {"report.txt": "mine\n", "report (1).txt": "attachment body\n",
                    "notes.txt": "linked body\n", "hidden.txt": "attachment body\n"}

        def landed():
            found = {}
            for name in os.listdir(downloads):
                try:
                    with open(os.path.join(downloads, name)) as f:
                        found[name] = f.read()
                except FileNotFoundError:
                    return None  # a download's temporary file, renamed as we looked
            return found if found == expected else None
        got = wait_for(landed, 15)
        c.check(got, "downloads land in ~/Downloads under names of their own, the file in place kept",
                str({n: open(os.path.join(downloads, n)).read() for n in os.listdir(downloads)}))
        c.check(wait_for(lambda: run.alive_after(current, started + 1.0), 5) and not run.shown_top(before),
                "the page keeps running after the downloads", str(run.shown_top(before)))

        # The media stack's registry goes into the data folder.
        site.send({"do": "media", "url": "/tone.wav"})
        c.check(wait_for(lambda: run.reports("media"), 15), "a page plays a sound")
        c.check(wait_for(lambda: os.path.exists(os.path.join(folder, "media", "registry.bin")), 10),
                "the media registry is in the data folder", str(p.files_under(folder)))

        # A killed web content process: the site is requested again, once.
        for attempt in (1, 2):
            victim = web_process_of(p)
            if not c.check(victim, f"kill {attempt}: the web content process is found"):
                break
            before = len(run.requests())
            os.kill(victim, 9)
            back = wait_for(lambda: run.shown_top(before, args.port), 15)
            c.check(back, f"kill {attempt}: the site is shown again")
            time.sleep(2)
            again = [r for r in run.requests()[before:] if r["path"] == "/"]
            c.check(len(again) == 1, f"kill {attempt}: the start address is loaded once", str(len(again)))
            if back:
                current = back[-1]["query"]["id"]

        run.close_window(window)
        c.check(p.wait_exit(15) == 0, "exit code 0 after closing")
        cookies = stored_cookies(folder)
        c.check(("site", "127.0.0.1", "/") in cookies, "the site's cookie is stored", str(cookies))
        c.check(not [k for k in cookies if k[0] not in ("site", "framed")],
                "no cookie of a refused page is stored", str(cookies))
        c.check(sorted(p.files_under(home)) == ["Downloads"] + sorted("Downloads/" + n for n in expected),
                "nothing else is written in the home folder", str(p.files_under(home)))
    finally:
        p.close()

    # Closing the window with a print dialog open: the page's own, then a frame's.
    for name, command in (("the page's", {"do": "print"}),
                          ("a frame's", {"do": "iframe", "url": f"http://localhost:{args.foreign_port}/print-frame"})):
        run = Run(args, display, site, env={"XDG_DATA_HOME": os.path.join(display.scratch, "print")})
        p = run.program
        try:
            window = p.window()
            if not c.check(window and run.first_page(), f"{name} print: the program shows the site"):
                continue
            site.send(command)
            dialog = wait_for(lambda: [w for w in p.x("xdotool", "search", "--onlyvisible", "--pid",
                                                      str(p.process.pid), "--name", ".").split()
                                       if w != window] or None, 15)
            c.check(dialog, f"{name} print dialog opens")
            run.close_window(window)
            c.check(p.wait_exit(15) == 0, f"{name} print dialog open: closing the window ends the program with 0")
        finally:
            p.close()


BUBBLEWRAP = "/usr/bin/bwrap"
SANDBOX_STOP = ("Failed to setup app: error encountered during setup hook: failed to create webview: "
                "the web content sandbox cannot start: ")

# Start-ups where the web content cannot be sandboxed: (name, what stands in for bubblewrap (None:
# the real one), environment, the end of the stop's message).
SANDBOX_FAILURES = [
    ("bubblewrap cannot make its namespaces",
     "#!/bin/sh\necho 'bwrap: Creating new namespace failed: Operation not permitted' >&2\nexit 1\n", {},
     "bwrap: Creating new namespace failed: Operation not permitted"),
    ("bubblewrap cannot be executed", "", {},
     f"Failed to execute child process \u201c{BUBBLEWRAP}\u201d (Permission denied)"),
    ("the environment turns WebKit's sandbox off", None,
     {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1"}, "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set"),
]


def sandbox_group(args, display, site, c):
    run = Run(args, display, site, env={"XDG_DATA_HOME": os.path.join(display.scratch, "sandbox")})
    p = run.program
    try:
        window = p.window()
        if not c.check(window and run.first_page(), "the program shows the site"):
            return
        table = process_table()
        web = web_processes(table, p.process.pid)
        c.check(web, "the program has a web content process")
        for pid in web:
            parent = table[pid][0]
            c.check(table.get(parent, (0, ""))[1] == BUBBLEWRAP, f"web process {pid} runs under bubblewrap",
                    str(table.get(parent)))
            c.check(all(namespace(pid, kind) != namespace(p.process.pid, kind) for kind in ("net", "pid", "mnt")),
                    f"web process {pid} has a network, process tree and file system of its own")
        run.close_window(window)
        c.check(p.wait_exit(15) == 0, "exit code 0 after closing")
        c.check(p.stderr_text() == "", "nothing on standard error", p.stderr_text()[:300])
    finally:
        p.close()

    for name, stand_in, env, reason in SANDBOX_FAILURES:
        prefix = ()
        if stand_in is not None:
            # Only this run's mount namespace sees the stand-in.
            fake = os.path.join(display.scratch, "fake-bwrap")
            with open(fake, "w") as f:
                f.write(stand_in)
            os.chmod(fake, 0o755 if stand_in else 0o644)
            prefix = ("unshare", "-m", "--propagation", "private", "sh", "-c",
                      'mount --bind "$0" ' + BUBBLEWRAP + ' && exec "$1"', fake)
        run = Run(args, display, site, env={"XDG_DATA_HOME": os.path.join(display.scratch, "refused"), **env},
                  prefix=prefix)
        p = run.program
        try:
            code = p.wait_exit(20)
            c.check(code == 101, f"{name}: the start-up stops with exit code 101", str(code))
            text = p.stderr_text()
            c.check(fatal_stop_message(text) == SANDBOX_STOP + reason, f"{name}: the stop says why", repr(text))
            c.check(not run.requests(), f"{name}: nothing is requested", str(run.requests()[:1]))
            c.check(p.visible_windows() == [], f"{name}: no window is left")
        finally:
            p.close()


GROUPS = {"window": window_group, "hostile": hostile_group, "color_scheme": color_scheme_group,
          "navigation": navigation_group, "data_folder": data_folder_group, "sandbox": sandbox_group}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--close-window", required=True)
    parser.add_argument("--fake-portal", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--foreign-port", type=int, required=True)
    parser.add_argument("group", choices=sorted(GROUPS))
    args = parser.parse_args()

    import tempfile
    scratch = tempfile.TemporaryDirectory(prefix="korvane-e2e-scratch-")
    site = Site(args.port, args.foreign_port, os.path.join(scratch.name, "requests.jsonl")).start()
    display = Display()
    display.scratch = scratch.name
    checks = Checks()
    try:
        GROUPS[args.group](args, display, site, checks)
    finally:
        display.close()
        site.stop()
        if checks.failures:
            with open(os.path.join(scratch.name, "requests.jsonl")) as f:
                sys.stdout.write("--- requests ---\n" + f.read()[-20000:])
        scratch.cleanup()
    print(f"{len(checks.failures)} failed" if checks.failures else "all checks hold")
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
