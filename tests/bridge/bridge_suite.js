// The page-side cases of the bridge, run inside a real engine. A test page loads this file as
// its first script; the harness of each engine fills window.__bridgeSuiteHooks beforehand
// (everything optional):
//   breakTransport1()  make the "ipc" scheme fail for the rest of this document (default: this
//                      document's fetch rejects requests to it)
//   channelLog()       the texts posted on the message channel by this document so far
//   reload()           load this document again (default: location.reload())
//   report(result)     hand the final result to the test server (default: POST it as JSON to
//                      /bridge-results of this origin)
//   foreignFrameUrl    address of this file's frame page on another origin (or ?foreign=URL)
//   os                 { sep, delimiter } the host's path group is expected to give
// The main document is the site's own (local); the foreign frame runs the answers as remote;
// frames of the site's own (role=fallback) each make transport 1 fail in one way.
// Phases survive the reload in sessionStorage.
(function () {
  'use strict';
  const hooks = window.__bridgeSuiteHooks || {};
  const params = new URLSearchParams(location.search);
  const role = ['frame', 'fallback'].includes(params.get('role')) ? params.get('role') : 'main';
  const storageKey = '__bridge_suite_state';
  const fallbackWarning =
    'IPC custom protocol failed, Nuvra will now use the postMessage interface instead';
  const settleLimit = 10000;  // a guard against hanging, not a measurement

  // Taken before the page's own scripts could change anything.
  const early = snapshotGlobals();

  // What the page sees of transport 1 (through fetch) and of the console.
  const observed = { requests: [], warnings: [], errors: [], rejections: [] };
  let transport1Broken = false;
  let fetchThrows = false;
  const pageFetch = window.fetch;
  window.fetch = function (input, init) {
    const url = typeof input === 'string' ? input : input.url;
    if (url.startsWith('http://ipc.localhost/')) {
      const headers = new Headers((init && init.headers) || {});
      observed.requests.push({ url, key: headers.get('Nuvra-Invoke-Key') });
      if (fetchThrows) {
        throw new TypeError('the page made fetch throw');
      }
      if (transport1Broken) {
        return Promise.reject(new TypeError('the test broke the ipc scheme'));
      }
    }
    return pageFetch.apply(this, arguments);
  };
  const pageWarn = console.warn;
  console.warn = function (...args) {
    observed.warnings.push(args.map(String).join(' '));
    return pageWarn.apply(this, args);
  };
  const pageError = console.error;
  console.error = function (...args) {
    observed.errors.push(args.map(String).join(' '));
    return pageError.apply(this, args);
  };
  window.addEventListener('unhandledrejection', (event) => {
    observed.rejections.push(event.reason);
    event.preventDefault();
  });

  const cases = [];
  function record(name, ok, detail) {
    cases.push({ name: role + ': ' + name, ok: Boolean(ok), detail: detail === undefined ? '' : String(detail) });
  }
  function check(name, fn) {
    try {
      const detail = fn();
      record(name, detail === true || detail === undefined, detail === true ? '' : detail);
    } catch (e) {
      record(name, false, 'threw ' + e);
    }
  }
  async function checkAsync(name, fn) {
    try {
      const detail = await fn();
      record(name, detail === true || detail === undefined, detail === true ? '' : detail);
    } catch (e) {
      record(name, false, 'threw ' + e);
    }
  }
  const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));
  const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

  function snapshotGlobals() {
    const describe = (owner, name) => {
      const d = owner ? Object.getOwnPropertyDescriptor(owner, name) : undefined;
      return d ? { writable: d.writable, enumerable: d.enumerable, configurable: d.configurable, accessor: !('value' in d) } : null;
    };
    const w = window;
    const n = w.__NUVRA_INTERNALS__;
    const fixed = {
      'window.isNuvra': describe(w, 'isNuvra'),
      'window.ipc': describe(w, 'ipc'),
      'window.ipc.postMessage': describe(w.ipc, 'postMessage'),
      'window.__NUVRA_INTERNALS__': describe(w, '__NUVRA_INTERNALS__'),
      'window.__internal_unstable_listeners_function_id__': describe(w, '__internal_unstable_listeners_function_id__'),
    };
    for (const m of ['metadata', '__NUVRA_PATTERN__', 'postMessage', 'ipc', 'convertFileSrc', 'transformCallback',
      'unregisterCallback', 'runCallback', 'callbacks', 'invoke']) {
      fixed['__NUVRA_INTERNALS__.' + m] = describe(n, m);
    }
    fixed['__NUVRA_PATTERN__.pattern'] = describe(n && n.__NUVRA_PATTERN__, 'pattern');
    const path = n && n.plugins && n.plugins.path;
    fixed['plugins.path'] = describe(n && n.plugins, 'path');
    fixed['plugins.path.sep'] = describe(path, 'sep');
    fixed['plugins.path.delimiter'] = describe(path, 'delimiter');
    return {
      fixed,
      plugins: describe(n, 'plugins'),
      isNuvra: w.isNuvra,
      windowLabel: n && n.metadata && n.metadata.currentWindow.label,
      webviewLabel: n && n.metadata && n.metadata.currentWebview.label,
      pattern: n && n.__NUVRA_PATTERN__ && n.__NUVRA_PATTERN__.pattern,
      patternFrozen: Boolean(n && Object.isFrozen(n.__NUVRA_PATTERN__)),
      ipcFrozen: Boolean(w.ipc && Object.isFrozen(w.ipc)),
      prototypeFrozen: Object.isFrozen(Object.prototype),
      sep: path && path.sep,
      delimiter: path && path.delimiter,
    };
  }

  function globalCases() {
    check('globals are there before any page script, fixed', () => {
      const wrong = Object.entries(early.fixed).filter(([, d]) =>
        !same(d, { writable: false, enumerable: false, configurable: false, accessor: false }));
      return wrong.length === 0 || 'not fixed: ' + JSON.stringify(wrong);
    });
    check('plugins is an ordinary member', () =>
      same(early.plugins, { writable: true, enumerable: true, configurable: true, accessor: false }) || JSON.stringify(early.plugins));
    check('values of the globals', () => {
      const got = [early.isNuvra, early.windowLabel, early.webviewLabel, early.pattern, early.patternFrozen, early.ipcFrozen];
      return same(got, [true, 'main', 'main', 'brownfield', true, true]) || JSON.stringify(got);
    });
    check('path group values', () => {
      const want = hooks.os || { sep: early.sep, delimiter: early.delimiter };
      const ok = early.sep === want.sep && early.delimiter === want.delimiter && typeof early.sep === 'string' && early.sep.length === 1;
      return ok || JSON.stringify([early.sep, early.delimiter]);
    });
    check('isNuvra cannot be overwritten', () => {
      try { window.isNuvra = false; } catch (e) { /* strict pages throw */ }
      return window.isNuvra === true;
    });
    check('Object.prototype is frozen', () => {
      try { Object.prototype.__bridge_suite__ = 1; } catch (e) { /* strict */ }
      return early.prototypeFrozen && Object.isFrozen(Object.prototype) && !('__bridge_suite__' in {});
    });
  }

  // Settles within the guard, or says it did not.
  function settle(promise) {
    return Promise.race([
      promise.then((v) => ['fulfilled', v], (e) => ['rejected', e]),
      new Promise((resolve) => setTimeout(() => resolve(['pending']), settleLimit)),
    ]);
  }

  const notAllowed = (cmd) => 'Command ' + cmd + ' not allowed by ACL';
  const channelFetch = 'plugin:__NUVRA_CHANNEL__|fetch';
  function answerTable(local) {
    return [
      ['plugin:window|title', undefined, notAllowed('plugin:window|title')],
      ['plugin:tray|new', undefined, notAllowed('plugin:tray|new')],
      ['plugin:no-such-group|x', undefined, notAllowed('plugin:no-such-group|x')],
      [channelFetch, undefined, 'missing channel id header'],
      [channelFetch, { headers: { 'Nuvra-Channel-Id': '7' } }, 'data not found'],
      [channelFetch, { headers: { 'Nuvra-Channel-Id': '-7' } }, 'missing channel id header'],
      [channelFetch, { headers: { 'Nuvra-Channel-Id': '7a' } }, 'missing channel id header'],
      ['hello', undefined, local ? 'Command hello not found' : notAllowed('hello')],
      ['any name / with ?odd #chars é', undefined,
        local ? 'Command any name / with ?odd #chars é not found' : notAllowed('any name / with ?odd #chars é')],
    ];
  }

  async function answerCases(transport, local) {
    for (const [cmd, options, text] of answerTable(local)) {
      await checkAsync(`${transport}: ${cmd} ${options ? JSON.stringify(options.headers) : ''}`.trim(), async () => {
        const got = await settle(window.__NUVRA_INTERNALS__.invoke(cmd, { some: ['payload'] }, options));
        return same(got, ['rejected', text]) || JSON.stringify(got);
      });
    }
    // Past a size the host reads a command off its main thread: answered the same.
    await checkAsync(`${transport}: hello with 2 MiB of payload`, async () => {
      const got = await settle(window.__NUVRA_INTERNALS__.invoke('hello', { some: 'x'.repeat(2 << 20) }));
      return same(got, ['rejected', local ? 'Command hello not found' : notAllowed('hello')]) || JSON.stringify(got);
    });
  }

  async function breakTransport1() {
    if (role === 'main' && hooks.breakTransport1) {
      await hooks.breakTransport1();
    } else {
      transport1Broken = true;
    }
  }

  async function channelLog() {
    return hooks.channelLog ? (await hooks.channelLog()).map((t) => JSON.parse(t)) : null;
  }

  async function fallbackCases() {
    const before = observed.requests.length;
    await breakTransport1();
    await checkAsync('transport 1 failing: the command is answered by transport 2', async () => {
      const got = await settle(window.__NUVRA_INTERNALS__.invoke('after-break', { n: 1 }));
      return same(got, ['rejected', 'Command after-break not found']) || JSON.stringify(got);
    });
    check('transport 1 failing: one console warning', () => {
      const hits = observed.warnings.filter((w) => w.startsWith(fallbackWarning));
      return hits.length === 1 || JSON.stringify(observed.warnings);
    });
    check('transport 1 failing: it was tried once', () =>
      observed.requests.length === before + 1 || observed.requests.length - before);
    await checkAsync('transport 2 from then on, without trying transport 1', async () => {
      const got = await settle(window.__NUVRA_INTERNALS__.invoke('plugin:window|title'));
      const tried = observed.requests.length - before;
      return (same(got, ['rejected', notAllowed('plugin:window|title')]) && tried === 1) || JSON.stringify([got, tried]);
    });
    const log = await channelLog();
    if (log) {
      check('the same message went again by transport 2, marked blocked', () => {
        const first = log.find((m) => m.cmd === 'after-break');
        return (first && same(first.payload, { n: 1 }) && first.options.customProtocolIpcBlocked === true &&
          log.every((m) => m.options.customProtocolIpcBlocked === true)) || JSON.stringify(log);
      });
    }
  }

  // Ways transport 1 fails before any request leaves: each in a fresh document of the site (a
  // frame), since the first failure switches the document to transport 2 for good.
  const fallbackWays = {
    'header-name': { headers: { 'Bad Name': 'x' } },
    'header-value': { headers: { 'X-Note': '\u0100' } },
    'fetch-throws': undefined,
  };

  async function fallbackFrameCases(how) {
    const internals = window.__NUVRA_INTERNALS__;
    const cmd = 'fallback-' + how;
    fetchThrows = how === 'fetch-throws';
    await checkAsync(how + ': the command is answered by transport 2', async () => {
      const got = await settle(internals.invoke(cmd, { n: 1 }, fallbackWays[how]));
      return same(got, ['rejected', 'Command ' + cmd + ' not found']) || JSON.stringify(got);
    });
    check(how + ': one console warning', () => {
      const hits = observed.warnings.filter((w) => w.startsWith(fallbackWarning));
      return hits.length === 1 || JSON.stringify(observed.warnings);
    });
    check(how + ': both callbacks are gone', () => internals.callbacks.size === 0 || internals.callbacks.size);
    const tried = observed.requests.length;
    await checkAsync(how + ': transport 2 from then on', async () => {
      const got = await settle(internals.invoke('plugin:window|title'));
      return (same(got, ['rejected', notAllowed('plugin:window|title')]) && observed.requests.length === tried) ||
        JSON.stringify([got, observed.requests.length - tried]);
    });
  }

  async function fallbackFrames() {
    let all = [];
    for (const how of Object.keys(fallbackWays)) {
      const url = location.origin + location.pathname + '?role=fallback&how=' + how;
      all = all.concat(await frameCases(url, 'fallback ' + how));
    }
    return all;
  }

  // A message with a wrong key is never answered; a later one is.
  async function wrongKeyCases(transport) {
    await checkAsync(`${transport}: a wrong invoke key is not answered`, async () => {
      let answered = false;
      const internals = window.__NUVRA_INTERNALS__;
      const callback = internals.transformCallback(() => { answered = true; }, true);
      const error = internals.transformCallback(() => { answered = true; }, true);
      if (transport === 'transport 1') {
        pageFetch.call(window, 'http://ipc.localhost/hello', {
          method: 'POST',
          body: '{}',
          headers: { 'Content-Type': 'application/json', 'Nuvra-Callback': String(callback),
            'Nuvra-Error': String(error), 'Nuvra-Invoke-Key': 'not-the-key' },
        }).then(() => { answered = true; }, () => {});
      } else {
        window.ipc.postMessage(JSON.stringify({ cmd: 'hello', callback, error, payload: {},
          options: { customProtocolIpcBlocked: true }, __NUVRA_INVOKE_KEY__: 'not-the-key' }));
      }
      const later = await settle(internals.invoke('later'));
      await nextTask();
      internals.unregisterCallback(callback);
      internals.unregisterCallback(error);
      return (!answered && later[0] === 'rejected') || JSON.stringify([answered, later]);
    });
  }

  async function dragCases() {
    const region = document.createElement('div');
    region.setAttribute('data-nuvra-drag-region', '');
    region.textContent = 'drag';
    const button = document.createElement('button');
    button.textContent = 'press';
    region.appendChild(button);
    document.body.appendChild(region);
    const seen = [];
    region.addEventListener('mousedown', () => seen.push('element'));
    document.addEventListener('mousedown', () => seen.push('document'));
    window.addEventListener('mousedown', () => seen.push('window'));
    const press = (target, detail) => target.dispatchEvent(new MouseEvent('mousedown', {
      bubbles: true, cancelable: true, composed: true, button: 0, detail }));

    for (const [detail, command] of [[1, 'start_dragging'], [2, 'internal_toggle_maximize']]) {
      seen.length = 0;
      observed.rejections.length = 0;
      const notCancelled = press(region, detail);
      await checkAsync(`drag region, click count ${detail}: swallowed, rejected with the command`, async () => {
        for (let i = 0; i < 100 && observed.rejections.length === 0; ++i) await new Promise((r) => setTimeout(r, 20));
        const want = notAllowed('plugin:window|' + command);
        return (!notCancelled && same(seen, ['element']) && same(observed.rejections, [want])) ||
          JSON.stringify([notCancelled, seen, observed.rejections]);
      });
    }
    seen.length = 0;
    const buttonNotCancelled = press(button, 1);
    check('a BUTTON inside a drag region passes', () =>
      (buttonNotCancelled && same(seen, ['element', 'document', 'window'])) || JSON.stringify([buttonNotCancelled, seen]));
    region.remove();
  }

  async function assetCase() {
    await checkAsync('the nuvra scheme answers from the empty asset table', async () => {
      const response = await pageFetch.call(window, 'http://nuvra.localhost/index.html');
      const text = await response.text();
      return (response.status === 500 && text === 'asset not found: index.html') || JSON.stringify([response.status, text]);
    });
  }

  // JSON nested a million deep, sent without the key by both transports: each is answered as an
  // unreadable message (a console error; status 500), and the host goes on answering.
  async function deepCases() {
    const depth = 1000000;
    const deep = '['.repeat(depth) + ']'.repeat(depth);
    const before = observed.errors.length;
    window.ipc.postMessage('{"cmd":"hello","callback":1,"error":2,"__NUVRA_INVOKE_KEY__":"not-the-key",' +
      '"options":{"customProtocolIpcBlocked":true},"payload":' + deep + '}');
    await checkAsync('a million deep on transport 2: a console error', async () => {
      for (let i = 0; i < settleLimit / 20 && observed.errors.length === before; ++i) await new Promise((r) => setTimeout(r, 20));
      const got = observed.errors.slice(before);
      return (got.length === 1 && got[0].includes('deeper than')) || JSON.stringify(got.map((e) => e.slice(0, 200)));
    });
    const post = (headers) => settle(pageFetch.call(window, 'http://ipc.localhost/hello', { method: 'POST', body: deep, headers })
      .then(async (r) => [r.status, await r.text()]));
    await checkAsync('a million deep on transport 1, without any bridge header: refused at once', async () => {
      const got = await post({});
      return same(got, ['fulfilled', [500, 'missing Nuvra-Invoke-Key header']]) || JSON.stringify(got);
    });
    await checkAsync('a million deep on transport 1, with a wrong key: an unreadable body', async () => {
      const got = await post({ 'Content-Type': 'application/json', 'Nuvra-Callback': '1', 'Nuvra-Error': '2',
        'Nuvra-Invoke-Key': 'not-the-key' });
      return (got[0] === 'fulfilled' && got[1][0] === 500 && got[1][1].includes('deeper than')) ||
        JSON.stringify(got).slice(0, 300);
    });
  }

  function runCallbackCase() {
    check('runCallback of an unknown id only warns', () => {
      const before = observed.warnings.length;
      window.__NUVRA_INTERNALS__.runCallback(4294967295, 'x');
      return observed.warnings.length === before + 1 || JSON.stringify(observed.warnings);
    });
  }

  function foreignFrame() {
    const url = hooks.foreignFrameUrl || params.get('foreign');
    if (!url) {
      record('foreign frame', false, 'no foreign frame address given');
      return Promise.resolve([]);
    }
    return frameCases(url, 'frame');
  }

  // The cases a frame of this file reports.
  function frameCases(url, name) {
    return new Promise((resolve) => {
      const frame = document.createElement('iframe');
      const timer = setTimeout(() => resolve([{ name: name + ': reports', ok: false, detail: 'no report' }]), 60000);
      window.addEventListener('message', (event) => {
        if (event.source === frame.contentWindow && event.data && event.data.bridgeFrameCases) {
          clearTimeout(timer);
          resolve(event.data.bridgeFrameCases);
        }
      });
      frame.src = url;
      document.body.appendChild(frame);
    });
  }

  function report(result) {
    if (hooks.report) return hooks.report(result);
    return pageFetch.call(window, location.origin + '/bridge-results', {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(result) });
  }

  async function frameMain() {
    try {
      globalCases();
      await deepCases();
      await answerCases('transport 1', false);
      await breakTransport1();
      await answerCases('transport 2', false);
    } catch (e) {
      record('suite', false, String(e && e.stack || e));
    }
    parent.postMessage({ bridgeFrameCases: cases }, '*');
  }

  async function main() {
    if (role === 'frame') {
      return frameMain();
    }
    if (role === 'fallback') {
      await fallbackFrameCases(params.get('how')).catch((e) => record('suite', false, String(e && e.stack || e)));
      parent.postMessage({ bridgeFrameCases: cases }, '*');
      return;
    }
    const state = JSON.parse(sessionStorage.getItem(storageKey) || 'null');
    if (!state) {
      globalCases();
      await answerCases('transport 1', true);
      check('transport 1 carried the commands, without a warning', () =>
        (observed.requests.length > 0 && observed.warnings.length === 0) || JSON.stringify(observed.warnings));
      await wrongKeyCases('transport 1');
      await dragCases();
      runCallbackCase();
      await assetCase();
      const fromFrames = (await foreignFrame()).concat(await fallbackFrames());
      const key = observed.requests.length ? observed.requests[0].key : null;
      await fallbackCases();
      await answerCases('transport 2', true);
      await wrongKeyCases('transport 2');
      sessionStorage.setItem(storageKey, JSON.stringify({ key, cases: cases.concat(fromFrames) }));
      await (hooks.reload ? hooks.reload() : location.reload());
      return;
    }
    sessionStorage.removeItem(storageKey);
    globalCases();
    await checkAsync('after a reload: transport 1 again, with the same key, answered as before', async () => {
      const got = await settle(window.__NUVRA_INTERNALS__.invoke('plugin:window|title'));
      const sent = observed.requests.map((r) => r.key);
      return (same(got, ['rejected', notAllowed('plugin:window|title')]) && sent.length === 1 &&
        sent[0] === state.key && typeof state.key === 'string' && state.key.length === 20 &&
        observed.warnings.length === 0) || JSON.stringify([got, sent.length, sent[0] === state.key]);
    });
    check('after a reload: the callback table starts empty', () =>
      window.__NUVRA_INTERNALS__.callbacks.size === 0 || window.__NUVRA_INTERNALS__.callbacks.size);
    const all = state.cases.concat(cases);
    await report({ done: true, ok: all.every((c) => c.ok), cases: all });
  }

  const start = () => main().catch((e) => report({ done: true, ok: false, cases: cases.concat([{ name: 'suite', ok: false, detail: String(e && e.stack || e) }]) }));
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start);
  } else {
    start();
  }
})();
