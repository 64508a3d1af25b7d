#!/usr/bin/env python3
"""korvane.exe under Wine, looked at from outside the way a user or another program would.

Run inside tests/win32/with-wine (a Wine prefix, a virtual display with a window manager and a
persistent wineserver). The folder given with --folder holds copies of the program without a
loader (no-loader/) and beside a stand-in loader that knows no runtime (no-runtime/), and
window-probe.exe, which reports the window's class, class style and client size.
"""
import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from x11_close import send_wm_delete_window  # noqa: E402

ARGS = None

CS_HREDRAW, CS_VREDRAW, CS_OWNDC = 0x2, 0x1, 0x20
DOWNLOAD_PAGE = "https://developer.microsoft.com/en-us/microsoft-edge/webview2/"
SETUP_STOP = ("Failed to setup app: error encountered during setup hook: runtime error: "
              "Could not find the webview runtime, make sure it is installed")


def wine(*args, env=None, timeout=60):
    return subprocess.run([ARGS.wine_run, *args], env=env, capture_output=True, text=True,
                          timeout=timeout)


def user_folder(*parts):
    users = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users")
    name = next(n for n in os.listdir(users) if n not in ("Public", "public"))
    return os.path.join(users, name, *parts)


def data_folder():
    return user_folder("AppData", "Local", "com.halvex.korvane")


def remove(path):
    if os.path.isdir(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.remove(path)


def read(path):
    with open(path) as f:
        return f.read()


def x_windows(name):
    out = subprocess.run(["xdotool", "search", "--name", f"^{re.escape(name)}$"],
                         capture_output=True, text=True).stdout
    return [int(w) for w in out.split()]


def wait_for(what, probe, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f"gave up waiting for {what}")


def press(window, key):
    subprocess.run(["xdotool", "key", "--window", str(window), key], check=True)


def press_ok(title="Error"):
    """The dialog's OK button, pressed (keys reach a Wine dialog only while it has the focus)."""
    wine(os.path.join(ARGS.folder, "window-probe.exe"), "--press-ok", title)


def system_message(code):
    """The system's own text of an error code, as a program of the system would get it."""
    text = wine(os.path.join(ARGS.folder, "window-probe.exe"), "--message", str(code)).stdout
    assert text, f"no system text for {code}"
    return text.rstrip("\r\n")


def probe_window(title):
    return json.loads(wine(os.path.join(ARGS.folder, "window-probe.exe"), title).stdout)


def net_wm_icon(window):
    """The first image of the window's _NET_WM_ICON as (width, height, RGBA bytes)."""
    out = subprocess.run(["xprop", "-notype", "-id", str(window), "32c", "_NET_WM_ICON"],
                         capture_output=True, text=True).stdout
    numbers = [int(n) for n in re.findall(r"\d+", out.split("=", 1)[1])] if "=" in out else []
    if len(numbers) < 2:
        return None
    width, height = numbers[0], numbers[1]
    rgba = bytearray()
    for argb in numbers[2:2 + width * height]:
        rgba += bytes([(argb >> 16) & 255, (argb >> 8) & 255, argb & 255, (argb >> 24) & 255])
    return width, height, bytes(rgba)


def icon_file_image(size):
    """The icon file's image of that size, decoded, as RGBA bytes."""
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["icotool", "-x", "-w", str(size), "-o", tmp, ARGS.icon], check=True)
        png = os.path.join(tmp, os.listdir(tmp)[0])
        return subprocess.run(["convert", png, "rgba:-"], capture_output=True, check=True).stdout


