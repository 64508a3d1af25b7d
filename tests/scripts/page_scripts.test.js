'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { KEY, FakeElement, makeWindow, page } = require('./fake_window.js');

const tick = () => new Promise((resolve) => setImmediate(resolve));
// Values made in the page's realm, as plain data of this one.
const plain = (value) => JSON.parse(JSON.stringify(value));

function answer(body, { ok = false, type = 'application/json' } = {}) {
  return Promise.resolve(new Response(body, {
    headers: { 'Content-Type': type, 'Nuvra-Response': ok ? 'ok' : 'error' },
  }));
}

test('globals and members are fixed, plugins stays an ordinary member', () => {
  const { run } = page();
  const fixed = [
    ['window', 'isNuvra'], ['window', 'ipc'], ['window', '__NUVRA_INTERNALS__'],
    ['window', '__internal_unstable_listeners_function_id__'],
    ['window.ipc', 'postMessage'],
    ...['metadata', '__NUVRA_PATTERN__', 'postMessage', 'ipc', 'convertFileSrc', 'transformCallback',
      'unregisterCallback', 'runCallback', 'callbacks', 'invoke'].map((m) => ['window.__NUVRA_INTERNALS__', m]),
    ['window.__NUVRA_INTERNALS__.metadata', 'currentWindow'],
    ['window.__NUVRA_INTERNALS__.metadata', 'currentWebview'],
    ['window.__NUVRA_INTERNALS__.metadata.currentWindow', 'label'],
    ['window.__NUVRA_INTERNALS__.__NUVRA_PATTERN__', 'pattern'],
    ['window.__NUVRA_INTERNALS__.plugins', 'path'],
    ['window.__NUVRA_INTERNALS__.plugins.path', 'sep'],
    ['window.__NUVRA_INTERNALS__.plugins.path', 'delimiter'],
  ];
  for (const [owner, name] of fixed) {
    const d = run(`Object.getOwnPropertyDescriptor(${owner}, ${JSON.stringify(name)})`);
    assert.ok(d, `${owner}.${name} is defined`);
    assert.deepEqual([d.writable, d.enumerable, d.configurable, 'get' in d], [false, false, false, false],
      `${owner}.${name}`);
  }
  const plugins = run("Object.getOwnPropertyDescriptor(window.__NUVRA_INTERNALS__, 'plugins')");
  assert.deepEqual([plugins.writable, plugins.enumerable, plugins.configurable], [true, true, true]);
  assert.equal(run('window.isNuvra = false; window.isNuvra'), true);
  assert.equal(run('Object.isFrozen(Object.prototype)'), true);
  assert.equal(run('Object.isFrozen(window.ipc)'), true);
  assert.equal(run('window.__NUVRA_INTERNALS__.__NUVRA_PATTERN__.pattern'), 'brownfield');
  assert.equal(run('Object.isFrozen(window.__NUVRA_INTERNALS__.__NUVRA_PATTERN__)'), true);
  assert.equal(run('__NUVRA_INTERNALS__.metadata.currentWebview.label'), 'main');
  assert.equal(run('__NUVRA_INTERNALS__.convertFileSrc("a b/c.png")'), 'http://asset.localhost/a%20b%2Fc.png');
  assert.equal(run('__NUVRA_INTERNALS__.convertFileSrc("x", "nuvra")'), 'http://nuvra.localhost/x');
});

test('the key is on no global and in no script but the bridge', () => {
  const { window } = page();
  const seen = new Set();
  const walk = (value, depth) => {
    if (value === null || (typeof value !== 'object' && typeof value !== 'function') || seen.has(value)) return;
    if (depth > 4) return;
    seen.add(value);
    for (const name of Reflect.ownKeys(value)) {
      const d = Object.getOwnPropertyDescriptor(value, name);
      if (d && 'value' in d) {
        assert.notEqual(d.value, KEY, String(name));
        walk(d.value, depth + 1);
      }
    }
  };
  walk(window, 0);
  const scripts = require('./fake_window.js').loadScripts();
  assert.deepEqual(scripts.map((s) => s.includes(KEY)), [false, false, true, false, false, false, false]);
});

