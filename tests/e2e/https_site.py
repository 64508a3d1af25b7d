"""A local https stand-in of the production site, for the real build.

Must run as root inside its own mount and network namespace (unshare -m -n --propagation
private): it brings loopback up, gives it one documentation-range address (name look-ups ask with
AI_ADDRCONFIG), trusts a throwaway CA by binding a copy of the system bundle over the original and
names the site's hosts in a copy of /etc/hosts bound over the original. Nothing outside the
namespace changes.

Origins served (all on 127.0.0.1): the production site https://korvane.halvex.com, a foreign
https origin https://frames.korvane.test, and a plain-http origin http://plain.korvane.test:8080
that a secure page must never reach (and plain http on port 80, where the custom schemes'
http addresses would land if they left the process). `pages` maps a path to (content type, body, headers) for
both https origins, which also answer /redirect?to=ADDRESS (302) and preflights; every request
is recorded, preflights included.
"""
import http.server
import json
import os
import ssl
import subprocess
import threading
import time
import urllib.parse

from site_server import SiteHandler

SITE_HOST = "korvane.halvex.com"
FOREIGN_HOST = "frames.korvane.test"
PLAIN_HOST = "plain.korvane.test"
PLAIN_PORT = 8080
SITE = "https://" + SITE_HOST
FOREIGN = "https://" + FOREIGN_HOST
PLAIN = "http://%s:%d" % (PLAIN_HOST, PLAIN_PORT)
CORS = {"Access-Control-Allow-Origin": "*", "Access-Control-Allow-Headers": "*",
        "Access-Control-Allow-Methods": "*"}


def run(*command):
    subprocess.run(list(command), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def private_network(scratch):
    """Loopback, the documentation address, X sockets, the CA and the host names; inside the
    namespace."""
    run("ip", "link", "set", "lo", "up")
    run("ip", "addr", "add", "192.0.2.1/32", "dev", "lo")
    # X socket files of this run's own: the sandboxed web process has no network and reaches the
    # display through the file, which another run's X server of the same number would replace.
    os.makedirs("/tmp/.X11-unix", exist_ok=True)
    run("mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", "/tmp/.X11-unix")
    ca_key, ca_cert = os.path.join(scratch, "ca.key"), os.path.join(scratch, "ca.pem")
    key, csr, cert = (os.path.join(scratch, n) for n in ("site.key", "site.csr", "site.pem"))
    ext = os.path.join(scratch, "site.ext")
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
        "/CN=Throwaway test CA", "-keyout", ca_key, "-out", ca_cert)
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + SITE_HOST,
        "-keyout", key, "-out", csr)
    with open(ext, "w") as f:
        f.write("subjectAltName=DNS:%s,DNS:%s\nextendedKeyUsage=serverAuth\n"
                "basicConstraints=CA:FALSE\n" % (SITE_HOST, FOREIGN_HOST))
    run("openssl", "x509", "-req", "-in", csr, "-CA", ca_cert, "-CAkey", ca_key,
        "-CAcreateserial", "-days", "2", "-extfile", ext, "-out", cert)
    bundle, hosts = os.path.join(scratch, "ca-bundle.crt"), os.path.join(scratch, "hosts")
    with open("/etc/ssl/certs/ca-certificates.crt", "rb") as f:
        system_bundle = f.read()
    with open(ca_cert, "rb") as f:
        test_ca = f.read()
    with open(bundle, "wb") as f:
        f.write(system_bundle + b"\n" + test_ca)
    with open("/etc/hosts") as f:
        system_hosts = f.read()
    with open(hosts, "w") as f:
        f.write(system_hosts + "\n127.0.0.1 %s %s %s\n" % (SITE_HOST, FOREIGN_HOST, PLAIN_HOST))
    run("mount", "--bind", bundle, "/etc/ssl/certs/ca-certificates.crt")
    run("mount", "--bind", hosts, "/etc/hosts")
    return key, cert


class Site:
    def __init__(self, scratch):
        self.key, self.cert = private_network(scratch)
        self.pages = {}
        self.requests = []
        self.reports = []
        self.lock = threading.Lock()
        self.servers = []
        self.on_report = None  # called with each report before the page gets its answer

    def start(self):
        secure = http.server.ThreadingHTTPServer(("127.0.0.1", 443), self._handler(True))
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.cert, self.key)
        secure.socket = context.wrap_socket(secure.socket, server_side=True)
        plain = http.server.ThreadingHTTPServer(("127.0.0.1", PLAIN_PORT), self._handler(False))
        # Where http://ipc.localhost/ would go if it left the process.
        loopback = http.server.ThreadingHTTPServer(("127.0.0.1", 80), self._handler(False))
        for server in (secure, plain, loopback):
            server.daemon_threads = True
            threading.Thread(target=server.serve_forever, daemon=True).start()
            self.servers.append(server)
        return self

    def stop(self):
        for server in self.servers:
            server.shutdown()
            server.server_close()

    def plain_requests(self):
        with self.lock:
            return [r for r in self.requests if not r["secure"]]

    def wait_report(self, kind, timeout, **match):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                found = [r for r in self.reports if r.get("kind") == kind
                         and all(r.get(k) == v for k, v in match.items())]
            if found:
                return found[0]
            time.sleep(0.05)
        return None

    def _handler(self, secure):
        site = self

        class Handler(SiteHandler):
            # Preflights are recorded too: one reaching a plain-http server is a request let out.
            def do_OPTIONS(self):
                self._serve(b"")

            def _serve(self, body):
                parsed = urllib.parse.urlsplit(self.path)
                host = (self.headers.get("Host") or "").split(":")[0]
                with site.lock:
                    site.requests.append({"secure": secure, "host": host, "method": self.command,
                                          "path": parsed.path,
                                          "headers": dict(self.headers.items())})
                if parsed.path == "/report" and self.command == "POST":
                    entry = json.loads(body or b"{}")
                    if site.on_report:
                        site.on_report(entry)
                    with site.lock:
                        site.reports.append(entry)
                    return self._reply(204, b"", "text/plain", {"Access-Control-Allow-Origin": "*"})
                if parsed.path == "/redirect" and secure:
                    to = urllib.parse.parse_qs(parsed.query).get("to", ["/"])[0]
                    return self._reply(302, b"", "text/plain", {"Location": to, **CORS})
                if parsed.path == "/slow.png" and secure:
                    time.sleep(2)  # holds its page's load event back
                    return self._reply(200, b"", "image/png")
                if self.command == "OPTIONS":
                    return self._reply(204, b"", "text/plain", CORS if secure else {})
                page = site.pages.get(parsed.path) if secure else None
                if page is None:
                    return self._reply(404, b"not here", "text/plain")
                content_type, text, headers = page
                return self._reply(200, text.encode(), content_type, headers)

        return Handler
