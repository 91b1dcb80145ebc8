#!/usr/bin/env node
// The page at rest: for each background effect and scene, starts the launcher on its own Xvfb
// display with the offline identity, waits until the main view has settled, and measures the CPU
// time of the launcher and all its processes (the web engine's included) over 20 s, and their
// memory (the sum of their proportional set sizes). See README.md.
//
//   node bench/at_rest.mjs [name …]      # default: every configuration
//
// KV_LAUNCHER names the launcher (default: the end-to-end build, whose addresses all point at
// loopback, so that nothing leaves the machine); KV_BENCH_SECONDS changes the 20 s window;
// KV_BENCH_CHROMIUM_FLAGS gives the web engine switches of the user's own.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startEndpointFakes } from '../tests/e2e/fake_hosts.mjs';
import { startLauncher } from '../tests/e2e/harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const binary = process.env.KV_LAUNCHER ?? path.join(here, '../build/tests/e2e/kelvaron-launcher-e2e');
const seconds = Number(process.env.KV_BENCH_SECONDS ?? 20);
const settleMs = 5000;
const TICKS_PER_SECOND = 100; // USER_HZ on Linux

const BUILT_IN = ['autumn', 'city', 'forest', 'mountains', 'space', 'storm', 'sunrise', 'volcano'];
const OWN = ['aurora', 'desert', 'canyon', 'ruins', 'meadow', 'lake', 'swamp', 'winter', 'birch'];
const backgroundId = (name) => (BUILT_IN.includes(name) ? `b:${name}.jpg` : `u:${name}.jpg`);

// The calm view: an own picture without an effect, no scene.
const CONFIGS = [
  { name: 'calm', backgroundId: 'u:calm.jpg', scene: 'none' },
  ...['heli', 'train', 'airship', 'rocket'].map((scene) => ({ name: `scene ${scene}`, backgroundId: 'u:calm.jpg', scene })),
  ...[...BUILT_IN, ...OWN].sort().map((name) => ({ name, backgroundId: backgroundId(name), scene: 'none' })),
];

// The process tree below `root`, from /proc.
function processTree(root) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  const tree = [];
  const walk = (pid) => {
    tree.push(pid);
    for (const child of children.get(pid) ?? []) walk(child);
  };
  walk(root);
  return tree;
}

function cpuTicks(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(fields[11]) + Number(fields[12]); // utime + stime
  } catch {
    return 0;
  }
}

function pssKiB(pid) {
  try {
    const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    return Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
  } catch {
    return 0;
  }
}

// The launcher of this session: the one process of the binary started with this debugging port.
function launcherPid(port) {
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.realpathSync(`/proc/${entry}/exe`) !== fs.realpathSync(binary)) continue;
      const environ = fs.readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0');
      if (environ.includes(`QTWEBENGINE_REMOTE_DEBUGGING=127.0.0.1:${port}`)) return Number(entry);
    } catch {
      // not ours, or gone
    }
  }
  throw new Error('the launcher process was not found');
}

// A data folder holding the settings and the own pictures (copies of a built-in one).
function prepareData(config) {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvaron-bench-'));
  const appDir = path.join(dataDir, 'community.kelvaron.launcher');
  const own = path.join(appDir, 'backgrounds');
  fs.mkdirSync(own, { recursive: true });
  const picture = path.join(path.dirname(binary), 'resources', 'backgrounds', 'space.jpg');
  for (const name of [...OWN, 'calm']) fs.copyFileSync(picture, path.join(own, `${name}.jpg`));
  fs.writeFileSync(
    path.join(appDir, 'launcher.json'),
    JSON.stringify({ settings: { nickname: 'Bench', backgroundId: config.backgroundId, scene: config.scene } }, null, 2),
  );
  return dataDir;
}

async function measure(config) {
  const dataDir = prepareData(config);
  const env = { ...fakes.env, KELVARON_NO_AUTH: '1', XDG_DATA_HOME: dataDir };
  if (process.env.KV_BENCH_CHROMIUM_FLAGS !== undefined) env.QTWEBENGINE_CHROMIUM_FLAGS = process.env.KV_BENCH_CHROMIUM_FLAGS;
  const session = await startLauncher({ binary, env });
  try {
    const { page } = session;
    await page.waitForFunction(() => document.querySelector('img.hero-bg')?.complete, { timeout: 120000 });
    const shown = await page.evaluate(() => ({
      fx: document.querySelector('.fx')?.className ?? '',
      scene: document.querySelector('.hero-scene canvas')?.className ?? (document.querySelector('.hero-scene') ? 'path' : ''),
    }));
    const expectedFx = config.backgroundId === 'u:calm.jpg' ? '' : `fx fx-${config.name}`;
    if (shown.fx !== expectedFx) throw new Error(`${config.name}: the page shows "${shown.fx}"`);
    await new Promise((resolve) => setTimeout(resolve, settleMs));
    // Nothing is driven while measuring.
    await session.browser.disconnect();
    const pid = launcherPid(session.devtoolsPort);
    const before = new Map(processTree(pid).map((p) => [p, cpuTicks(p)]));
    const started = process.hrtime.bigint();
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
    const wall = Number(process.hrtime.bigint() - started) / 1e9;
    const tree = processTree(pid);
    const ticks = tree.reduce((sum, p) => sum + cpuTicks(p) - (before.get(p) ?? 0), 0);
    const pss = tree.reduce((sum, p) => sum + pssKiB(p), 0);
    return { name: config.name, scene: shown.scene, cpu: ticks / TICKS_PER_SECOND / wall, pssMiB: pss / 1024, processes: tree.length };
  } finally {
    await session.stop();
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
}

// The end-to-end build takes its (loopback) addresses from these idle fakes.
const fakes = await startEndpointFakes();
const wanted = process.argv.slice(2);
const configs = wanted.length ? CONFIGS.filter((c) => c.name === 'calm' || wanted.includes(c.name) || wanted.includes(c.name.replace('scene ', ''))) : CONFIGS;
const results = [];
for (const config of configs) {
  const result = await measure(config);
  results.push(result);
  console.error(`${result.name}: ${(result.cpu * 100).toFixed(1)} % of a core, ${result.pssMiB.toFixed(0)} MiB`);
}
await fakes.close();
const calm = results.find((r) => r.name === 'calm');
console.log(`\nCPU over ${seconds} s at rest (share of one core, all processes) and memory (PSS), ${os.cpus().length} cores:\n`);
console.log('| view | CPU | × calm | memory |');
console.log('|---|---|---|---|');
for (const r of results) {
  console.log(`| ${r.name} | ${(r.cpu * 100).toFixed(1)} % | ${(r.cpu / calm.cpu).toFixed(2)} | ${r.pssMiB.toFixed(0)} MiB |`);
}