test('an existing __NUVRA_INTERNALS__ is kept', () => {
  const { run } = makeWindow();
  run('window.__NUVRA_INTERNALS__ = { plugins: { mine: 1 } }');
  for (const script of require('./fake_window.js').loadScripts()) run(script);
  assert.equal(run('__NUVRA_INTERNALS__.plugins.mine'), 1);
  assert.equal(run('typeof __NUVRA_INTERNALS__.invoke'), 'function');
});

test('transport 1: the request the host reads', async () => {
  const { run, log } = page({ fetch: () => answer('"no"') });
  run(`__NUVRA_INTERNALS__.invoke('plugin:window|set title', {a: 1},
       {headers: {'X-Extra': 'kept', 'nuvra-invoke-key': 'page-given', 'content-type': 'text/csv'}}).catch(() => {})`);
  const ids = plain(run('[...__NUVRA_INTERNALS__.callbacks.keys()]'));
  await tick();
  assert.equal(log.requests.length, 1);
  const { url, init } = log.requests[0];
  assert.equal(url, 'http://ipc.localhost/plugin%3Awindow%7Cset%20title');
  assert.equal(init.method, 'POST');
  assert.equal(init.body, '{"a":1}');
  const h = init.headers;
  assert.equal(h.get('X-Extra'), 'kept');
  assert.equal(h.get('Content-Type'), 'application/json');
  assert.equal(h.get('Nuvra-Invoke-Key'), KEY);
  assert.deepEqual([Number(h.get('Nuvra-Callback')), Number(h.get('Nuvra-Error'))].sort(), [...ids].sort());
});

test('the encoder: raw bodies as they are, and the JSON replacements at every level', async () => {
  const rows = [
    ['new Uint8Array([1, 2])', 'application/octet-stream', (b) => assert.deepEqual([...b], [1, 2])],
    ['new Uint8Array([3]).buffer', 'application/octet-stream', (b) => assert.deepEqual([...new Uint8Array(b)], [3])],
    ['[4, 5]', 'application/octet-stream', (b) => {
      assert.equal(Object.prototype.toString.call(b), '[object Uint8Array]');
      assert.deepEqual([...b], [4, 5]);
    }],
    [`({ m: new Map([['k', { u: new Uint8Array([1, 2]) }]]), b: new Uint8Array([9]).buffer,
         own: { __NUVRA_TO_IPC_KEY__: () => ({ swapped: new Map([['x', 1]]) }) }, n: null })`,
     'application/json',
     (b) => assert.equal(b, '{"m":{"k":{"u":[1,2]}},"b":[9],"own":{"swapped":{"x":1}},"n":null}')],
    ['undefined', 'application/json', (b) => assert.equal(b, '{}')],
    ['"text"', 'application/json', (b) => assert.equal(b, '"text"')],
  ];
  for (const [payload, type, check] of rows) {
    const { run, log } = page();
    run(`__NUVRA_INTERNALS__.invoke('c', ${payload})`);
    assert.equal(log.requests[0].init.headers.get('Content-Type'), type, payload);
    check(log.requests[0].init.body);
  }
});

test('answers: which callback runs and how the body is read', async () => {
  const rows = [
    [{ ok: true }, '{"v":[1]}', 'fulfilled', { v: [1] }],
    [{ ok: false }, '"Command c not allowed by ACL"', 'rejected', 'Command c not allowed by ACL'],
    [{ ok: false, type: 'text/plain' }, 'plain', 'rejected', 'plain'],
    [{ ok: true, type: 'application/json,text/plain' }, '7', 'fulfilled', 7],
    [{ ok: true, type: 'application/octet-stream' }, new Uint8Array([8]), 'fulfilled', 'bytes:8'],
  ];
  for (const [how, body, state, value] of rows) {
    const { run, log } = page({ fetch: () => answer(body, how) });
    const settled = await run(`__NUVRA_INTERNALS__.invoke('c').then(
        (v) => ['fulfilled', Object.prototype.toString.call(v) === '[object ArrayBuffer]' ? 'bytes:' + new Uint8Array(v) : v],
        (e) => ['rejected', e])`);
    assert.deepEqual(plain(settled), [state, value]);
    assert.equal(run('__NUVRA_INTERNALS__.callbacks.size'), 0, 'both callbacks are gone once settled');
    assert.deepEqual(log.warnings, []);
    assert.deepEqual(log.posted, []);
  }
});

