"""A local test site: the program's own origin and a foreign one, both on loopback.

Every request is recorded (port, method, path, headers, body) in memory and, when a log file is
given, as one JSON line each. Pages load /agent.js, which reports the page ("shown"), then asks
/alive for the next command the driver has queued (top-level pages only).
"""
import errno
import http.server
import json
import queue
import sys
import threading
import time
import urllib.parse

AGENT = r"""
(function () {
  const id = Math.random().toString(36).slice(2);
  const top = window === window.top;
  const query = (o) => new URLSearchParams(Object.assign({ id, top: String(top) }, o));
  fetch('/report?' + query({
    kind: 'shown', href: location.href, ua: navigator.userAgent,
    langs: (navigator.languages || []).join(','),
    dark: String(matchMedia('(prefers-color-scheme: dark)').matches),
  }), { cache: 'no-store' }).catch(() => {});
  matchMedia('(prefers-color-scheme: dark)').addEventListener('change', (e) => {
    fetch('/report?' + query({ kind: 'scheme', dark: String(e.matches) }), { cache: 'no-store' })
      .catch(() => {});
  });
  addEventListener('load', () => {
    fetch('/report?' + query({ kind: 'loaded', href: location.href }), { cache: 'no-store' })
      .catch(() => {});
  });
  function run(cmd) {
    if (cmd.do === 'location') location.href = cmd.url;
    if (cmd.do === 'link' || cmd.do === 'blank-link') {
      const a = document.createElement('a');
      a.href = cmd.url;
      if (cmd.do === 'blank-link') a.target = '_blank';
      document.body.appendChild(a);
      a.click();
    }
    if (cmd.do === 'form') {
      const f = document.createElement('form');
      f.method = 'post';
      f.action = cmd.url;
      const i = document.createElement('input');
      i.name = 'field';
      i.value = 'posted';
      f.appendChild(i);
      document.body.appendChild(f);
      f.submit();
    }
    if (cmd.do === 'open') {
      const w = window.open(cmd.url);
      fetch('/report?' + query({ kind: 'opened', result: String(w) }), { cache: 'no-store' });
    }
    if (cmd.do === 'iframe') {
      const f = document.createElement('iframe');
      f.src = cmd.url;
      document.body.appendChild(f);
    }
    if (cmd.do === 'frame-then') {
      // A frame that, once loaded, is sent on by this page; where it ends is reported.
      const f = document.createElement('iframe');
      let loads = 0;
      f.addEventListener('load', () => {
        loads += 1;
        if (loads === 1) { f.src = cmd.then; return; }
        let href = 'unreadable';
        try { href = f.contentWindow.location.href; } catch (e) {}
        fetch('/report?' + query({ kind: 'frame-at', href }), { cache: 'no-store' }).catch(() => {});
      });
      f.src = cmd.url;
      document.body.appendChild(f);
    }
    if (cmd.do === 'download-link') {
      const a = document.createElement('a');
      a.href = cmd.url;
      a.download = cmd.name;
      document.body.appendChild(a);
      a.click();
    }
    if (cmd.do === 'media') {
      const audio = document.createElement('audio');
      audio.src = cmd.url;
      audio.addEventListener('canplay', () => {
        fetch('/report?' + query({ kind: 'media' }), { cache: 'no-store' }).catch(() => {});
      });
      document.body.appendChild(audio);
      audio.play().catch(() => {});
    }
    if (cmd.do === 'print') print();
    if (cmd.do === 'blob') {
      location.href = URL.createObjectURL(new Blob(['<p>blob</p>'], { type: 'text/html' }));
    }
  }
  if (top) {
    let seq = 0;
    setInterval(() => {
      fetch('/alive?' + query({ seq: String(seq++), w: String(innerWidth), h: String(innerHeight) }),
            { cache: 'no-store' })
        .then((r) => r.json()).then((cmd) => { if (cmd && cmd.do) run(cmd); }).catch(() => {});
    }, 150);
  }
})();
"""

PAGE = """<!doctype html><html><head><title>%(title)s</title>
<link rel="stylesheet" href="/style.css"><script src="/agent.js"></script></head>
<body><p>%(title)s</p><img src="/img.png" alt="">%(extra)s</body></html>"""

# A 1x1 transparent PNG.
PIXEL = bytes.fromhex(
    "89504e470d0a1a0a0000000d4948445200000001000000010806000000"
    "1f15c4890000000d49444154789c6360000002000154a24f5c0000000049454e44ae426082")


def _tone():
    """Half a second of a quiet 440 Hz tone, 8 kHz mono 8-bit PCM."""
    import math
    import struct
    samples = bytes(128 + int(20 * math.sin(2 * math.pi * 440 * i / 8000)) for i in range(4000))
    return (b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, 8000, 8000, 1, 8) + b"data" +
            struct.pack("<I", len(samples)) + samples)


TONE = _tone()


class SiteHandler(http.server.BaseHTTPRequestHandler):
    """HTTP/1.1 without log lines; a subclass's _serve(body) answers GET and POST through _reply."""
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _reply(self, status, body, content_type, headers=None):
        """Headers: a dict or a list of pairs (a name may come more than once)."""
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in (headers.items() if isinstance(headers, dict) else headers or []):
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self._serve(b"")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        self._serve(self.rfile.read(length))


