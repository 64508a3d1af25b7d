// The bridge suite in headless Chromium, the engine of the Windows web view. The document
// scripts go in as Chromium's document-start scripts; window.chrome.webview.postMessage is a
// binding that hands the text to the platform's host code (ipc-host-probe), whose answer
// script is run back in the frame that posted it. Nothing is intercepted: host-resolver rules
// send the site's two https origins to a local https server and "http://ipc.localhost" to a
// local server that hands every request, preflights included, to the same host code (and
// "http://nuvra.localhost" to its asset scheme), so Chromium's own CORS and mixed-content rules
// judge the host's answers.
//
//   node chromium_bridge.js PROBE NODE_MODULES_FOLDER
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const https = require('node:https');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');

const [probePath, nodeModules] = process.argv.slice(2);
const { chromium } = require(path.join(nodeModules, 'playwright-core'));

const site = 'https://app.test';
const foreign = 'https://foreign.test';
const fallbackWarning = 'IPC custom protocol failed, Nuvra will now use the postMessage interface instead';

function fail(message) {
  console.error('chromium bridge run: ' + message);
  process.exitCode = 1;
}

// One request a line to the host, answers in order.
function startProbe() {
  const child = spawn(probePath, [site + '/'], { stdio: ['pipe', 'pipe', 'pipe'] });
  const waiting = [];
  const stderr = [];
  readline.createInterface({ input: child.stdout }).on('line', (line) => waiting.shift()(JSON.parse(line)));
  readline.createInterface({ input: child.stderr }).on('line', (line) => stderr.push(line));
  return {
    ask(message) {
      return new Promise((resolve) => {
        waiting.push(resolve);
        child.stdin.write(JSON.stringify(message) + '\n');
      });
    },
    stderr,
    stop() { child.stdin.end(); },
  };
}

function listen(server) {
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

function readBody(request) {
  return new Promise((resolve) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => resolve(Buffer.concat(chunks)));
  });
}

// A throwaway certificate for both site names.
function makeCertificate(folder) {
  const key = path.join(folder, 'key.pem');
  const cert = path.join(folder, 'cert.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=app.test',
    '-addext', 'subjectAltName=DNS:app.test,DNS:foreign.test', '-keyout', key, '-out', cert], { stdio: 'ignore' });
  return { key: fs.readFileSync(key), cert: fs.readFileSync(cert) };
}