test('callbacks: once means once; unknown ids only warn', () => {
  const { run, log } = page();
  run(`var calls = [];
       var once = __NUVRA_INTERNALS__.transformCallback((d) => calls.push(['once', d]), true);
       var kept = __NUVRA_INTERNALS__.transformCallback((d) => calls.push(['kept', d]), false);
       __NUVRA_INTERNALS__.runCallback(once, 1); __NUVRA_INTERNALS__.runCallback(once, 2);
       __NUVRA_INTERNALS__.runCallback(kept, 3); __NUVRA_INTERNALS__.runCallback(kept, 4);`);
  assert.deepEqual(plain(run('calls')), [['once', 1], ['kept', 3], ['kept', 4]]);
  assert.equal(log.warnings.length, 1);
  assert.equal(run('__NUVRA_INTERNALS__.unregisterCallback(kept); __NUVRA_INTERNALS__.callbacks.size'), 0);
  assert.equal(run('typeof once === "number" && once >= 0 && once <= 0xffffffff && once % 1 === 0'), true);
});

test('transport 1 failing: warning, the same message by transport 2, and transport 2 from then on', async () => {
  const { run, log } = page({ fetch: () => Promise.reject(new TypeError('Failed to fetch')) });
  run("__NUVRA_INTERNALS__.invoke('first', {n: 1}, {headers: {'Nuvra-Channel-Id': '5'}})");
  await tick();
  assert.equal(log.warnings.length, 1);
  assert.equal(log.warnings[0][0], 'IPC custom protocol failed, Nuvra will now use the postMessage interface instead');
  assert.equal(log.posted.length, 1);
  const first = JSON.parse(log.posted[0]);
  const headers = log.requests[0].init.headers;
  assert.deepEqual(first, {
    cmd: 'first',
    callback: Number(headers.get('Nuvra-Callback')),
    error: Number(headers.get('Nuvra-Error')),
    options: { headers: { 'Nuvra-Channel-Id': '5' }, customProtocolIpcBlocked: true },
    payload: { n: 1 },
    __NUVRA_INVOKE_KEY__: KEY,
  });
  run("__NUVRA_INTERNALS__.invoke('second')");
  assert.equal(log.requests.length, 1, 'no second request on the scheme');
  assert.equal(JSON.parse(log.posted[1]).options.customProtocolIpcBlocked, true);
  // The host's answer script settles the promise.
  const settled = run(`var r = __NUVRA_INTERNALS__.invoke('third').catch((e) => 'rejected: ' + e); r`);
  const third = JSON.parse(log.posted[2]);
  run(`window.__NUVRA_INTERNALS__.runCallback(${third.error}, "Command third not found")`);
  assert.equal(await settled, 'rejected: Command third not found');
});

test('a failure while reading the answer also falls back', async () => {
  const { log } = (() => {
    const made = page({ fetch: () => answer('{broken', { ok: true }) });
    made.run("__NUVRA_INTERNALS__.invoke('c')");
    return made;
  })();
  await tick(); await tick();
  assert.equal(log.warnings.length, 1);
  assert.equal(log.posted.length, 1);
});

