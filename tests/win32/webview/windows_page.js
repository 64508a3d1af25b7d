// The document scripts as the Windows program registered them (the files the fake loader wrote,
// given in their order), run in the small fake page of tests/scripts. Prints what the page then
// sees, as one JSON object.
'use strict';
const fs = require('node:fs');
const { makeWindow } = require('../../scripts/fake_window.js');

const texts = process.argv.slice(2).map((file) => fs.readFileSync(file, 'utf8'));
const { run, log } = makeWindow();
for (const text of texts) run(text);
run('window.ipc.postMessage("posted by the page")');

// [writable, enumerable, configurable] of a member, or null.
const flags = (owner, name) => {
  const d = run(`Object.getOwnPropertyDescriptor(${owner}, ${JSON.stringify(name)})`);
  return d ? [d.writable, d.enumerable, d.configurable] : null;
};
const path = 'window.__NUVRA_INTERNALS__.plugins.path';
process.stdout.write(JSON.stringify({
  scripts: texts.length,
  templates_left: texts.filter((text) => text.includes('__TEMPLATE_')).length,
  sep: run(`${path}.sep`),
  delimiter: run(`${path}.delimiter`),
  path_flags: [flags('window.__NUVRA_INTERNALS__.plugins', 'path'), flags(path, 'sep'),
    flags(path, 'delimiter')],
  is_nuvra: run('window.isNuvra'),
  labels: [run('__NUVRA_INTERNALS__.metadata.currentWindow.label'),
    run('__NUVRA_INTERNALS__.metadata.currentWebview.label')],
  pattern: run('__NUVRA_INTERNALS__.__NUVRA_PATTERN__.pattern'),
  prototype_frozen: run('Object.isFrozen(Object.prototype)'),
  posted: log.posted,
}) + '\n');
