// The in-window cases of the page bridge, run by every page of the https stand-in site. Each
// document reports to the site's /report as {kind, href, ...}; the driver checks the values.
(function () {
  'use strict';
  const SITE = 'https://korvane.halvex.com';
  const FOREIGN = 'https://frames.korvane.test';
  const PLAIN = 'http://plain.korvane.test:8080';
  const N = window.__NUVRA_INTERNALS__;

  function report(kind, values) {
    const body = JSON.stringify(Object.assign({ kind, href: location.href }, values));
    return fetch(SITE + '/report', { method: 'POST', body, cache: 'no-store' }).catch(() => {});
  }
  // The text a command is refused with, or what went wrong.
  function refusal(cmd, payload, options) {
    return N.invoke(cmd, payload, options).then(
      (value) => ({ settled: 'fulfilled', value }),
      (value) => ({ settled: 'rejected', value }));
  }
  function ipcLoads() {
    return performance.getEntriesByType('resource')
      .filter((e) => e.name.startsWith('http://ipc.localhost/')).length;
  }
  function warnings() { return (window.__warnings || []).slice(); }
  // Resolves when `count` frames have said they are done.
  function framesDone(count) {
    return new Promise((resolve) => {
      let seen = 0;
      addEventListener('message', (e) => { if (e.data === 'frame done' && ++seen === count) resolve(); });
    });
  }
  function frame(src) {
    const f = document.createElement('iframe');
    f.src = src;
    document.body.appendChild(f);
    return f;
  }
  // Settles true when the load went through, false when it was blocked or failed.
  function loads(make) {
    return new Promise((resolve) => make(() => resolve(true), () => resolve(false)));
  }

  async function mixedContent() {
    const fetched = await fetch(PLAIN + '/fetched', { cache: 'no-store' }).then(() => true, () => false);
    const image = await loads((ok, failed) => {
      const img = new Image();
      img.onload = ok;
      img.onerror = failed;
      img.src = PLAIN + '/image.png';
    });
    const script = await loads((ok, failed) => {
      const s = document.createElement('script');
      s.onload = ok;
      s.onerror = failed;
      s.src = 'http://127.0.0.1:8080/script.js';
      document.head.appendChild(s);
    });
    const xhr = await loads((ok, failed) => {
      const x = new XMLHttpRequest();
      x.open('GET', PLAIN + '/xhr');
      x.onload = ok;
      x.onerror = failed;
      x.send();
    });
    const style = await loads((ok, failed) => {
      const l = document.createElement('link');
      l.rel = 'stylesheet';
      l.onload = ok;
      l.onerror = failed;
      l.href = PLAIN + '/style.css';
      document.head.appendChild(l);
    });
    const socket = await loads((ok, failed) => {
      try {
        const w = new WebSocket('ws://plain.korvane.test:8080/socket');
        w.onopen = ok;
        w.onerror = failed;
      } catch (e) { failed(); }
    });
    try { navigator.sendBeacon(PLAIN + '/beacon', 'x'); } catch (e) { /* refused at once */ }
    frame(PLAIN + '/framed');
    return { fetched, image, script, xhr, style, socket };
  }

  // A command whose invoke key is wrong: its request is never answered.
  function wrongKey(key) {
    const state = { settled: false };
    state.done = fetch('http://ipc.localhost/hello', {
      method: 'POST', body: '{}',
      headers: { 'Content-Type': 'application/json', 'Nuvra-Callback': '1', 'Nuvra-Error': '2',
                 'Nuvra-Invoke-Key': key || 'not the key of this run' },
    }).then(() => { state.settled = 'answered'; }, () => { state.settled = 'failed'; });
    return state;
  }

  // Unanswered requests are held up to a bound: one more fails the oldest, and only it.
  async function unansweredBound() {
    const held = [];
    for (let i = 0; i < 256; i++) held.push(wrongKey('wrong ' + i));
    await refusal('hello');
    const beforeBound = held.filter((h) => h.settled).length;
    const extra = wrongKey('one too many');
    await held[0].done;
    await refusal('hello');
    return { beforeBound, oldest: held[0].settled,
             others: held.slice(1).filter((h) => h.settled).length, extra: extra.settled };
  }

  async function assetScheme() {
    const r = await fetch('http://nuvra.localhost/index.html');
    return { status: r.status, body: await r.text() };
  }

  async function top() {
    const pending = wrongKey();
    const acl = await refusal('plugin:window|title');
    const notFound = await refusal('hello');
    const channel = await refusal('plugin:__NUVRA_CHANNEL__|fetch', {},
                                  { headers: { 'Nuvra-Channel-Id': '7' } });
    const loadsAfter = ipcLoads();
    const mixed = await mixedContent();
    const asset = await assetScheme();
    const done = framesDone(2);
    frame(FOREIGN + '/frame');
    frame(SITE + '/frame');
    // Asked last: every other command has been answered by now.
    const again = await refusal('hello');
    await done;
    await report('top', {
      internals: typeof N === 'object' && typeof N.invoke === 'function',
      acl, notFound, channel, again, ipcLoads: loadsAfter, warnings: warnings(), mixed,
      wrongKeySettled: pending.settled, asset, bound: await unansweredBound(),
    });
    location.href = '/channel';
  }

  // A top document whose policy refuses connections to the scheme, with frames of both origins
  // doing the same: each document's answers come back over the channel to that document.
  async function channelTop() {
    const done = framesDone(2);
    frame(FOREIGN + '/channel-frame');
    frame(SITE + '/channel-frame');
    const notFound = await refusal('hello');
    const acl = await refusal('plugin:window|title');
    await done;
    await report('channel-top', { notFound, acl, ipcLoads: ipcLoads(), warnings: warnings() });
  }

  // A frame of either origin: over the scheme, or (pages whose policy refuses connections to
  // the scheme) over the message channel.
  async function inFrame() {
    const notFound = await refusal('hello');
    const acl = await refusal('plugin:window|title');
    await report('frame', { notFound, acl, ipcLoads: ipcLoads(), warnings: warnings() });
    parent.postMessage('frame done', '*');
  }

  if (!N) {
    report(window === window.top ? 'top' : 'frame', { internals: false });
  } else if (window === window.top && location.pathname === '/channel') {
    addEventListener('load', () => { channelTop(); });
  } else if (window === window.top) {
    addEventListener('load', () => { top(); });
  } else {
    inFrame();
  }
})();