test('any failure of transport 1 falls back: building, sending or reading the request', async () => {
  const rows = [
    // [name, command, options (script), fetch]
    ['a page header name that Headers refuses', 'c', "{ headers: { 'Bad Name': 'x' } }"],
    ['a page header value outside Latin-1', 'c', "{ headers: { 'X-Note': '\\u0100' } }"],
    ['page headers that are no headers', 'c', '{ headers: 5 }'],
    ['a command name that URI encoding refuses', '\ud800', 'undefined'],
    ['fetch throwing at once', 'c', 'undefined', () => { throw new TypeError('refused at once'); }],
    ['fetch rejecting', 'c', 'undefined', () => Promise.reject(new TypeError('Failed to fetch'))],
    ['fetch giving no response', 'c', 'undefined', () => Promise.resolve(undefined)],
    ['an answer that does not read', 'c', 'undefined', () => answer('{broken', { ok: true })],
  ];
  for (const [name, cmd, options, fetch] of rows) {
    const { run, log } = page({ fetch: fetch || (() => answer('"by the scheme"', { ok: true })) });
    const settled = run(`var settled = __NUVRA_INTERNALS__.invoke(${JSON.stringify(cmd)}, { n: 1 }, ${options})
        .then((v) => 'fulfilled: ' + v, (e) => 'rejected: ' + e); settled`);
    const ids = plain(run('[...__NUVRA_INTERNALS__.callbacks.keys()]'));
    await tick(); await tick();
    assert.equal(log.warnings.length, 1, name);
    assert.equal(log.warnings[0][0], 'IPC custom protocol failed, Nuvra will now use the postMessage interface instead', name);
    assert.equal(log.warnings[0].length, 2, `${name}: the failure goes with the warning`);
    assert.equal(log.posted.length, 1, `${name}: the same message went by transport 2`);
    const sent = JSON.parse(log.posted[0]);
    assert.deepEqual([sent.cmd, sent.payload, sent.options.customProtocolIpcBlocked, sent.__NUVRA_INVOKE_KEY__],
      [cmd, { n: 1 }, true, KEY], name);
    assert.deepEqual([sent.callback, sent.error].sort(), [...ids].sort(), name);
    assert.equal(run('__NUVRA_INTERNALS__.callbacks.size'), 2, `${name}: both wait for the host's answer`);
    run(`window.__NUVRA_INTERNALS__.runCallback(${sent.error}, "Command x not found")`);
    assert.equal(await settled, 'rejected: Command x not found', name);
    assert.equal(run('__NUVRA_INTERNALS__.callbacks.size'), 0, `${name}: both callbacks are gone`);
    const requests = log.requests.length;
    run("__NUVRA_INTERNALS__.invoke('next')");
    assert.deepEqual([log.requests.length, log.posted.length], [requests, 2], `${name}: transport 2 from then on`);
  }
});

test('a message that no transport can carry is rejected with the reason, its callbacks gone', async () => {
  const { run, log } = page({ fetch: () => answer('"by the scheme"', { ok: true }) });
  const settled = await run(`__NUVRA_INTERNALS__.invoke('c', { n: 1n }).then(() => 'fulfilled',
      (e) => e instanceof TypeError ? 'TypeError' : String(e))`);
  assert.equal(settled, 'TypeError');
  assert.equal(run('__NUVRA_INTERNALS__.callbacks.size'), 0);
  assert.deepEqual([log.requests.length, log.posted.length], [0, 0]);
});

test('commands wait for ipc, then go in order', () => {
  const source = fs.readFileSync(path.join(__dirname, '../../nuvra/scripts/command.js'), 'utf8')
    .replace('__TEMPLATE_scheme__', '"http"');
  const { run, log } = makeWindow();
  run('window.__NUVRA_INTERNALS__ = {}');
  run(source);
  run("__NUVRA_INTERNALS__.invoke('a'); __NUVRA_INTERNALS__.invoke('b')");
  assert.equal(log.timers.filter(Boolean).length, 1);
  const timer = log.timers.find(Boolean);
  timer();
  run("var sent = []; window.__NUVRA_INTERNALS__.ipc = (m) => sent.push(m.cmd)");
  run("__NUVRA_INTERNALS__.invoke('c')");
  assert.deepEqual(plain(run('sent')), [], 'a later call waits behind the queue');
  timer();
  assert.deepEqual(plain(run('sent')), ['a', 'b', 'c']);
  assert.equal(log.timers.filter(Boolean).length, 0, 'the wait ends');
  run("__NUVRA_INTERNALS__.invoke('d')");
  assert.deepEqual(plain(run('sent')), ['a', 'b', 'c', 'd']);
});

