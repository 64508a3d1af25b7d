#!/usr/bin/env python3
"""A source list of Debian's source packages, made from the machine's own configured sources.

Usage: debian_sources.py [APT_DIR [OS_RELEASE]]   (defaults: /etc/apt, /etc/os-release)

Reads APT_DIR/sources.list and APT_DIR/sources.list.d/*.list and *.sources (one-line and deb822
forms) in apt's order, takes the first enabled entry for this machine's release (VERSION_CODENAME
of OS_RELEASE) with the component "main", and prints a deb822 list of its sources: the same
addresses, that suite, "main" and the same Signed-By. So a machine with its own mirror or proxy in
its sources fetches from there. Without such an entry it says so on standard error and exits 1.
"""
import os
import sys

sys.dont_write_bytecode = True


class NoSource(Exception):
    pass


def read_codename(os_release):
    try:
        with open(os_release, encoding="utf-8") as f:
            for line in f:
                name, _, value = line.strip().partition("=")
                if name == "VERSION_CODENAME" and value.strip("\"'"):
                    return value.strip("\"'")
    except OSError as e:
        raise NoSource(f"cannot tell this machine's Debian release: {e.strerror}: {os_release}") from e
    raise NoSource(f"cannot tell this machine's Debian release: {os_release} has no VERSION_CODENAME")


def source_files(apt_dir):
    """In apt's order: sources.list, then the parts folder's files by name."""
    files = [os.path.join(apt_dir, "sources.list")]
    parts = os.path.join(apt_dir, "sources.list.d")
    if os.path.isdir(parts):
        files += [os.path.join(parts, name) for name in sorted(os.listdir(parts))
                  if name.endswith((".list", ".sources"))]
    return [f for f in files if os.path.isfile(f)]


def one_line_entries(text):
    """Entries of the form: TYPE [ OPTIONS ] URI SUITE [COMPONENT...]."""
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        kind, _, rest = line.replace("\t", " ").partition(" ")
        options = {}
        rest = rest.strip()
        if rest.startswith("["):
            inside, _, rest = rest[1:].partition("]")
            for option in inside.split():
                name, _, value = option.partition("=")
                options[name.lower()] = value
        words = rest.split()
        if len(words) < 2:
            continue
        yield {"types": [kind], "uris": [words[0]], "suites": [words[1]], "components": words[2:],
               "signed-by": options.get("signed-by"), "enabled": True}


def deb822_entries(text):
    """Stanzas of Field: value lines, continuation lines indented, separated by blank lines."""
    stanzas, fields, last = [], {}, None
    for line in text.splitlines() + [""]:
        if line.startswith("#"):
            continue
        if not line.strip():
            if fields:
                stanzas.append(fields)
            fields, last = {}, None
        elif line[0] in " \t" and last:
            fields[last] += "\n" + line
        else:
            name, _, value = line.partition(":")
            last = name.strip().lower()
            fields[last] = value.strip()
    for f in stanzas:
        yield {"types": f.get("types", "").split(), "uris": f.get("uris", "").split(),
               "suites": f.get("suites", "").split(), "components": f.get("components", "").split(),
               "signed-by": f.get("signed-by"), "enabled": f.get("enabled", "yes").lower() != "no"}


def entries(apt_dir):
    for path in source_files(apt_dir):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        yield from (deb822_entries if path.endswith(".sources") else one_line_entries)(text)


def source_list(apt_dir, os_release):
    codename = read_codename(os_release)
    for entry in entries(apt_dir):
        if (entry["enabled"] and entry["uris"] and set(entry["types"]) & {"deb", "deb-src"}
                and codename in entry["suites"] and "main" in entry["components"]):
            lines = ["Types: deb-src", "URIs: " + " ".join(entry["uris"]), "Suites: " + codename,
                     "Components: main"]
            if entry["signed-by"]:
                lines.append("Signed-By: " + entry["signed-by"])
            return "\n".join(lines) + "\n"
    raise NoSource(f"no Debian source for {codename} with the component main is configured in "
                   f"{apt_dir} (sources.list, sources.list.d/*.list, sources.list.d/*.sources)")


def main(argv):
    apt_dir = argv[1] if len(argv) > 1 else "/etc/apt"
    os_release = argv[2] if len(argv) > 2 else "/etc/os-release"
    try:
        sys.stdout.write(source_list(apt_dir, os_release))
    except NoSource as e:
        print(e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
