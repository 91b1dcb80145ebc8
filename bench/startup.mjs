// Start-up: from starting a program to its page's paints, for the launcher (offline identity, its
// own page) and for a bare web view window of the same size loading a nearly empty page from the
// same scheme (its first contentful paint). Both run under one Xvfb display, in turns. For the
// launcher: when its play bar is first painted (a player can act) and the main view's largest
// paint (the hero in place, after its entrance).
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

// What the page knows about its own start, as wall-clock milliseconds, or null before its first
// contentful paint. For the launcher:
// - the play bar's paint is the render time the engine's element timing gives the Play button's
//   text (the button carries `elementtiming="play"`): the first frame a player can act in;
// - the main view's largest paint is the last largest-contentful-paint record of an element
//   inside it (the boot view before it paints only icons). The hero's heading and picture enter
//   from opacity 0, so they become candidates only once drawn visibly; it is final once `settled`:
//   the Play button is painted, every picture in the main view is loaded, and every animation
//   that ends (the entrances, not the effects that loop) has ended.
async function pageTimes(page) {
  return page.evaluate(() => {
    const [nav] = performance.getEntriesByType('navigation');
    const fcp = performance.getEntriesByName('first-contentful-paint')[0];
    if (!fcp) return null;
    // The records so far of a kind the timeline does not list (they reach observers only).
    const buffered = (type) => {
      const observer = new PerformanceObserver(() => {});
      observer.observe({ type, buffered: true });
      const records = observer.takeRecords();
      observer.disconnect();
      return records;
    };
    const largest = buffered('largest-contentful-paint');
    const mainView = largest.filter((entry) => entry.element && entry.element.closest('.stage, .body')).at(-1);
    const play = buffered('element').find((entry) => entry.identifier === 'play');
    const stage = document.querySelector('.stage');
    const settled =
      !!play &&
      [...stage.querySelectorAll('img')].every((img) => img.complete) &&
      document.getAnimations().every((a) => a.playState === 'finished' || a.effect?.getTiming().iterations === Infinity);
    const at = (ms) => performance.timeOrigin + ms;
    return {
      settled,
      navigation: performance.timeOrigin,
      domReady: at(nav.domContentLoadedEventEnd),
      firstPaint: at(fcp.startTime),
      playBar: play ? at(play.renderTime || play.loadTime) : null,
      paint: at(mainView ? mainView.startTime : fcp.startTime),
      view: mainView ? `main view (${mainView.element.tagName.toLowerCase()}.${mainView.element.classList[0]})` : 'first contentful paint',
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

// `launcher`: the program shows a main view with a play bar, whose paints are awaited.
async function startOnce(binary, display, launcher) {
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
    await waitFor('the first contentful paint', () => pageTimes(page).catch(() => null), { alive, intervalMs: 50 });
    if (launcher) {
      await waitFor('the main view to settle', async () => (await pageTimes(page).catch(() => null))?.settled, { alive, intervalMs: 50 });
      // A paint's records come once the frame is on screen, which takes a while on a busy machine.
      await new Promise((resolve) => setTimeout(resolve, 1000));
    }
    const times = await pageTimes(page);
    return {
      engine: times.navigation - started,
      domReady: times.domReady - started,
      firstPaint: times.firstPaint - started,
      playBar: times.playBar === null ? null : times.playBar - started,
      paint: times.paint - started,
      view: times.view,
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
  await startOnce(launcher, xvfb.display, true);
  await startOnce(bare, xvfb.display, false);
  for (let i = 1; i <= runs; ++i) {
    for (const [name, binary] of [['launcher', launcher], ['bare', bare]]) {
      const r = await startOnce(binary, xvfb.display, name === 'launcher');
      results[name].push(r);
      const playBar = r.playBar === null ? '' : `play bar ${r.playBar.toFixed(0)} ms, `;
      console.error(`run ${i} ${name.padEnd(8)} navigation ${r.engine.toFixed(0)} ms, DOM ready ${r.domReady.toFixed(0)} ms, ` +
        `first contentful paint ${r.firstPaint.toFixed(0)} ms, ${playBar}largest paint ${r.paint.toFixed(0)} ms (${r.view})`);
    }
  }
} finally {
  await xvfb.stop();
}

const row = (name) => {
  const rs = results[name];
  const m = (key) => (rs.some((r) => r[key] === null) ? null : median(rs.map((r) => r[key])));
  return {
    name,
    engine: m('engine'),
    domReady: m('domReady'),
    firstPaint: m('firstPaint'),
    playBar: m('playBar'),
    paint: m('paint'),
    view: rs.at(-1).view,
  };
};
const l = row('launcher');
const b = row('bare');
console.log(`start-up, median of ${runs} first starts each, ${os.cpus().length} cores, load average ${os.loadavg()[0].toFixed(1)}`);
console.log(`${''.padEnd(10)}${'navigation'.padStart(12)}${'DOM ready'.padStart(12)}${'first paint'.padStart(13)}` +
  `${'play bar'.padStart(12)}${'largest'.padStart(12)}   what the largest paint is`);
for (const r of [l, b]) {
  const ms = (x, width) => (x === null ? '—' : x.toFixed(0) + ' ms').padStart(width);
  console.log(`${r.name.padEnd(10)}${ms(r.engine, 12)}${ms(r.domReady, 12)}${ms(r.firstPaint, 13)}${ms(r.playBar, 12)}` +
    `${ms(r.paint, 12)}   ` + (r.name === 'bare' ? 'a one-character page' : r.view));
}
console.log(`ratio to the bare window's paint: launcher's play bar ${(l.playBar / b.paint).toFixed(2)}, ` +
  `launcher's largest paint ${(l.paint / b.paint).toFixed(2)}`);