def version_strings(block):
    """The StringFileInfo texts of a raw VS_VERSIONINFO block, by name."""
    import struct
    found = {}

    def node(at):
        length, value_length, kind = struct.unpack_from("<HHH", block, at)
        end = at + length
        key_end = at + 6
        while block[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = block[at + 6:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        if kind == 1 and value_length:  # a text, its length in characters with the NUL
            found[key] = block[value_at:value_at + 2 * value_length].decode("utf-16-le").rstrip("\0")
        elif kind == 1:
            found[key] = ""
        child = (value_at + (value_length * 2 if kind == 1 else value_length) + 3) & ~3
        while child < end:
            child = node(child)
        return (end + 3) & ~3

    node(0)
    return found


def ico_images(data):
    """The images of an icon file (or icon group), in directory order: (width, bytes)."""
    import struct
    _, _, count = struct.unpack_from("<HHH", data, 0)
    images = []
    for i in range(count):
        width, _, _, _, _, _, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images.append((width or 256, data[offset:offset + size]))
    return images


class Run:
    """One start of a program copy, its stderr kept in a file: Wine's desktop process, started
    by the first program, inherits it and outlives the program."""

    def __init__(self, program, extra_env=None):
        env = dict(os.environ)
        env.update(extra_env or {})
        self.stderr = tempfile.TemporaryFile(mode="w+")
        # A session of its own, so that the whole Wine process tree can be stopped.
        self.process = subprocess.Popen([ARGS.wine_run, program], env=env,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr,
                                        start_new_session=True)

    def finish(self, seconds=60):
        code = self.process.wait(timeout=seconds)
        self.stderr.seek(0)
        return code, self.stderr.read()

    def kill(self):
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait(timeout=30)
        self.stderr.close()
        wine("taskkill", "/F", "/IM", "korvane.exe")
        # Nothing of this run may be left for the next test to find.
        wait_for("the windows to go", lambda: not x_windows("Korvane") and not x_windows("Error"))


class MissingRuntime(unittest.TestCase):
    """No loader, or a loader that knows no runtime: the empty window, then the dialog."""

    CASES = [
        ("no loader beside the program", "no-loader", None),
        ("version query fails", "no-runtime", "fail"),
        ("version query answers nothing", "no-runtime", "null"),
        ("version query answers an empty text", "no-runtime", "empty"),
    ]

    def start(self, folder, mode, extra_env=None):
        remove(data_folder())
        env = dict(extra_env or {})
        if mode:
            env["NUVRA_STANDIN_VERSION"] = mode
        run = Run(os.path.join(ARGS.folder, folder, "korvane.exe"), env)
        self.addCleanup(run.kill)
        dialog = wait_for("the dialog", lambda: x_windows("Error"))[0]
        window = wait_for("the window", lambda: x_windows("Korvane"))[0]
        return run, dialog, window

    def close_dialog_and_finish(self, run, dialog):
        press_ok()
        return run.finish()

    def test_the_window_is_shown_then_the_dialog_and_the_program_stops(self):
        for name, folder, mode in self.CASES:
            with self.subTest(name):
                run, dialog, _ = self.start(folder, mode)
                seen = probe_window("Korvane")
                self.assertEqual(seen["class"], "Nuvra Window")
                self.assertEqual(seen["class_style"], CS_HREDRAW | CS_VREDRAW | CS_OWNDC)
                self.assertFalse(seen["class_icon"] or seen["class_cursor"] or seen["class_brush"])
                self.assertEqual(seen["client"], [1280, 800])
                self.assertTrue(os.path.isdir(data_folder()), "the user-data folder is made first")
                code, err = self.close_dialog_and_finish(run, dialog)
                self.assertEqual(code, 101)
                self.assertRegex(err, r"\nthread 'main' panicked at [^\n]+:\d+:\d+:\n" +
                                 re.escape(SETUP_STOP) + r"\n")
                self.assertEqual(x_windows("Korvane"), [], "the window is destroyed")

    def test_an_inherited_browser_folder_variable_reaches_the_loader_unchanged(self):
        for inherited in ("C:\\inherited runtime", None):
            with self.subTest(inherited=inherited), tempfile.TemporaryDirectory() as tmp:
                log = os.path.join(tmp, "loader.log")
                env = {"NUVRA_STANDIN_LOG": log}
                if inherited:
                    env["WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = inherited
                run, dialog, _ = self.start("no-runtime", "fail", env)
                self.close_dialog_and_finish(run, dialog)
                self.assertEqual(read(log), f"browser folder: {inherited or '(unset)'}\n")

    def test_the_window_carries_the_icon_files_32_pixel_image(self):
        run, dialog, window = self.start("no-loader", None)
        icon = wait_for("the window icon", lambda: net_wm_icon(window))
        self.assertEqual(icon, (32, 32, icon_file_image(32)))
        self.close_dialog_and_finish(run, dialog)

    def test_the_window_stops_at_its_minimum_client_size(self):
        run, dialog, window = self.start("no-loader", None)
        subprocess.run(["xdotool", "windowsize", str(window), "100", "100"], check=True)
        client = wait_for("the resize", lambda: (c := probe_window("Korvane")["client"]) !=
                          [1280, 800] and c)
        self.assertEqual(client, [740, 320])
        self.close_dialog_and_finish(run, dialog)

    def test_the_dialogs_link_opens_the_download_page_with_the_systems_handler(self):
        with tempfile.TemporaryDirectory() as bin_dir:
            opened = os.path.join(bin_dir, "opened")
            handler = os.path.join(bin_dir, "xdg-open")
            with open(handler, "w") as f:
                f.write(f'#!/bin/sh\nprintf "%s\\n" "$@" >> "{opened}"\n')
            os.chmod(handler, 0o755)
            run, dialog, _ = self.start("no-loader", None,
                                        {"PATH": bin_dir + os.pathsep + os.environ["PATH"]})
            # The link is the dialog's second stop after its button.
            press(dialog, "Tab")
            press(dialog, "Return")
            lines = wait_for("the handler", lambda: os.path.exists(opened) and read(opened))
            self.assertEqual(lines, DOWNLOAD_PAGE + "\n")
            press(dialog, "shift+Tab")
            code, _ = self.close_dialog_and_finish(run, dialog)
            self.assertEqual(code, 101)

    def test_a_user_data_folder_that_cannot_be_made_stops_with_the_systems_error(self):
        def file_in_its_place():
            with open(data_folder(), "w") as f:
                f.write("in the way")

        def parent_not_writable():
            os.chmod(os.path.dirname(data_folder()), 0o555)
            self.addCleanup(os.chmod, os.path.dirname(data_folder()), 0o755)

        cases = [("a file in its place", file_in_its_place, 183),  # ERROR_ALREADY_EXISTS
                 ("its parent is not writable", parent_not_writable, 5)]  # ERROR_ACCESS_DENIED
        for name, cause, code in cases:
            with self.subTest(name):
                remove(data_folder())
                os.makedirs(os.path.dirname(data_folder()), exist_ok=True)
                self.addCleanup(remove, data_folder())
                cause()
                run = Run(os.path.join(ARGS.folder, "no-loader", "korvane.exe"))
                self.addCleanup(run.kill)
                exit_code, err = run.finish()
                self.assertEqual(exit_code, 101)
                text = system_message(code)
                self.assertIn("\nFailed to setup app: error encountered during setup hook: "
                              f"{text} (os error {code})\n", err)
                self.assertNotIn("webview runtime", err)
                self.assertEqual(x_windows("Korvane"), [], "no window was made")


class HighDpi(unittest.TestCase):
    """At 144 DPI (scale 1.5) the logical sizes are multiplied by the monitor's scale. Runs in a
    session started at that DPI (tests/win32/with-wine with NUVRA_WINE_DPI=144)."""

    def test_client_and_minimum_sizes_scale_by_one_and_a_half(self):
        if os.environ.get("NUVRA_WINE_DPI") != "144":
            self.skipTest("runs in a session at 144 DPI")
        run = Run(os.path.join(ARGS.folder, "no-loader", "korvane.exe"))
        self.addCleanup(run.kill)
        dialog = wait_for("the dialog", lambda: x_windows("Error"))[0]
        window = wait_for("the window", lambda: x_windows("Korvane"))[0]
        self.assertEqual(probe_window("Korvane")["client"], [1920, 1200])
        subprocess.run(["xdotool", "windowsize", str(window), "100", "100"], check=True)
        client = wait_for("the resize", lambda: (c := probe_window("Korvane")["client"]) !=
                          [1920, 1200] and c)
        self.assertEqual(client, [1110, 480])
        press_ok()
        self.assertEqual(run.finish()[0], 101)


class Closing(unittest.TestCase):
    """With a runtime the window stays; closing it from the desktop ends the program with 0."""

    def test_closing_the_window_ends_the_program_with_exit_code_zero(self):
        if not ARGS.fake_loader_folder:
            self.skipTest("needs the fake loader of the web-view binding's tests")
        with tempfile.TemporaryDirectory() as tmp:
            run = Run(os.path.join(ARGS.fake_loader_folder, "korvane.exe"),
                      {"FAKE_WEBVIEW2_LOG": os.path.join(tmp, "calls.log")})
            self.addCleanup(run.kill)
            window = wait_for("the window", lambda: x_windows("Korvane"))[0]
            send_wm_delete_window(window)
            code, err = run.finish()
        self.assertEqual(code, 0)
        self.assertNotIn("panicked", err)


class Resources(unittest.TestCase):
    """What the program file carries, read with the desktop's own resource tools."""

    def resource(self, *args):
        return subprocess.run(["wrestool", "-x", "--raw", *args, ARGS.program],
                              capture_output=True, check=True).stdout

    def test_icon_group_32512_holds_the_six_png_images_in_order(self):
        with tempfile.TemporaryDirectory() as tmp:
            ico = os.path.join(tmp, "group.ico")
            subprocess.run(["wrestool", "-x", "-t14", "-n32512", "-o", ico, ARGS.program],
                           check=True)
            listing = subprocess.run(["icotool", "-l", ico], capture_output=True, text=True,
                                     check=True).stdout
            sizes = [int(w) for w in re.findall(r"--width=(\d+)", listing)]
            self.assertEqual(sizes, [32, 16, 24, 48, 64, 256])
            with open(ico, "rb") as f, open(ARGS.icon, "rb") as g:
                carried, source = ico_images(f.read()), ico_images(g.read())
            self.assertEqual(carried, source, "the images of icons/icon.ico, unchanged")
            for width, image in carried:
                self.assertTrue(image.startswith(b"\x89PNG\r\n\x1a\n"), f"{width}: PNG")

    def test_the_version_block_names_the_product_at_0_1_4(self):
        fields = version_strings(self.resource("-t16"))
        self.assertEqual(fields.get("ProductName"), "Korvane")
        self.assertEqual(fields.get("FileDescription"), "Korvane远程页面原生壳")
        self.assertEqual(fields.get("ProductVersion"), "0.1.4")
        self.assertEqual(fields.get("FileVersion"), "0.1.4")
        self.assertEqual(fields.get("CompanyName"), "", "the package names no authors")

    def test_the_manifest_asks_for_common_controls_6(self):
        manifest = self.resource("-t24", "-n1").decode()
        self.assertRegex(manifest, r'name="Microsoft\.Windows\.Common-Controls"\s+'
                                   r'version="6\.0\.0\.0"')


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--icon", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--fake-loader-folder", default="")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