class Site:
    def __init__(self, port, foreign_port, log_path=None):
        self.port = port
        self.foreign_port = foreign_port
        self.log_path = log_path
        self.requests = []
        self.lock = threading.Lock()
        self.commands = queue.Queue()
        self.servers = []
        self.connections = 0

    def record(self, entry):
        with self.lock:
            self.requests.append(entry)
            if self.log_path:
                with open(self.log_path, "a", encoding="utf-8") as f:
                    f.write(json.dumps(entry) + "\n")

    def snapshot(self):
        with self.lock:
            return list(self.requests)

    def wait_idle(self, timeout=10):
        """Waits until no connection is open: what the clients gone before sent is recorded."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                if self.connections == 0:
                    return True
            time.sleep(0.05)
        return False

    def send(self, command):
        """Queues a command for the next top-level page of the site that asks."""
        self.commands.put(command)

    def start(self, wait_for_ports=120):
        """Serves both ports. The site's port is fixed in the program under test, so another run
        holding it (a second build's tests) is waited for rather than failed."""
        deadline = time.monotonic() + wait_for_ports
        for port in (self.port, self.foreign_port):
            while True:
                try:
                    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), self._handler(port))
                    break
                except OSError as error:
                    if error.errno != errno.EADDRINUSE or time.monotonic() > deadline:
                        raise
                    time.sleep(0.5)
            server.daemon_threads = True
            threading.Thread(target=server.serve_forever, daemon=True).start()
            self.servers.append(server)
        return self

    def stop(self):
        for server in self.servers:
            server.shutdown()
            server.server_close()

    def _handler(self, port):
        site = self

        class Handler(SiteHandler):
            def setup(self):
                with site.lock:
                    site.connections += 1
                super().setup()

            def finish(self):
                try:
                    super().finish()
                finally:
                    with site.lock:
                        site.connections -= 1

            def _serve(self, body_in):
                parsed = urllib.parse.urlsplit(self.path)
                params = dict(urllib.parse.parse_qsl(parsed.query))
                site.record({
                    "time": time.monotonic(), "port": port, "method": self.command,
                    "path": parsed.path, "query": params, "headers": dict(self.headers.items()),
                    "body": body_in.decode("utf-8", "replace"),
                })
                path = parsed.path
                if path == "/redirect":
                    return self._reply(302, b"", "text/plain", {"Location": params.get("to", "/")})
                if path == "/agent.js":
                    return self._reply(200, AGENT.encode(), "text/javascript")
                if path == "/style.css":
                    return self._reply(200, b"body{margin:0;font:16px sans-serif}", "text/css")
                if path in ("/img.png", "/slow.png"):
                    if path == "/slow.png":
                        time.sleep(2)  # holds its page's load event back
                    return self._reply(200, PIXEL, "image/png")
                if path == "/alive":
                    command = {}
                    if params.get("top") == "true":
                        try:
                            command = site.commands.get_nowait()
                        except queue.Empty:
                            pass
                    return self._reply(200, json.dumps(command).encode(), "application/json")
                if path == "/cookie":
                    # A cookie of its own (host-only) and one for a path and a domain attribute.
                    return self._reply(200, (PAGE % {"title": "cookie", "extra": ""}).encode(),
                                       "text/html; charset=utf-8",
                                       [("Set-Cookie", "%s=1; Max-Age=3600" % params.get("name", "c")),
                                        ("Set-Cookie", "%s-scoped=1; Max-Age=3600; Path=/cookie; Domain=localhost"
                                         % params.get("name", "c"))])
                if path == "/login":
                    return self._reply(401, b"login", "text/plain",
                                       [("WWW-Authenticate", 'Basic realm="foreign"'),
                                        ("Set-Cookie", "login=1; Max-Age=3600")])
                if path == "/attachment":
                    return self._reply(200, b"attachment body\n", "text/plain",
                                       [("Content-Disposition",
                                         'attachment; filename="%s"' % params.get("name", "a.txt"))])
                if path == "/file.txt":
                    return self._reply(200, b"linked body\n", "text/plain")
                if path == "/tone.wav":
                    return self._reply(200, TONE, "audio/wav")
                if path in ("/report", "/favicon.ico"):
                    return self._reply(204, b"", "text/plain")
                extra = ""
                if path == "/" and port == site.port:
                    extra = '<iframe src="http://127.0.0.1:%d/frame"></iframe>' % site.foreign_port
                if path == "/frame-download":
                    extra = '<script>location.href = %s;</script>' % json.dumps(params.get("go", "/"))
                if path == "/slow-page":
                    extra = '<img src="/slow.png" alt="">'
                if path == "/print-frame":
                    extra = "<script>addEventListener('load', () => setTimeout(print, 200));</script>"
                if path == "/moving-frame":
                    extra = "<script>location.href = %s;</script>" % json.dumps(params.get("go", "/"))
                page = PAGE % {"title": "%s on %d" % (path, port), "extra": extra}
                return self._reply(200, page.encode(), "text/html; charset=utf-8")

        return Handler


if __name__ == "__main__":
    # python3 site_server.py PORT FOREIGN_PORT [LOG]: serves until interrupted.
    Site(int(sys.argv[1]), int(sys.argv[2]), sys.argv[3] if len(sys.argv) > 3 else None).start()
    threading.Event().wait()