async function main() {
  const probe = startProbe();
  const { scripts } = await probe.ask({ op: 'scripts', post_function: 'window.chrome.webview.postMessage' });
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'nuvra-chromium-'));

  // Per document of the main frame: whether the ipc scheme is broken, and what was posted.
  let broken = false;
  let posted = [];
  const methods = [];
  const ipcServer = http.createServer(async (request, response) => {
    const body = await readBody(request);
    if (broken && request.headers.origin === site) {
      request.socket.destroy();  // the engine sees a failed request
      return;
    }
    methods.push(request.method);
    const headers = [];
    for (let i = 0; i < request.rawHeaders.length; i += 2) {
      headers.push([request.rawHeaders[i], request.rawHeaders[i + 1]]);
    }
    const answer = await probe.ask({
      op: 'request', method: request.method, url: `http://${request.headers.host}${request.url}`, headers, body: [...body],
    });
    if (!answer.response) return;  // a wrong key: left unanswered
    response.writeHead(answer.response.status, answer.response.headers.flat());
    response.end(Buffer.from(answer.response.body));
  });

  let finish;
  const result = new Promise((resolve) => { finish = resolve; });
  const siteServer = https.createServer(makeCertificate(folder), async (request, response) => {
    const body = await readBody(request);
    const url = new URL(request.url, 'https://' + request.headers.host);
    if (url.pathname === '/bridge-results' && request.method === 'POST') {
      response.writeHead(204).end();
      finish(JSON.parse(body.toString('utf8')));
      return;
    }
    const file = url.pathname === '/bridge_suite.js'
      ? path.join(__dirname, 'bridge_suite.js')
      : path.join(__dirname, 'site', url.pathname === '/' ? 'index.html' : path.basename(url.pathname));
    if (!fs.existsSync(file)) {
      response.writeHead(404).end('not here');
      return;
    }
    response.writeHead(200, { 'Content-Type': file.endsWith('.js') ? 'text/javascript' : 'text/html' });
    response.end(fs.readFileSync(file));
  });
  const ipcPort = await listen(ipcServer);
  const sitePort = await listen(siteServer);

  const context = await chromium.launchPersistentContext(path.join(folder, 'profile'), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    ignoreHTTPSErrors: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--host-resolver-rules=MAP ipc.localhost 127.0.0.1:${ipcPort}, MAP nuvra.localhost 127.0.0.1:${ipcPort}, MAP app.test 127.0.0.1:${sitePort}, ` +
      `MAP foreign.test 127.0.0.1:${sitePort}`],
  });
  const page = context.pages()[0] || (await context.newPage());
  const consoleWarnings = [];
  page.on('console', (message) => {
    if (process.env.BRIDGE_DEBUG) console.log('console', message.type(), message.text());
    if (message.type() === 'warning' && message.text().startsWith(fallbackWarning)) {
      consoleWarnings.push(message.text());
    }
  });

  await context.exposeBinding('__nuvraChannel', async (source, text) => {
    if (source.frame === page.mainFrame()) posted.push(text);
    const answer = await probe.ask({ op: 'posted', text, sender_url: source.frame.url() });
    if (answer.script) await source.frame.evaluate(answer.script);
  });
  await context.exposeBinding('__bridgeBreakTransport1', () => { broken = true; });
  await context.exposeBinding('__bridgeChannelLog', () => posted);
  // The next document starts whole: reset before the reload, so no request can race it.
  await context.exposeBinding('__bridgeReload', () => {
    broken = false;
    posted = [];
    setTimeout(() => page.reload().catch((e) => fail('reload: ' + e)), 0);
  });

  // The web view's own channel, then the platform's scripts in their order, then the hooks.
  await context.addInitScript(
    'window.chrome = window.chrome || {}; window.chrome.webview = { postMessage: (text) => window.__nuvraChannel(text) };');
  for (const script of scripts) await context.addInitScript(script);
  await context.addInitScript(`window.__bridgeSuiteHooks = {
    breakTransport1: () => window.__bridgeBreakTransport1(),
    channelLog: () => window.__bridgeChannelLog(),
    reload: () => window.__bridgeReload(),
    foreignFrameUrl: ${JSON.stringify(foreign + '/index.html?role=frame')},
  };`);

  const guard = setTimeout(() => finish({ ok: false, cases: [{ name: 'suite', ok: false, detail: 'no report' }] }), 120000);
  await page.goto(site + '/index.html');
  const report = await result;
  clearTimeout(guard);

  for (const c of report.cases) {
    console.log(`${c.ok ? 'ok    ' : 'FAILED'} ${c.name}${c.detail ? ' -- ' + c.detail : ''}`);
  }
  if (!report.ok) fail('the page reported failures');
  // One from the main document once its requests failed, one from the foreign frame, one from
  // each of the three frames that fail transport 1 in their own way.
  if (consoleWarnings.length !== 5) fail(`expected five fallback warnings on the console, saw ${consoleWarnings.length}`);
  if (!methods.includes('OPTIONS')) fail('Chromium sent no preflight: the CORS answers were not exercised');
  const wrongKeyLines = probe.stderr.filter((l) => l.includes('__NUVRA_INVOKE_KEY__'));
  if (wrongKeyLines.length !== 2) fail(`expected two wrong-key lines from the host, saw: ${JSON.stringify(probe.stderr)}`);

  await context.close();
  ipcServer.close();
  siteServer.close();
  probe.stop();
  fs.rmSync(folder, { recursive: true, force: true });
}

main().catch((e) => { fail(e && e.stack || String(e)); process.exit(1); });