test('the event function calls back the listeners it is given', () => {
  const { run } = page();
  run(`var got = [];
       var h = __NUVRA_INTERNALS__.transformCallback((e) => got.push([e.id, e.payload]));
       window.__internal_unstable_listeners_object_id__ = { 'nuvra://resize': { 7: { handlerId: h } } };
       window.__internal_unstable_listeners_function_id__({ event: 'nuvra://resize', payload: 'p' }, [7, 8]);
       window.__internal_unstable_listeners_function_id__({ event: 'other', payload: 'q' }, [7]);`);
  assert.deepEqual(plain(run('got')), [[7, 'p']]);
});

// The drag-region path test, from the target upward.
function el(tag, attributes, parent) {
  return new FakeElement(tag, attributes, parent);
}
function pathOf(target) {
  const out = [];
  for (let e = target; e; e = e.parent) out.push(e);
  return out.concat([{ nodeName: '#document' }, { window: true }]);
}

test('drag regions follow the path test', () => {
  const drag = (value) => ({ 'data-nuvra-drag-region': value });
  const rows = [
    // [name, build -> target, drag?]
    ['marked target', () => el('DIV', drag('')), true],
    ['marked true', () => el('DIV', drag('true')), true],
    ['plain child of marked', () => el('SPAN', {}, el('DIV', drag(''))), false],
    ['plain child of deep', () => el('SPAN', {}, el('DIV', drag('deep'))), true],
    ['button in deep', () => el('BUTTON', {}, el('DIV', drag('deep'))), false],
    ['span in button in deep', () => el('SPAN', {}, el('BUTTON', {}, el('DIV', drag('deep')))), false],
    ['marked button', () => el('BUTTON', drag('')), true],
    ['false inside deep', () => el('SPAN', {}, el('DIV', drag('false'), el('DIV', drag('deep')))), false],
    ['other value goes on', () => el('SPAN', drag('maybe'), el('DIV', drag('deep'))), true],
    ['other value to the end', () => el('SPAN', drag('maybe')), false],
    ['contenteditable', () => el('SPAN', { contenteditable: '' }, el('DIV', drag('deep'))), false],
    ['contenteditable false', () => el('SPAN', { contenteditable: 'false' }, el('DIV', drag('deep'))), true],
    ['tabindex 0', () => el('SPAN', { tabindex: '0' }, el('DIV', drag('deep'))), false],
    ['tabindex -1', () => el('SPAN', { tabindex: '-1' }, el('DIV', drag('deep'))), true],
    ['role switch', () => el('SPAN', { role: 'switch' }, el('DIV', drag('deep'))), false],
    ['role heading', () => el('SPAN', { role: 'heading' }, el('DIV', drag('deep'))), true],
    ...['A', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY'].map((tag) =>
      [tag, () => el(tag, {}, el('DIV', drag('deep'))), false]),
    ['nothing marked', () => el('DIV', {}), false],
  ];
  for (const [name, build] of rows.map((r) => [r[0], r[1]])) {
    for (const [button, detail, command] of [[0, 1, 'start_dragging'], [0, 2, 'internal_toggle_maximize'],
      [1, 1, null], [0, 3, null]]) {
      const { run, log } = page();
      const listener = log.listeners.find((l) => l.type === 'mousedown').listener;
      const target = build();
      const done = [];
      const event = {
        button, detail, target,
        composedPath: () => pathOf(target),
        preventDefault: () => done.push('prevented'),
        stopImmediatePropagation: () => done.push('stopped'),
      };
      listener(event);
      const expected = rows.find((r) => r[0] === name)[2] && command;
      assert.deepEqual(done, expected ? ['prevented', 'stopped'] : [], `${name} ${button}/${detail}`);
      assert.deepEqual(log.requests.map((r) => r.url),
        expected ? ['http://ipc.localhost/' + encodeURIComponent('plugin:window|' + command)] : [], name);
    }
  }
});
