// A small stand-in of a page for the document scripts: a fresh realm with the few engine
// objects they touch, recording what they do with them.
'use strict';
const vm = require('node:vm');
const { spawnSync } = require('node:child_process');

const KEY = 'T3st=Key.0123456789!';

const loaded = new Map();

// The filled scripts as the host hands them out: the message port first.
function loadScripts(postFunction = 'window.chrome.webview.postMessage') {
  if (loaded.has(postFunction)) return loaded.get(postFunction);
  const probe = process.env.NUVRA_IPC_HOST_PROBE;
  if (!probe) throw new Error('NUVRA_IPC_HOST_PROBE is not set');
  const run = spawnSync(probe, ['https://korvane.halvex.com/', KEY], {
    input: JSON.stringify({ op: 'scripts', post_function: postFunction }) + '\n',
    encoding: 'utf8',
  });
  if (run.status !== 0) throw new Error('probe failed: ' + run.stderr);
  const scripts = JSON.parse(run.stdout).scripts;
  loaded.set(postFunction, scripts);
  return scripts;
}

class FakeElement {
  constructor(tagName, attributes = {}, parent = null) {
    this.tagName = tagName;
    this.attributes = attributes;
    this.parent = parent;
  }
  getAttribute(name) {
    return Object.prototype.hasOwnProperty.call(this.attributes, name) ? this.attributes[name] : null;
  }
}

function makeWindow({ fetch } = {}) {
  const log = { warnings: [], errors: [], posted: [], requests: [], listeners: [], timers: [] };
  const sandbox = {
    console: {
      warn: (...args) => log.warnings.push(args),
      error: (...args) => log.errors.push(args),
      log: () => {},
    },
    crypto: require('node:crypto').webcrypto,
    Headers,
    setInterval: (fn) => { log.timers.push(fn); return log.timers.length; },
    clearInterval: (id) => { log.timers[id - 1] = null; },
    fetch: (url, init) => {
      log.requests.push({ url, init });
      return fetch ? fetch(url, init) : new Promise(() => {});
    },
  };
  const context = vm.createContext(sandbox);
  const window = vm.runInContext('this', context);
  window.window = window;
  window.HTMLElement = FakeElement;
  window.chrome = { webview: { postMessage: (text) => log.posted.push(text) } };
  window.document = {
    addEventListener: (type, listener) => log.listeners.push({ type, listener }),
    querySelector: () => null,
  };
  const run = (source) => vm.runInContext(source, context);
  return { window, run, log };
}

// A page with every document script, in order, as a backend registers them.
function page(options = {}) {
  const made = makeWindow(options);
  for (const script of loadScripts()) made.run(script);
  return made;
}

module.exports = { KEY, FakeElement, loadScripts, makeWindow, page };
