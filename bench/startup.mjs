// Start-up: from starting a program to the first paint of its page's main view, for the launcher
// (offline identity, its own page) and for a bare web view window of the same size loading a
// nearly empty page from the same scheme (its first contentful paint). Both run under one Xvfb display, in turns.
//   node bench/startup.mjs <launcher> <bare window> [runs]
// Prints one line per start and the medians. Each start gets a fresh home folder (a first start).
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { devtoolsUp, freePort, startXvfb, waitFor } from '../tests/e2e/harness.mjs';

const requireFromE2e = createRequire(new URL('../tests/e2e/package.json', import.meta.url));
const { default: puppeteer } = await import(pathToFileURL(requireFromE2e.resolve('puppeteer-core')));

const [launcher, bare, runsText = '5'] = process.argv.slice(2);
const runs = Number(runsText);
if (!launcher || !bare || !Number.isInteger(runs) || runs < 1) {
  console.error('usage: node bench/startup.mjs <launcher> <bare window> [runs]');
  process.exit(2);
}

const now = () => performance.timeOrigin + performance.now();
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// What the page knows about its own start, as wall-clock milliseconds. The main view's first
// paint is the first largest-contentful-paint record of an element inside it (the page's boot
// view may paint its title bar before).
async function pageTimes(page) {
  return page.evaluate(async () => {
    const [nav] = performance.getEntriesByType('navigation');
    const fcp = performance.getEntriesByName('first-contentful-paint')[0];
    if (!fcp) return null;
    const largest = await new Promise((resolve) => {
      const observer = new PerformanceObserver((list) => {
        observer.disconnect();
        resolve(list.getEntries());
      });
      observer.observe({ type: 'largest-contentful-paint', buffered: true });
      setTimeout(() => resolve([]), 500);
    });
    const mainView = largest.find((entry) => entry.element && entry.element.closest('.stage, .body'));
    const at = (ms) => performance.timeOrigin + ms;
    return {
      navigation: performance.timeOrigin,
      domReady: at(nav.domContentLoadedEventEnd),
      firstPaint: at(fcp.startTime),
      paint: at(mainView ? mainView.startTime : fcp.startTime),
      view: mainView ? 'main view' : 'first contentful paint (no main view)',
    };
  });
}

// The loopback build takes its outside addresses from the environment: all of them name a port
// where nothing listens, so the update check at start fails at once.
const closedPort = await freePort();
const outsideAddresses = Object.fromEntries(
  ['AUTH', 'CDN', 'MOJANG_META', 'MOJANG_PISTON', 'ASSETS', 'RUNTIME', 'LOADER_REPO'].map((host) => [
    `KV_E2E_${host}_URL`,
    `http://127.0.0.1:${closedPort}`,
  ]),
);

async function startOnce(binary, display) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-startup-'));
  const runtime = path.join(home, 'runtime');
  fs.mkdirSync(runtime, { mode: 0o700 });
  const port = await freePort();
  const started = now();
  const child = spawn(binary, [], {
    env: {
      ...process.env,
      DISPLAY: display,
      HOME: home,
      XDG_DATA_HOME: path.join(home, 'data'),
      XDG_CONFIG_HOME: path.join(home, 'config'),
      XDG_CACHE_HOME: path.join(home, 'cache'),
      XDG_RUNTIME_DIR: runtime,
      QTWEBENGINE_DISABLE_SANDBOX: '1',
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
      KELVARON_NO_AUTH: '',
      ...outsideAddresses,
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const alive = () => {
    if (child.exitCode !== null || child.signalCode !== null) throw new Error(`${binary} ended early:\n${stderr}`);
  };
  let browser;
  try {
    await waitFor('the remote-debugging port', () => devtoolsUp(port), { alive, intervalMs: 50 });
    browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null });
    const page = await waitFor('the page', async () => (await browser.pages()).find((p) => p.url().startsWith('kelvaron://')), { alive });
    // The main view may come a moment after the first paint of something else: let it settle.
    await waitFor('the first contentful paint', () => pageTimes(page).catch(() => null), { alive, intervalMs: 50 });
    await new Promise((resolve) => setTimeout(resolve, 300));
    const settled = await pageTimes(page);
    return {
      engine: settled.navigation - started,
      domReady: settled.domReady - started,
      firstPaint: settled.firstPaint - started,
      paint: settled.paint - started,
      view: settled.view,
    };
  } finally {
    if (browser) await browser.disconnect().catch(() => {});
    if (child.exitCode === null && child.signalCode === null) {
      const exited = once(child, 'exit');
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    }
    fs.rmSync(home, { recursive: true, force: true });
  }
}

const xvfb = await startXvfb({ screen: '1600x1000x24' });
const results = { launcher: [], bare: [] };
try {
  // One start of each that is not counted: the system's own caches are warm for both afterwards.
  await startOnce(launcher, xvfb.display);
  await startOnce(bare, xvfb.display);
  for (let i = 1; i <= runs; ++i) {
    for (const [name, binary] of [['launcher', launcher], ['bare', bare]]) {
      const r = await startOnce(binary, xvfb.display);
      results[name].push(r);
      console.error(`run ${i} ${name.padEnd(8)} navigation ${r.engine.toFixed(0)} ms, DOM ready ${r.domReady.toFixed(0)} ms, ` +
        `first contentful paint ${r.firstPaint.toFixed(0)} ms, measured paint ${r.paint.toFixed(0)} ms (${r.view})`);
    }
  }
} finally {
  await xvfb.stop();
}

const row = (name) => {
  const rs = results[name];
  const m = (key) => median(rs.map((r) => r[key]));
  return { name, engine: m('engine'), domReady: m('domReady'), firstPaint: m('firstPaint'), paint: m('paint'), view: rs.at(-1).view };
};
const l = row('launcher');
const b = row('bare');
console.log(`start-up, median of ${runs} first starts each, ${os.cpus().length} cores, load average ${os.loadavg()[0].toFixed(1)}`);
console.log(`${''.padEnd(10)}${'navigation'.padStart(12)}${'DOM ready'.padStart(12)}${'first paint'.padStart(13)}${'measured'.padStart(12)}   what`);
for (const r of [l, b]) {
  const ms = (x, width) => (x.toFixed(0) + ' ms').padStart(width);
  console.log(`${r.name.padEnd(10)}${ms(r.engine, 12)}${ms(r.domReady, 12)}${ms(r.firstPaint, 13)}${ms(r.paint, 12)}   ` +
    (r.name === 'bare' ? 'a one-character page' : r.view));
}
console.log(`ratio launcher / bare (measured paint): ${(l.paint / b.paint).toFixed(2)}`);
