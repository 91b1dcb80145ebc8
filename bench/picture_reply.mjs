#!/usr/bin/env node
// A large own picture through the command bridge: starts the launcher (the end-to-end build, on
// its own Xvfb display, the offline identity) with one own picture of random bytes, asks for it
// with `bg_read_file` and at once for `store_get` behind it, and measures in the page the time to
// each reply against the page's own JSON.stringify + JSON.parse of the same text, and the
// launcher's memory before, at its peak and once the reply is delivered and let go. See README.md.
//
//   node bench/picture_reply.mjs [MiB] [rounds]      # default 30 MiB, 3 rounds
//
// KV_LAUNCHER names the launcher (default: the end-to-end build, whose addresses all point at
// loopback, so that nothing leaves the machine).
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startEndpointFakes } from '../tests/e2e/fake_hosts.mjs';
import { startLauncher, waitFor } from '../tests/e2e/harness.mjs';
import { processTree } from './process_tree.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const binary = process.env.KV_LAUNCHER ?? path.join(here, '../build/tests/e2e/kelvaron-launcher-e2e');
const mib = Number(process.argv[2] ?? 30);
const rounds = Number(process.argv[3] ?? 3);
// The launcher's memory counts as back at its level within this much of it.
const backWithinMiB = 16;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];


// The launcher's own process (the native side and the web engine's browser part) by its resident
// size; the whole tree (the page's renderer included) by the sum of proportional set sizes.
const residentMiB = (pid) => Number(/^VmRSS:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;
const treeMiB = (pid) =>
  processTree(pid).reduce((sum, p) => {
    try {
      return sum + Number(/^Pss:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
      return sum;
    }
  }, 0) / 1024;

// The page lets go of everything it was given and collects its garbage; then the launcher's size
// is read until it no longer falls.
async function settledMemory(page, pid) {
  const cdp = await page.target().createCDPSession();
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.detach();
  let last = residentMiB(pid);
  for (let i = 0; i < 20; i++) {
    await sleep(250);
    const now = residentMiB(pid);
    if (now >= last - 0.5) return { launcher: now, tree: treeMiB(pid) };
    last = now;
  }
  return { launcher: last, tree: treeMiB(pid) };
}

// One round in the page: the picture and, right behind it, a small command; then the page's own
// round trip of the same text. The reply is checked against the file's data URL by its digest.
const round = (page, picture) =>
  page.evaluate(async (file) => {
    const shell = window.__KELVARON__;
    const start = performance.now();
    let later = 0;
    const reply = shell.invoke('bg_read_file', { path: file }).then((value) => ({ value, at: performance.now() }));
    const behind = shell.invoke('store_get').then(() => (later = performance.now()));
    const { value, at } = await reply;
    await behind;
    const own = performance.now();
    const copy = JSON.parse(JSON.stringify(value));
    const ownMs = performance.now() - own;
    const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(copy));
    return {
      replyMs: at - start,
      laterMs: later - start,
      ownMs,
      length: typeof value === 'string' ? value.length : -1,
      sha256: [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join(''),
    };
  }, picture);

const fakes = await startEndpointFakes();
const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvaron-bench-'));
const own = path.join(dataDir, 'community.kelvaron.launcher', 'backgrounds');
fs.mkdirSync(own, { recursive: true });
const picture = path.join(own, 'large.png');
const bytes = crypto.randomBytes(Math.round(mib * 1024 * 1024));
fs.writeFileSync(picture, bytes);
const expected = `data:image/png;base64,${bytes.toString('base64')}`;
const expectedSha = crypto.createHash('sha256').update(expected).digest('hex');

const session = await startLauncher({ binary, env: { ...fakes.env, KELVARON_NO_AUTH: '1', XDG_DATA_HOME: dataDir } });
const results = [];
let before;
try {
  const { page, pid } = session;
  await page.waitForFunction(() => document.querySelector('img.hero-bg')?.complete, { timeout: 120000 });
  before = await settledMemory(page, pid);
  for (let i = 0; i < rounds; i++) {
    let peak = residentMiB(pid);
    const sampler = setInterval(() => (peak = Math.max(peak, residentMiB(pid))), 20);
    const r = await round(page, picture).finally(() => clearInterval(sampler));
    if (r.length !== expected.length || r.sha256 !== expectedSha) {
      throw new Error(`round ${i + 1}: the reply is not the picture's data URL (${r.length} characters)`);
    }
    const after = await settledMemory(page, pid);
    results.push({ ...r, peak, after });
    console.error(`round ${i + 1}: reply ${r.replyMs.toFixed(0)} ms, own ${r.ownMs.toFixed(0)} ms, ` +
      `later command ${r.laterMs.toFixed(0)} ms, launcher ${peak.toFixed(0)} → ${after.launcher.toFixed(0)} MiB`);
  }
} catch (error) {
  error.message += `\nThe launcher's output:\n${session.output().slice(-4000)}`;
  throw error;
} finally {
  await session.stop();
  await fakes.close();
  fs.rmSync(dataDir, { recursive: true, force: true });
}

const ms = (value) => `${value.toFixed(0)} ms`;
const size = (value) => `${value.toFixed(0)} MiB`;
console.log(`\nA ${mib} MiB own picture through bg_read_file (${(expected.length / 1048576).toFixed(1)} MiB of text), ` +
  `${rounds} rounds, ${os.cpus().length} cores, load ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}:\n`);
console.log('| round | reply in the page | page\'s own round trip | ratio | later command answered | launcher peak | launcher after | all processes after |');
console.log('|---|---|---|---|---|---|---|---|');
results.forEach((r, i) => {
  console.log(`| ${i + 1} | ${ms(r.replyMs)} | ${ms(r.ownMs)} | ${(r.replyMs / r.ownMs).toFixed(2)} | ${ms(r.laterMs)} | ` +
    `${size(r.peak)} | ${size(r.after.launcher)} | ${size(r.after.tree)} |`);
});
const ratio = median(results.map((r) => r.replyMs / r.ownMs));
const lastAfter = results.at(-1).after;
console.log(`\nlauncher before: ${size(before.launcher)} (all processes ${size(before.tree)}); ` +
  `after the last round: ${size(lastAfter.launcher)} (all processes ${size(lastAfter.tree)})`);
console.log(`median ratio to the page's own round trip: ${ratio.toFixed(2)} (goal 3, stretch 1.5)`);
const missed = [
  ...(ratio > 3 ? [`the reply takes ${ratio.toFixed(2)} × the page's own round trip`] : []),
  ...(lastAfter.launcher > before.launcher + backWithinMiB
    ? [`the launcher keeps ${size(lastAfter.launcher - before.launcher)} more after delivery`] : []),
];
console.log(missed.length ? `Goals missed: ${missed.join('; ')}` : 'Every goal met.');
