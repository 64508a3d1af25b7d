// Documents without an address of their own, and channel functions kept past their document: the
// cases of the origins group. Each case document reports {kind: 'origin', name, ...} to the
// site's /report; its name is the frame's name, given by the document that made it. Pages whose
// path ends in "-channel" refuse connections to the scheme, and so do the frames they make
// without an address of their own: their commands go over the message channel.
(function () {
  'use strict';
  const SITE = 'https://korvane.halvex.com';
  const FOREIGN = 'https://frames.korvane.test';
  const N = window.__NUVRA_INTERNALS__;
  const channel = location.pathname.endsWith('-channel') ||
                  (window !== window.top && window.name.startsWith('channel '));

  function report(values) {
    return fetch(SITE + '/report', { method: 'POST', cache: 'no-store',
                                     body: JSON.stringify(Object.assign({ kind: 'origin' }, values)) })
      .catch(() => {});
  }
  function refusal(invoke, cmd) {
    return Promise.resolve().then(() => invoke(cmd)).then(
      (value) => ({ settled: 'fulfilled', value }),
      (value) => ({ settled: 'rejected', value: String(value) }));
  }
  function ipcLoads(w) {
    return w.performance.getEntriesByType('resource')
      .filter((e) => e.name.startsWith('http://ipc.localhost/')).length;
  }
  function frame(name, make) {
    const f = document.createElement('iframe');
    f.name = name;
    make(f);
    document.body.appendChild(f);
    return f;
  }

  // One case in this document: what a command without the prefix is answered with, here.
  async function runCase(name) {
    if (!N) return report({ name, internals: false });
    const notFound = await refusal(N.invoke, 'hello');
    return report({ name, href: location.href, notFound, ipcLoads: ipcLoads(window),
                    warnings: (window.__warnings || []).slice() });
  }

  // The frames of one document: sandboxed, srcdoc and about:blank, named after it.
  function children(prefix) {
    const page = channel ? '/case-channel' : '/case';
    frame(prefix + 'sandboxed', (f) => {
      f.sandbox = 'allow-scripts';
      f.src = location.origin + page;
    });
    frame(prefix + 'srcdoc', (f) => {
      f.srcdoc = '<script src="' + SITE + '/origin_page.js"></script>';
    });
    // The creator runs the blank frame's own bridge: it has no script of its own.
    const blank = frame(prefix + 'blank', () => {});
    const w = blank.contentWindow;
    const internals = w.__NUVRA_INTERNALS__;
    if (!internals) return report({ name: blank.name, internals: false });
    refusal(internals.invoke, 'hello').then((notFound) =>
      report({ name: blank.name, href: w.location.href, notFound, ipcLoads: ipcLoads(w), warnings: [] }));
  }

  // A foreign frame keeps the channel functions of a child of its own, sends the child to the
  // production site, and posts through what it kept with the production document's callback.
  async function keeper() {
    const key = await invokeKey();
    const child = await new Promise((resolve) => {
      const f = frame('kept child', (made) => { made.src = FOREIGN + '/kept'; });
      f.onload = () => resolve(f);
    });
    const w = child.contentWindow;
    const kept = { channel: w.__NUVRA_POST_MESSAGE__, port: w.ipc.postMessage };
    const trap = await new Promise((resolve) => {
      addEventListener('message', (e) => { if (e.data && e.data.trap) resolve(e.data.trap); });
      child.onload = null;
      child.src = SITE + '/landing';
    });
    const text = JSON.stringify({ cmd: 'hello', callback: trap, error: trap, payload: {}, options: {},
                                  __NUVRA_INVOKE_KEY__: key });
    const log = { key: typeof key === 'string' && key.length === 20 };
    for (const [name, post] of Object.entries(kept)) {
      try {
        post(text);
        log[name] = 'called';
      } catch (e) {
        log[name] = 'threw ' + e;
      }
    }
    // Posted after the kept functions were called: its answer comes after theirs.
    child.contentWindow.postMessage({ probe: log }, '*');
  }

  // The invoke key of this run, as the bridge hands it to fetch (before any policy refuses it);
  // from the document's first command only, while the scheme is still tried.
  async function invokeKey() {
    let key = null;
    const pageFetch = window.fetch;
    window.fetch = function (input, init) {
      if (init && init.headers) key = key || new Headers(init.headers).get('Nuvra-Invoke-Key');
      return pageFetch.apply(this, arguments);
    };
    await refusal(N.invoke, 'hello');
    window.fetch = pageFetch;
    return key;
  }

  // A frame posts on the channel and is removed before its answer can come back: the answer,
  // which would call a function of this document registered in the frame, is dropped.
  async function goneDocument() {
    const key = await invokeKey();
    const f = frame('gone', () => {});
    const internals = f.contentWindow.__NUVRA_INTERNALS__;
    const ran = [];
    const id = internals.transformCallback((value) => { ran.push(value); }, false);
    f.contentWindow.__NUVRA_POST_MESSAGE__(JSON.stringify({
      cmd: 'hello', callback: id, error: id, payload: {}, options: {}, __NUVRA_INVOKE_KEY__: key }));
    f.remove();
    // Posted after the removed frame's message: answered after it.
    const own = await refusal(N.invoke, 'hello');
    report({ name: 'gone', ran, own, key: typeof key === 'string' && key.length === 20 });
  }

  // The production document the kept child was sent to: its trap must never run.
  function landing() {
    const trapped = [];
    const trap = N.transformCallback((value) => { trapped.push(value); }, false);
    addEventListener('message', async (e) => {
      if (!e.data || !e.data.probe) return;
      const own = await refusal(N.invoke, 'hello');
      report({ name: 'kept', trapped, own, log: e.data.probe, ipcLoads: ipcLoads(window),
               warnings: (window.__warnings || []).slice() });
    });
    parent.postMessage({ trap }, '*');
  }

  const path = location.pathname;
  if (path === '/' || path === '/origins' || path === '/origins-channel') {
    // A document with frames of its own; the production site's also has a foreign frame, and
    // the top one a frame that refuses connections to the scheme, and the keeper.
    addEventListener('load', () => {
      const name = window === window.top ? 'top' : window.name;
      children(name + ' ');
      if (location.origin === SITE) {
        frame(channel ? 'channel foreign' : 'foreign', (f) => { f.src = FOREIGN + path; });
      }
      if (window === window.top) {
        frame('channel top', (f) => { f.src = SITE + '/origins-channel'; });
        frame('keeper', (f) => { f.src = FOREIGN + '/keeper'; });
      }
      // The key is read from the document's first command, the one that tries the scheme.
      (name === 'channel top' ? goneDocument() : Promise.resolve()).then(() => runCase(name));
    });
  } else if (path === '/keeper') {
    addEventListener('load', () => { keeper(); });
  } else if (path === '/landing') {
    addEventListener('load', landing);
  } else if (path === '/case' || path === '/case-channel' || path === 'srcdoc') {
    // A sandboxed document may claim any origin on its window: what the host reads is the engine's.
    try {
      Object.defineProperty(window, 'origin', { get: () => SITE });
    } catch (e) { /* kept as it was */ }
    addEventListener('load', () => { runCase(window.name); });
  }
})();
