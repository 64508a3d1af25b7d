#!/usr/bin/env python3
"""The source list `./dev` fetches Brotli's sources through, made from apt source files of a
fixture machine: run as `./dev` runs it, one row a machine."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tools/debian_sources.py")
BOOKWORM = 'PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"\nVERSION_ID="12"\nVERSION_CODENAME=bookworm\n'
KEYRING = "/usr/share/keyrings/debian-archive-keyring.gpg"


def expected(uris, signed_by=None):
    lines = ["Types: deb-src", "URIs: " + uris, "Suites: bookworm", "Components: main"]
    if signed_by:
        lines.append("Signed-By: " + signed_by)
    return "\n".join(lines) + "\n"


def none_configured(apt):
    return (f"no Debian source for bookworm with the component main is configured in {apt} "
            "(sources.list, sources.list.d/*.list, sources.list.d/*.sources)\n")


EMBEDDED_KEY = """
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mDMEZfake
 -----END PGP PUBLIC KEY BLOCK-----"""

# [name, {file under the apt folder: text}, expected list or a function of the apt folder giving
# the message]
ROWS = [
    ("deb822 as Debian installs it", {
        "sources.list.d/debian.sources": f"""Types: deb
# http://snapshot.debian.org/archive/debian/20250520T000000Z
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: {KEYRING}

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: {KEYRING}
"""}, expected("http://deb.debian.org/debian", KEYRING)),
    ("one-line form with an own mirror and its keyring", {
        "sources.list": "# deb http://deb.debian.org/debian bookworm main\n"
                        "deb http://security.example/debian-security bookworm-security main\n"
                        "deb [ arch=amd64 signed-by=/etc/apt/keyrings/mirror.gpg ] "
                        "http://mirror.example/debian bookworm main contrib # the local one\n"},
     expected("http://mirror.example/debian", "/etc/apt/keyrings/mirror.gpg")),
    ("one-line form through a caching proxy, no keyring named", {
        "sources.list": "deb\thttp://cache.lan:3142/deb.debian.org/debian bookworm main\n"},
     expected("http://cache.lan:3142/deb.debian.org/debian")),
    ("apt's order: sources.list, then the parts by name; other vendors' suites and components skipped", {
        "sources.list": "# nothing here\n",
        "sources.list.d/a-node.sources": "Types: deb\nURIs: https://deb.nodesource.example/node_20.x\n"
                                          "Suites: nodistro\nComponents: main\n",
        "sources.list.d/b-docker.list": "deb https://download.example/linux/debian bookworm stable\n",
        "sources.list.d/c-mirror.list": "deb-src http://first.example/debian bookworm main\n",
        "sources.list.d/d-mirror.sources": "Types: deb\nURIs: http://second.example/debian\n"
                                            "Suites: bookworm\nComponents: main\n",
    }, expected("http://first.example/debian")),
    ("files of other names and disabled entries are left out", {
        "sources.list.d/debian.sources.disabled": "Types: deb\nURIs: http://off.example/debian\n"
                                                   "Suites: bookworm\nComponents: main\n",
        "sources.list.d/mirror.sources": "Types: deb\nURIs: http://disabled.example/debian\n"
                                          "Suites: bookworm\nComponents: main\nEnabled: no\n\n"
                                          "types: deb deb-src\nuris: http://a.example/debian\n"
                                          "  http://b.example/debian\nsuites: bookworm\n"
                                          "components: contrib main\n",
    }, expected("http://a.example/debian http://b.example/debian")),
    ("a keyring written into the entry is carried over as it is", {
        "sources.list.d/debian.sources": "Types: deb\nURIs: https://mirror.example/debian\nSuites: bookworm\n"
                                          "Components: main\nSigned-By:" + EMBEDDED_KEY + "\n",
    }, expected("https://mirror.example/debian", EMBEDDED_KEY)),
    ("only security and updates", {
        "sources.list": "deb http://deb.debian.org/debian-security bookworm-security main\n"
                        "deb http://deb.debian.org/debian bookworm-updates main\n"},
     none_configured),
    ("no source files at all", {}, none_configured),
]


class SourceList(unittest.TestCase):
    def run_script(self, files, os_release=BOOKWORM):
        with tempfile.TemporaryDirectory() as root:
            apt = os.path.join(root, "apt")
            os.makedirs(os.path.join(apt, "sources.list.d"))
            for name, text in files.items():
                with open(os.path.join(apt, name), "w", encoding="utf-8") as f:
                    f.write(text)
            release = os.path.join(root, "os-release")
            with open(release, "w", encoding="utf-8") as f:
                f.write(os_release)
            run = subprocess.run([sys.executable, SCRIPT, apt, release], capture_output=True, text=True,
                                 check=False)
            return apt, run

    def test_rows(self):
        for name, files, want in ROWS:
            with self.subTest(name):
                apt, run = self.run_script(files)
                if callable(want):
                    self.assertEqual((run.returncode, run.stdout, run.stderr), (1, "", want(apt)))
                else:
                    self.assertEqual((run.returncode, run.stdout, run.stderr), (0, want, ""))

    def test_a_release_without_a_codename_is_named(self):
        _, run = self.run_script({"sources.list": "deb http://deb.debian.org/debian bookworm main\n"},
                                 os_release='PRETTY_NAME="Debian GNU/Linux trixie/sid"\n')
        self.assertEqual(run.returncode, 1)
        self.assertIn("has no VERSION_CODENAME", run.stderr)
        self.assertEqual(run.stdout, "")


if __name__ == "__main__":
    unittest.main()
