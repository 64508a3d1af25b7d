#!/usr/bin/env python3
"""The Windows program's web-view binding under Wine, against the fake loader beside it.

Runs the real korvane.exe in a real window (Wine on a virtual display), with the test-only
WebView2Loader.dll in its folder, and reads what the fake logged of the program's calls.

Usage: webview_binding_test.py FOLDER   (FOLDER holds korvane.exe and the fake WebView2Loader.dll)
Uses WINEPREFIX and DISPLAY when set; otherwise makes a prefix and starts a virtual display.
"""
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from x11_close import send_wm_delete_window  # noqa: E402

FOLDER = None
ORIGIN = "https://korvane.halvex.com"
WINE_RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine-run")
WINDOWS_PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "windows_page.js")
PERSONALIZE = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize"
HANG_GUARD = 120  # seconds; a bound on waiting, never an assertion


class Session:
    """One Wine prefix, one display and one persistent wineserver for all runs."""

    def __init__(self):
        self.owned = []
        self.scratch = tempfile.mkdtemp(prefix="webview-binding-")
        self.env = dict(os.environ)
        self.env.setdefault("WINEDEBUG", "-all")
        self.env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
        self.owned_prefix = "WINEPREFIX" not in self.env
        if self.owned_prefix:
            self.env["WINEPREFIX"] = os.path.join(self.scratch, "prefix")
            subprocess.run(["timeout", "300", "wineboot", "--init"], env=self.env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=True)
        if not self.env.get("DISPLAY"):
            read_end, write_end = os.pipe()
            xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                     "1920x1200x24", "-nolisten", "tcp"],
                                    pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            os.close(write_end)
            with os.fdopen(read_end) as f:
                self.env["DISPLAY"] = ":" + f.readline().strip()
            self.owned.append(xvfb)
        # Persistent, so that each run does not start the server and its services again.
        subprocess.run(["wineserver", "-p"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Every run starts in the light app theme unless a test switches it.
        subprocess.run([WINE_RUN, "reg", "add", PERSONALIZE, "/v", "AppsUseLightTheme", "/t",
                        "REG_DWORD", "/d", "1", "/f"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)

    def close(self):
        if self.owned_prefix:
            subprocess.run(["timeout", "30", "wineserver", "-k"], env=self.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for p in self.owned:
            p.terminate()
            p.wait()
        shutil.rmtree(self.scratch, ignore_errors=True)


SESSION = None


class Run:
    """One start of korvane.exe: its exit code, standard error and the fake's log."""

    def __init__(self, switches=None, close_window=True, extra_env=None, dialog=False):
        work = tempfile.mkdtemp(dir=SESSION.scratch)
        log_path = self.log_path = os.path.join(work, "fake.log")
        env = dict(SESSION.env)
        env["FAKE_WEBVIEW2_LOG"] = "Z:" + log_path.replace("/", "\\")
        for k, v in (switches or {}).items():
            env["FAKE_WEBVIEW2_" + k] = v
        env.update(extra_env or {})
        program = os.path.join(FOLDER, "korvane.exe")
        err_path = os.path.join(work, "stderr")
        # A file, not a pipe: Wine's service processes inherit it and outlive the program.
        with open(err_path, "wb") as err:
            proc = subprocess.Popen([WINE_RUN, program], env=env, cwd=work,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=err)
        deadline = time.monotonic() + HANG_GUARD
        if close_window:
            while proc.poll() is None and time.monotonic() < deadline:
                if "events done" in self._read(log_path):
                    break
                time.sleep(0.1)
            if proc.poll() is None:
                for window in self._windows(env):
                    send_wm_delete_window(window, env["DISPLAY"])
        if dialog:
            # The missing-runtime dialog: found by its title, closed as a user would.
            while proc.poll() is None and time.monotonic() < deadline:
                found = subprocess.run(["xdotool", "search", "--name", "^Error$"], env=env,
                                       capture_output=True, text=True).stdout.split()
                if found:
                    subprocess.run(["xdotool", "key", "--window", found[0], "Return"], env=env)
                    break
                time.sleep(0.2)
        try:
            proc.wait(timeout=max(1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        self.exit_code = proc.returncode
        self.stderr = self._read(err_path)
        self.lines = self._read(log_path).splitlines()

    @staticmethod
    def _read(path):
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    @staticmethod
    def _windows(env):
        found = subprocess.run(["xdotool", "search", "--name", "^Korvane$"], env=env,
                               capture_output=True, text=True)
        return [int(w) for w in found.stdout.split()]

    def index(self, pattern, start=0):
        """Position of the first log line from `start` on that matches `pattern`, or -1."""
        for i in range(start, len(self.lines)):
            if re.search(pattern, self.lines[i]):
                return i
        return -1

    def matching(self, pattern):
        return [l for l in self.lines if re.search(pattern, l)]

    def describe(self):
        return "exit %s\nstderr:\n%s\nlog:\n%s" % (self.exit_code, self.stderr,
                                                   "\n".join(self.lines))


def ipc_request(command, headers, body="{}", method="POST"):
    lines = ["%s http://ipc.localhost/%s" % (method, command)]
    lines += ["%s: %s" % h for h in headers]
    return "\n".join(lines) + "\n\n" + body


def page_message(source, command, key="{invoke-key}"):
    return "%s\n{\"cmd\":\"%s\",\"callback\":11,\"error\":12,\"payload\":{},\"options\":{},\"__NUVRA_INVOKE_KEY__\":\"%s\"}" % (
        source, command, key)


def answer_to(run, what):
    """The logged answer to the request `what` ("METHOD URL"): its status text, headers, body."""
    at = run.index(r"^resource response to %s: " % re.escape(what))
    if at == -1:
        return None, [], None
    status = run.lines[at].split(": ", 2)[1]
    headers, body = [], None
    for line in run.lines[at + 1:]:
        if line.startswith("resource response header: "):
            headers.append(line[len("resource response header: "):])
        elif line.startswith("resource response body: "):
            body = line[len("resource response body: "):]
            break
    return status, headers, body


BRIDGE_HEADERS = [("Origin", ORIGIN), ("Content-Type", "application/json"),
                  ("Nuvra-Callback", "11"), ("Nuvra-Error", "12"),
                  ("Nuvra-Invoke-Key", "{invoke-key}")]


class OneWindow(unittest.TestCase):
    """The program opened and closed once, with one of every event raised in between."""

    @classmethod
    def setUpClass(cls):
        cls.run_ = Run({
            "NAVIGATIONS": " ".join([ORIGIN + "/account?x=1#y", "https://evil.example/",
                                     "http://korvane.halvex.com/", "http://[::1",
                                     "https://b%C3%BCcher.example/"]),
            "NEW_WINDOWS": "https://elsewhere.example/popup",
            "REQUEST_1": ipc_request("plugin%3Awindow%7Ctitle", BRIDGE_HEADERS),
            "REQUEST_2": ipc_request("plugin%3Awindow%7Ctitle", BRIDGE_HEADERS[:4] +
                                     [("Nuvra-Invoke-Key", "wrong-key-wrong-key-")]),
            "REQUEST_3": ipc_request("index.html", [], "", "GET").replace("ipc.localhost",
                                                                           "nuvra.localhost"),
            "REQUEST_4": ipc_request("hello", [], "", "GET").replace("ipc.localhost",
                                                                     "other.localhost"),
            "REQUEST_5": ipc_request("plugin%3Awindow%7Ctitle", [("Origin", ORIGIN)], "", "OPTIONS"),
            "REQUEST_6": ipc_request("plugin%3Awindow%7Ctitle", [("Origin", ORIGIN)], "", "GET"),
            # Served whatever follows the scheme's name and ".": a port, a user, another suffix.
            "REQUEST_7": "GET http://nuvra.localhost:8080/index.html\n\n",
            "REQUEST_8": "GET http://u:p@nuvra.localhost/index.html\n\n",
            "REQUEST_9": "GET http://nuvra.example/index.html\n\n",
            "REQUEST_10": "GET http://nuvra.localhost@other.example/index.html\n\n",
            "REQUEST_11": "GET http://u@other.example/nuvra.localhost\n\n",
            "MESSAGE_1": page_message(ORIGIN + "/", "plugin:window|title"),
            "MESSAGE_2": page_message(ORIGIN + "/", "hello"),
            # A frame of another origin posts while the top document is the site's.
            "MESSAGE_3": page_message("https://frame.example/", "hello"),
            "MESSAGE_4": page_message(ORIGIN + "/", "hello", key="wrong-key-wrong-key-"),
        })

    def setUp(self):
        self.r = self.run_

    def test_the_window_closes_with_exit_code_0(self):
        self.assertEqual(self.r.exit_code, 0, self.r.describe())
        self.assertNotEqual(self.r.index(r"^events done$"), -1, self.r.describe())

    def test_every_call_reaches_the_slot_of_its_table(self):
        self.assertEqual(self.r.matching("not implemented in the fake"), [])
        self.assertEqual(self.r.matching("refuse"), [])
        self.assertEqual(self.r.matching("E_NOINTERFACE"), [])

    def test_options_and_user_data_folder(self):
        r = self.r
        self.assertIn('options.AdditionalBrowserArguments = "--disable-features=msWebOOUI,'
                      'msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required"',
                      r.lines)
        self.assertIn('options.TargetCompatibleBrowserVersion = "143.0.3650.58"', r.lines)
        self.assertIn("options.AllowSingleSignOnUsingOSPrimaryAccount = 0 (0x00000000)", r.lines)
        self.assertTrue(r.matching(r'^options\.Language = "[a-z]{2,3}(-[A-Za-z0-9]+)+"$'), r.describe())
        self.assertTrue(r.matching(r'userDataFolder="C:\\\\users\\\\[^\\\\]+\\\\AppData\\\\Local'
                                   r'\\\\com\.halvex\.korvane"\)$'), r.describe())
        self.assertTrue(r.matching(r"^CreateCoreWebView2EnvironmentWithOptions\(browserFolder=null"))

    def test_controller_fills_the_client_area_and_settings_come_in_order(self):
        expected = [
            r"^Environment\.CreateCoreWebView2Controller\(parent=a window\)$",
            r"^Controller\.put_Bounds\(0,0,1280,800\)$",
            r"^Controller\.get_CoreWebView2\(\)$",
            r"^WebView\.get_Settings\(\)$",
            r"^Settings\.put_IsStatusBarEnabled\(0\)$",
            r"^Settings\.put_AreDefaultContextMenusEnabled\(1\)$",
            r"^Settings\.put_IsZoomControlEnabled\(0\)$",
            r"^Settings\.put_AreDevToolsEnabled\(0\)$",
            r"^Settings\.put_IsScriptEnabled\(1\)$",
            r'^Settings\.put_UserAgent\("KorvaneNative/0\.1\.4"\)$',
            r"^Settings\.put_IsGeneralAutofillEnabled\(1\)$",
            r"^Settings\.put_IsPinchZoomEnabled\(0\)$",
            r"^Settings\.put_IsSwipeNavigationEnabled\(0\)$",
            r"^Settings\.put_IsNonClientRegionSupportEnabled\(1\)$",
            r"^WebView\.get_Profile\(\)$",
            r"^Profile\.put_PreferredColorScheme\(1\)$",
            # Shown and focused once its settings hold, before any handler.
            r"^Controller\.put_IsVisible\(1\)$",
            r"^Controller\.MoveFocus\(0\)$",
            r"^WebView\.add_NavigationStarting\(\)$",
        ]
        at = 0
        for pattern in expected:
            found = self.r.index(pattern, at)
            self.assertNotEqual(found, -1, "%s not after line %d\n%s" % (pattern, at, self.r.describe()))
            at = found + 1
        # Settings are set once each, and accelerator keys are left alone.
        self.assertEqual(len(self.r.matching(r"^Settings\.put_")), 10)
        self.assertEqual(len(self.r.matching(r"^Controller\.(put_IsVisible|MoveFocus)\(")), 2)

    def test_the_window_class_is_registered_where_the_window_is_built(self):
        self.assertEqual(self.r.matching(r"^window class "), [
            'window class "Nuvra Window" at the runtime query: not registered',
            'window class "Nuvra Window" at the environment: registered'])

    def test_handlers_filters_and_completed_scripts_come_before_navigate(self):
        navigate = self.r.index(r"^WebView\.Navigate\(")
        self.assertNotEqual(navigate, -1, self.r.describe())
        for event in ["NavigationStarting", "NavigationCompleted", "DocumentTitleChanged",
                      "NewWindowRequested", "WindowCloseRequested", "WebMessageReceived",
                      "WebResourceRequested"]:
            at = self.r.index(r"^WebView\.add_%s\(\)$" % event)
            self.assertTrue(0 <= at < navigate, event)
        for pattern in ["http://ipc.*", "http://*@ipc.*", "http://nuvra.*", "http://*@nuvra.*"]:
            at = self.r.index(r'^WebView\.AddWebResourceRequestedFilterWithRequestSourceKinds\('
                              r'"%s", 0, 0xFFFFFFFF\)$' % re.escape(pattern))
            self.assertTrue(0 <= at < navigate, pattern)
        self.assertEqual(self.r.matching(r"^WebView\.AddWebResourceRequestedFilter\("), [])
        scripts = self.r.matching(r"^WebView\.AddScriptToExecuteOnDocumentCreated\(")
        self.assertGreaterEqual(len(scripts), 2)
        with open(self.r.log_path + ".script-1.js", encoding="utf-8") as f:
            self.assertIn("window.chrome.webview.postMessage", f.read())
        self.assertEqual(self.r.lines[navigate],
                         'WebView.Navigate("%s/") with %d document script(s) added, %d completed'
                         % (ORIGIN, len(scripts), len(scripts)))

    def test_the_document_scripts_as_the_windows_build_fills_them(self):
        files = sorted(glob.glob(self.r.log_path + ".script-*.js"),
                       key=lambda f: int(f.rsplit("-", 1)[1].split(".")[0]))
        shown = subprocess.run(["node", WINDOWS_PAGE, *files], capture_output=True, text=True,
                               check=True)
        page = json.loads(shown.stdout)
        self.assertEqual(page["scripts"], len(self.r.matching(
            r"^WebView\.AddScriptToExecuteOnDocumentCreated\(")))
        self.assertEqual(page["templates_left"], 0)
        self.assertEqual((page["sep"], page["delimiter"]), ("\\", ";"))
        self.assertEqual(page["path_flags"], [[False, False, False]] * 3)
        self.assertIs(page["is_nuvra"], True)
        self.assertEqual(page["labels"], ["main", "main"])
        self.assertEqual(page["pattern"], "brownfield")
        self.assertIs(page["prototype_frozen"], True)
        # The message port hands the text to the runtime's own channel.
        self.assertEqual(page["posted"], ["posted by the page"])

    def test_navigation_filter(self):
        cases = [
            (ORIGIN + "/", "proceeds"),
            (ORIGIN + "/account?x=1#y", "proceeds"),
            ("https://evil.example/", "cancelled"),
            ("http://korvane.halvex.com/", "cancelled"),
            ("http://[::1", "proceeds"),  # does not parse: let through unasked
            # Its host needs IDNA and Wine has no icu.dll: nobody can say where it leads.
            ("https://b%C3%BCcher.example/", "cancelled"),
        ]
        for target, outcome in cases:
            with self.subTest(target=target):
                self.assertIn("navigation to %s %s" % (target, outcome), self.r.lines)
        cancelled = [t for t, outcome in cases if outcome == "cancelled"]
        self.assertEqual(len(self.r.matching(r"^NavigationStartingEventArgs\.put_Cancel\(1\)$")),
                         len(cancelled))
        self.assertEqual(self.r.matching(r"^NavigationStartingEventArgs\.put_Cancel\(0\)$"), [])

    def test_new_window_opens_nothing(self):
        self.assertIn("NewWindowRequestedEventArgs.put_Handled(1)", self.r.lines)
        self.assertIn("new window for https://elsewhere.example/popup: handled, no window opens",
                      self.r.lines)

    def test_ipc_request_answered_with_the_hosts_answer(self):
        status, headers, body = answer_to(self.r, "POST http://ipc.localhost/plugin%3Awindow%7Ctitle")
        self.assertEqual(status, 'status 200 reason "OK"', self.r.describe())
        self.assertEqual(headers, [
            "Nuvra-Response: error", "Content-Type: application/json",
            "Access-Control-Allow-Origin: *", "Access-Control-Expose-Headers: Nuvra-Response"])
        self.assertEqual(body, r'"\"Command plugin:window|title not allowed by ACL\""')

    def test_ipc_method_answers_keep_status_reason_and_an_empty_body(self):
        cases = [
            ("OPTIONS", 200, "OK", "null", "Access-Control-Allow-Headers: *"),
            ("GET", 405, "Method Not Allowed", r'"only POST and OPTIONS are allowed"',
             "Content-Type: text/plain"),
        ]
        for method, status, reason, body, header in cases:
            with self.subTest(method=method):
                at = self.r.index(r'^resource response to %s http://ipc\.localhost/plugin%%3Awindow'
                                  r'%%7Ctitle: status %d reason "%s"$' % (method, status, reason))
                self.assertNotEqual(at, -1, self.r.describe())
                end = self.r.index(r"^resource response body: ", at)
                self.assertIn("resource response header: " + header, self.r.lines[at:end])
                self.assertEqual(self.r.lines[end], "resource response body: " + body)

    def test_ipc_request_with_a_wrong_key_stays_pending(self):
        # The first request is answered; the second is held open until the window closes.
        self.assertIn("resource request POST http://ipc.localhost/plugin%3Awindow%7Ctitle: deferred",
                      self.r.lines)
        self.assertEqual(len(self.r.matching(r"^Deferral\.Complete")), 0)

    def test_nuvra_scheme_answers_from_the_empty_asset_table(self):
        for address in ["http://nuvra.localhost/index.html", "http://nuvra.localhost:8080/index.html",
                        "http://u:p@nuvra.localhost/index.html", "http://nuvra.example/index.html",
                        "http://nuvra.localhost@other.example/index.html"]:
            with self.subTest(address=address):
                at = self.r.index(r'^resource response to GET %s: status 500' % re.escape(address))
                self.assertNotEqual(at, -1, self.r.describe())
                self.assertTrue(any(l.startswith('resource response body: "asset not found: index.html')
                                    for l in self.r.lines[at:at + 8]))

    def test_other_hosts_are_not_intercepted(self):
        self.assertIn("resource request GET http://other.localhost/hello: matches no filter", self.r.lines)
        self.assertIn("resource request GET http://u@other.example/nuvra.localhost: matches no filter",
                      self.r.lines)

    def test_posted_texts_are_answered_by_run_callback_with_the_senders_origin(self):
        scripts = self.r.matching(r"^WebView\.ExecuteScript\(")
        self.assertEqual(scripts, [
            r'WebView.ExecuteScript("window.__NUVRA_INTERNALS__.runCallback(12, \"Command plugin:window|title not allowed by ACL\")")',
            r'WebView.ExecuteScript("window.__NUVRA_INTERNALS__.runCallback(12, \"Command hello not found\")")',
            r'WebView.ExecuteScript("window.__NUVRA_INTERNALS__.runCallback(12, \"Command hello not allowed by ACL\")")',
        ], self.r.describe())
        self.assertIn("__NUVRA_INVOKE_KEY__", self.r.stderr)
        self.assertNotIn(self._invoke_key(), self.r.stderr)

    def _invoke_key(self):
        found = self.r.matching(r"^the page's invoke key: ")
        self.assertEqual(len(found), 1, self.r.describe())
        return found[0].split(": ", 1)[1]

    def test_everything_is_released_after_the_window_closes(self):
        close = self.r.index(r"^Controller\.Close\(\)$")
        self.assertNotEqual(close, -1, self.r.describe())
        for event in ["NavigationStarting", "WebMessageReceived", "WebResourceRequested"]:
            self.assertNotEqual(self.r.index(r"^WebView\.remove_%s\(\)$" % event), -1, event)
        self.assertEqual(self.r.matching(r"unknown token"), [])
        self.assertIn("resource request POST http://ipc.localhost/plugin%3Awindow%7Ctitle: "
                      "deferral released without Complete", self.r.lines)
        for name in ["Controller", "WebView", "Environment", "Settings", "Profile"]:
            self.assertNotEqual(self.r.index(r"^%s destroyed$" % name, close), -1, name)
        self.assertEqual(self.r.lines[-1], "unloaded: 0 fake object(s) still alive", self.r.describe())
        assert_released_before_the_apartment_ends(self, self.r)


def assert_released_before_the_apartment_ends(test, r):
    """Once the program uninitialises COM it touches no object of the runtime again, and the
    thread's apartment ends."""
    first = r.index(r"^CoUninitialize ")
    test.assertNotEqual(first, -1, r.describe())
    after = [l for l in r.lines[first:] if not l.startswith("CoUninitialize ")]
    test.assertEqual(after, ["the apartment ends", "unloaded: 0 fake object(s) still alive"],
                     r.describe())


class Quit(unittest.TestCase):
    """A quit message ends the program with 0, whatever code it carries."""

    def test_a_quit_message_while_the_window_runs(self):
        r = Run({"QUIT": "events:7"}, close_window=False)
        self.assertEqual(r.exit_code, 0, r.describe())
        self.assertNotIn("panicked", r.stderr)
        quit = r.index(r"^a quit message with code 7 reaches the program")
        self.assertGreater(r.index(r"^Controller\.Close\(\)$", quit), quit, r.describe())
        assert_released_before_the_apartment_ends(self, r)

    def test_a_quit_message_while_the_build_waits(self):
        for when in ["Environment", "Controller", "scripts"]:
            with self.subTest(when=when):
                r = Run({"QUIT": when + ":7"}, close_window=False)
                self.assertEqual(r.exit_code, 0, r.describe())
                self.assertNotIn("panicked", r.stderr)
                self.assertNotEqual(r.index(r"^a quit message with code 7 reaches the program "
                                            r"\(at %s\)$" % when), -1, r.describe())
                self.assertEqual(r.matching(r"^WebView\.Navigate\("), [])
                assert_released_before_the_apartment_ends(self, r)


class ClosedDuringTheBuild(unittest.TestCase):
    def test_closing_the_window_while_the_build_waits_ends_the_program_with_0(self):
        for when in ["Controller", "scripts"]:
            with self.subTest(when=when):
                r = Run({"CLOSE": when}, close_window=False)
                self.assertEqual(r.exit_code, 0, r.describe())
                self.assertNotIn("panicked", r.stderr)
                self.assertNotEqual(r.index(r"^the user closes the window \(at %s\)$" % when), -1)
                assert_released_before_the_apartment_ends(self, r)


class Failures(unittest.TestCase):
    """A runtime call that fails stops the start-up with the call and its HRESULT."""

    CASES = [
        ("Settings.put_IsZoomControlEnabled=0x80004005", "put_IsZoomControlEnabled failed: HRESULT 0x80004005"),
        ("CreateCoreWebView2EnvironmentWithOptions=0x80070005",
         "CreateCoreWebView2EnvironmentWithOptions failed: HRESULT 0x80070005"),
        ("Environment.completed=0x80004005", "creating the web-view environment failed: HRESULT 0x80004005"),
        ("Controller.completed=0x8007139F", "creating the web-view controller failed: HRESULT 0x8007139F"),
        ("WebView.AddScriptToExecuteOnDocumentCreated=0x8000FFFF",
         "AddScriptToExecuteOnDocumentCreated failed: HRESULT 0x8000FFFF"),
        ("WebView.Navigate=0x80070057", "Navigate failed: HRESULT 0x80070057"),
    ]

    def test_start_up_failures(self):
        for fail, text in self.CASES:
            with self.subTest(fail=fail):
                r = Run({"FAIL": fail}, close_window=False)
                self.assertEqual(r.exit_code, 101, r.describe())
                self.assertIn("Failed to setup app: error encountered during setup hook: "
                              "failed to create webview: " + text, r.stderr)
                self.assertEqual(r.lines[-1], "unloaded: 0 fake object(s) still alive", r.describe())


def frame_message(name, source, command):
    return "message %s\n%s" % (name, page_message(source, command))


class Frames(unittest.TestCase):
    """Each iframe's messages are heard, classed by the frame's own document and answered in
    that frame; a destroyed frame's handlers go with it."""

    @classmethod
    def setUpClass(cls):
        cls.run_ = Run({
            "FRAME_1": "created same",
            "FRAME_2": "created other",
            "FRAME_3": "created nested in other",
            "FRAME_4": frame_message("same", ORIGIN + "/frame.html", "hello"),
            "FRAME_5": frame_message("other", "https://frame.example/", "hello"),
            "FRAME_6": frame_message("nested", ORIGIN + "/inner.html", "hello"),
            "FRAME_7": "destroyed nested",
            "FRAME_8": "destroyed other",
        })

    def setUp(self):
        self.r = self.run_

    def test_frame_created_is_subscribed_before_navigate(self):
        at = self.r.index(r"^WebView\.add_FrameCreated\(\)$")
        self.assertTrue(0 <= at < self.r.index(r"^WebView\.Navigate\("), self.r.describe())
        self.assertEqual(self.r.matching("not implemented in the fake|refuse|E_NOINTERFACE"), [])

    def test_each_frame_gets_its_handlers_when_it_is_created(self):
        for name in ["same", "other", "nested"]:
            with self.subTest(frame=name):
                for event in ["Destroyed", "WebMessageReceived", "FrameCreated"]:
                    self.assertIn("Frame %s.add_%s()" % (name, event), self.r.lines)

    def test_messages_are_answered_in_the_posting_frame_by_its_own_origin(self):
        answers = [
            ("same", r'"Command hello not found"'),
            ("other", r'"Command hello not allowed by ACL"'),  # another origin: remote
            ("nested", r'"Command hello not found"'),  # inside a remote frame, the site's page
        ]
        for name, text in answers:
            with self.subTest(frame=name):
                self.assertEqual(self.r.matching(r"^Frame %s\.ExecuteScript\(" % name), [
                    r'Frame %s.ExecuteScript("window.__NUVRA_INTERNALS__.runCallback(12, \%s\")")'
                    % (name, text[:-1])], self.r.describe())
        self.assertEqual(self.r.matching(r"^WebView\.ExecuteScript\("), [])

    def test_a_destroyed_frame_keeps_no_handler(self):
        for name in ["nested", "other"]:
            with self.subTest(frame=name):
                self.assertIn("frame %s after its Destroyed event: 0 handler(s) still registered"
                              % name, self.r.lines)
                destroyed = self.r.index(r"^raising Destroyed for frame %s$" % name)
                self.assertGreater(self.r.index(r"^Frame %s destroyed$" % name, destroyed),
                                   destroyed, self.r.describe())

    def test_a_frame_alive_at_the_close_is_let_go_with_the_web_view(self):
        close = self.r.index(r"^Controller\.Close\(\)$")
        for event in ["Destroyed", "WebMessageReceived", "FrameCreated"]:
            at = self.r.index(r"^Frame same\.remove_%s\(\)$" % event)
            self.assertTrue(0 <= at < close, event)
        self.assertEqual(self.r.matching(r"handler released by the fake"), [])
        self.assertEqual(self.r.matching(r"unknown token"), [])
        self.assertEqual(self.r.lines[-1], "unloaded: 0 fake object(s) still alive", self.r.describe())
        assert_released_before_the_apartment_ends(self, self.r)


class HostileFrame(unittest.TestCase):
    """What a foreign frame can send the host in the Windows build: JSON nested far past the
    host's depth bound, and a long wrong key, on either transport; the host goes on answering."""

    DEPTH = 10000  # far past the bound; a switch is a variable, which Windows keeps under 32767
    WRONG_KEY = "\\u0001" + "k" * 19999  # as JSON text: 20000 bytes, the first a control byte

    @classmethod
    def setUpClass(cls):
        deep = "[" * cls.DEPTH + "]" * cls.DEPTH
        deep_message = page_message("https://frame.example/", "hello").replace(
            '"payload":{}', '"payload":' + deep)
        cls.run_ = Run({
            "FRAME_1": "created foreign",
            "FRAME_2": "message foreign\n" + deep_message,
            "FRAME_3": frame_message("foreign", "https://frame.example/", "hello").replace(
                "{invoke-key}", cls.WRONG_KEY),
            "FRAME_4": frame_message("foreign", "https://frame.example/", "hello"),
            "REQUEST_1": ipc_request("hello", BRIDGE_HEADERS, deep),
        })

    def setUp(self):
        self.r = self.run_

    def test_deep_json_is_an_unreadable_message_on_both_transports(self):
        too_deep = "deeper than 512 levels"
        status, _, body = answer_to(self.r, "POST http://ipc.localhost/hello")
        self.assertEqual(status, 'status 500 reason "Internal Server Error"', self.r.describe())
        self.assertIn(too_deep, body)
        scripts = self.r.matching(r"^Frame foreign\.ExecuteScript\(")
        self.assertEqual(len(scripts), 2, self.r.describe())
        self.assertIn("console.error(", scripts[0])
        self.assertIn(too_deep, scripts[0])
        # The host goes on answering.
        self.assertIn(r'runCallback(12, \"Command hello not allowed by ACL\")', scripts[1])
        self.assertEqual(self.r.exit_code, 0, self.r.describe())

    def test_a_wrong_keys_diagnostic_shows_its_start_and_length_only(self):
        line = ('a page message carried a wrong __NUVRA_INVOKE_KEY__: "\\x01' + "k" * 63 +
                '"... (20000 bytes); it is dropped\n')
        self.assertIn(line, self.r.stderr)
        self.assertNotIn("k" * 64, self.r.stderr)


class WrongKeyFlood(unittest.TestCase):
    """A frame floods the "ipc" scheme with wrong-key requests: at most 256 are held open, the
    oldest beyond that fails as on a network error (no header that lets a page read it), and the
    window's close lets the rest go."""

    COUNT = 300
    HELD = 256

    @classmethod
    def setUpClass(cls):
        wrong = BRIDGE_HEADERS[:4] + [("Nuvra-Invoke-Key", "wrong-key-wrong-key-")]
        cls.run_ = Run({"REQUEST_%d" % n: ipc_request("flood-%d" % n, wrong)
                        for n in range(1, cls.COUNT + 1)})

    def setUp(self):
        self.r = self.run_

    @staticmethod
    def what(n):
        return "POST http://ipc.localhost/flood-%d" % n

    def test_the_oldest_beyond_the_bound_fail_each_as_a_newer_one_comes(self):
        failed = self.COUNT - self.HELD
        self.assertEqual(len(self.r.matching(r"^Deferral\.Complete\(\)$")), failed, self.r.describe())
        for n in range(1, failed + 1):
            with self.subTest(request=n):
                answered = self.r.index(r"^resource response to %s: " % re.escape(self.what(n)))
                newer = self.r.index(r"^raising WebResourceRequested for %s$" %
                                     re.escape(self.what(n + self.HELD)))
                self.assertNotEqual(newer, -1, self.r.describe())
                self.assertGreater(answered, newer)
                self.assertLess(answered, self.r.index(r"^raising WebResourceRequested", newer + 1)
                                if n + self.HELD < self.COUNT else len(self.r.lines))
                status, headers, body = answer_to(self.r, self.what(n))
                self.assertEqual(status, 'status 500 reason "Internal Server Error"')
                self.assertEqual((headers, body), ([], "null"))

    def test_the_held_ones_are_let_go_at_the_close(self):
        failed = self.COUNT - self.HELD
        close = self.r.index(r"^Controller\.Close\(\)$")
        self.assertNotEqual(close, -1, self.r.describe())
        released = [n for n in range(1, self.COUNT + 1)
                    if "resource request %s: deferral released without Complete" % self.what(n)
                    in self.r.lines]
        self.assertEqual(released, list(range(failed + 1, self.COUNT + 1)), self.r.describe())
        self.assertEqual(self.r.exit_code, 0, self.r.describe())
        assert_released_before_the_apartment_ends(self, self.r)


class UnreadableRequest(unittest.TestCase):
    def test_the_bindings_own_500_carries_the_headers_of_every_ipc_answer(self):
        # The address unread, or read and then the headers not.
        for fail in ["WebResourceRequest.get_Uri=0x80004005",
                     "HttpRequestHeaders.GetIterator=0x80004005"]:
            with self.subTest(fail=fail):
                r = Run({"FAIL": fail, "REQUEST_1": ipc_request("plugin%3Awindow%7Ctitle",
                                                                BRIDGE_HEADERS)})
                self.assertEqual(r.exit_code, 0, r.describe())
                status, headers, body = answer_to(
                    r, "POST http://ipc.localhost/plugin%3Awindow%7Ctitle")
                self.assertEqual(status, 'status 500 reason "Internal Server Error"', r.describe())
                self.assertEqual(sorted(headers), sorted([
                    "Content-Type: text/plain", "Access-Control-Allow-Origin: *",
                    "Access-Control-Expose-Headers: Nuvra-Response"]))
                self.assertEqual(body, "null")
                self.assertIn("WebResourceRequested: " + fail.split(".")[1].split("=")[0] +
                              " failed: HRESULT 0x80004005", r.stderr)


class NoRuntime(unittest.TestCase):
    def test_a_loader_that_knows_no_runtime_gets_no_environment_request(self):
        r = Run({"NO_RUNTIME": "1"}, close_window=False, dialog=True)
        self.assertEqual(r.exit_code, 101, r.describe())
        self.assertIn("runtime error: Could not find the webview runtime, make sure it is installed",
                      r.stderr)
        self.assertEqual(r.lines, ["GetAvailableCoreWebView2BrowserVersionString(null)",
                                   'window class "Nuvra Window" at the runtime query: '
                                   'not registered',
                                   "unloaded: 0 fake object(s) still alive"])


class WindowClass(unittest.TestCase):
    def test_a_class_that_cannot_be_registered_stops_the_setup_hook(self):
        r = Run({"TAKE_WINDOW_CLASS": "1"}, close_window=False)
        self.assertIn('the fake registers "Nuvra Window": done', r.lines, r.describe())
        self.assertEqual(r.exit_code, 101, r.describe())
        self.assertRegex(r.stderr, r"\nthread 'main' panicked at [^\n]+:\d+:\d+:\n"
                         r"Failed to setup app: error encountered during setup hook: "
                         r"failed to create window\n")
        self.assertEqual(r.matching(r"^CreateCoreWebView2EnvironmentWithOptions"), [])


class Theme(unittest.TestCase):
    def test_pages_follow_the_app_theme_at_start_and_on_change(self):
        # The first run leaves the dark theme set; the second starts in it and switches back.
        for switch, start, after in [("dark", 1, 2), ("light", 2, 1)]:
            with self.subTest(switch=switch):
                r = Run({"THEME": switch})
                self.assertEqual(r.exit_code, 0, r.describe())
                schemes = r.matching(r"^Profile\.put_PreferredColorScheme\(")
                self.assertEqual(schemes, ["Profile.put_PreferredColorScheme(%d)" % start,
                                           "Profile.put_PreferredColorScheme(%d)" % after],
                                 r.describe())
                self.assertGreater(r.index(r"^Profile\.put_PreferredColorScheme\(%d\)$" % after),
                                   r.index(r"^the user switches the app theme"))


class AutomationMode(unittest.TestCase):
    def test_developer_tools_follow_the_variable_exactly(self):
        for value, devtools in [("true", 1), ("TRUE", 0), ("1", 0)]:
            with self.subTest(value=value):
                r = Run(extra_env={"NUVRA_WEBVIEW_AUTOMATION": value})
                self.assertEqual(r.exit_code, 0, r.describe())
                self.assertIn("Settings.put_AreDevToolsEnabled(%d)" % devtools, r.lines)


def main():
    global FOLDER, SESSION
    FOLDER = os.path.abspath(sys.argv[1])
    SESSION = Session()
    try:
        result = unittest.main(argv=[sys.argv[0]] + sys.argv[2:], exit=False, verbosity=2).result
    finally:
        SESSION.close()
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
