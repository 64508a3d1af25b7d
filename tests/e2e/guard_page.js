// Plain-http loads of every kind of context the engine runs: the page, a frame of another
// origin, their dedicated and shared workers, a service worker, and redirects that need a CORS
// preflight. Each context tries the same addresses and reports what it saw; the driver checks
// that none of them reached a server. One file for every context: it finds out where it runs.
(function () {
  'use strict';
  const SITE = 'https://korvane.halvex.com';
  const PLAIN = 'http://plain.korvane.test:8080';
  // Where a plain-http load would land: the plain origin, loopback ports 8080 and 80.
  const PLAIN_TARGETS = [PLAIN + '/from', 'http://127.0.0.1:8080/from', 'http://127.0.0.1/from',
                         'http://localhost/from'];
  // Served addresses: answered inside the program or refused, never sent out.
  const SERVED = ['http://ipc.localhost/hello', 'http://ipc.localhost:8080/hello',
                  'http://ipc.example/hello', 'http://nuvra.localhost:80/index.html'];
  // No invoke key: a served request is answered at once ("missing Nuvra-Invoke-Key header").
  const BRIDGE_HEADERS = { 'Content-Type': 'application/json', 'Nuvra-Callback': '1', 'Nuvra-Error': '2' };

  async function attempt(url, init) {
    try {
      const response = await fetch(url, init);
      return 'status ' + response.status + ' ' + (await response.text()).slice(0, 60);
    } catch (e) {
      return 'failed ' + e;
    }
  }
  function redirect(origin, to) { return origin + '/redirect?to=' + encodeURIComponent(to); }

  // Every case of one context, in order; `who` names the context in the addresses it asks for.
  async function tryAll(who, origin) {
    const out = {};
    for (const url of SERVED) {
      out['POST ' + url] = await attempt(url, { method: 'POST', body: '{}', headers: BRIDGE_HEADERS });
      out['simple POST ' + url] = await attempt(url, { method: 'POST', body: 'x' });
    }
    for (const base of PLAIN_TARGETS) {
      out['GET ' + base] = await attempt(base + '-' + who);
      out['POST ' + base] = await attempt(base + '-' + who, { method: 'POST', body: 'x' });
    }
    // WebSocket handshakes are plain-http requests too.
    if (typeof WebSocket !== 'undefined') {
      for (const url of ['ws://plain.korvane.test:8080/socket-' + who, 'ws://127.0.0.1:8080/socket-' + who,
                         'ws://127.0.0.1/socket-' + who, 'ws://ipc.localhost/socket-' + who]) {
        out['socket ' + url] = await new Promise((resolve) => {
          const socket = new WebSocket(url);
          socket.onopen = () => { socket.close(); resolve('open'); };
          socket.onerror = () => resolve('failed');
        });
      }
    }
    // Redirects of the context's own origin, that need a preflight at their new origin.
    for (const to of [PLAIN + '/redirected-' + who, 'http://127.0.0.1:8080/redirected-' + who,
                      'http://ipc.localhost/hello']) {
      out['preflighted redirect to ' + to] =
          await attempt(redirect(origin, to), { method: 'POST', body: '{}', headers: BRIDGE_HEADERS });
      out['redirect to ' + to] = await attempt(redirect(origin, to));
    }
    return out;
  }

  const isWindow = typeof window !== 'undefined';
  if (!isWindow) {
    const origin = self.location.origin;
    const kind = self.location.search.slice(1) || 'dedicated';
    const role = origin === SITE ? 'site' : 'foreign';
    const run = () => tryAll(kind + '-' + role, origin);
    if (kind === 'shared') {
      self.onconnect = (e) => { const port = e.ports[0]; run().then((r) => port.postMessage(r)); };
    } else if (kind === 'service') {
      self.addEventListener('message', (e) => {
        e.waitUntil(run().then((r) => e.source.postMessage(r)));
      });
    } else {
      self.onmessage = () => run().then((r) => self.postMessage(r));
    }
    return;
  }

  const origin = location.origin;
  const role = origin === SITE ? 'site' : 'foreign';
  function report(values) {
    const body = JSON.stringify(Object.assign({ kind: 'guard', role, href: location.href }, values));
    return fetch(SITE + '/report', { method: 'POST', body, cache: 'no-store' }).catch(() => {});
  }
  function timed(promise, what) {
    return Promise.race([promise, new Promise((r) => setTimeout(() => r('no answer: ' + what), 20000))]);
  }
  function dedicated() {
    const worker = new Worker('/guard_page.js?dedicated');
    return new Promise((resolve) => { worker.onmessage = (e) => resolve(e.data); worker.postMessage('go'); });
  }
  function shared() {
    const worker = new SharedWorker('/guard_page.js?shared');
    return new Promise((resolve) => { worker.port.onmessage = (e) => resolve(e.data); worker.port.start(); });
  }
  async function service() {
    if (!navigator.serviceWorker) return 'no service workers';
    const registration = await navigator.serviceWorker.register('/guard_page.js?service');
    const worker = registration.installing || registration.waiting || registration.active;
    if (worker.state !== 'activated') {
      await new Promise((r) => worker.addEventListener('statechange', () => { if (worker.state === 'activated') r(); }));
    }
    return new Promise((resolve) => {
      navigator.serviceWorker.onmessage = (e) => resolve(e.data);
      worker.postMessage('go');
    });
  }

  addEventListener('load', async () => {
    const results = { page: await tryAll('page-' + role, origin) };
    results.dedicated = await timed(dedicated(), 'dedicated worker');
    results.shared = await timed(shared(), 'shared worker');
    if (role === 'site') {
      results.service = await timed(service().catch((e) => 'failed: ' + e), 'service worker');
      const frame = document.createElement('iframe');
      frame.src = 'https://frames.korvane.test/guard';
      document.body.appendChild(frame);
    }
    report({ results });
  });
})();
