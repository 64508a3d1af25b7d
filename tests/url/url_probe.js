// The same protocol as url-probe, answered by the script engine's own URL class.
'use strict';
const chunks = [];
process.stdin.on('data', (c) => chunks.push(c));
process.stdin.on('end', () => {
  let text = Buffer.concat(chunks).toString('utf8');
  if (text.endsWith('\n')) text = text.slice(0, -1);
  const out = [];
  for (const line of text.length ? text.split('\n') : []) {
    const tab = line.indexOf('\t');
    const base = tab < 0 ? '' : line.slice(0, tab);
    const input = tab < 0 ? line : line.slice(tab + 1);
    let u;
    try {
      u = base === '' ? new URL(input) : new URL(input, base);
    } catch (e) {
      out.push(JSON.stringify({ failure: true }));
      continue;
    }
    out.push(JSON.stringify({
      href: u.href, protocol: u.protocol, username: u.username, password: u.password,
      host: u.host, hostname: u.hostname, port: u.port, pathname: u.pathname,
      search: u.search, hash: u.hash, origin: u.origin,
    }));
  }
  process.stdout.write(out.length ? out.join('\n') + '\n' : '');
});
