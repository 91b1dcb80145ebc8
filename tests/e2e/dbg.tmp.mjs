import { startLauncher } from './harness.mjs';
const s = await startLauncher();
const t = (p, ms=5000) => Promise.race([p, new Promise(r => setTimeout(() => r('timeout'), ms))]);
try {
  console.log('schedule', await t(s.page.evaluate(() => { setTimeout(() => { window.__opened = String(window.open('kelvaron://app/index.html')); }, 100); return 1; })));
  await new Promise(r => setTimeout(r, 1500));
  console.log('after', await t(s.call('app_version')));
  console.log('opened', await t(s.page.evaluate(() => window.__opened)));
} finally { console.log(s.output().slice(-1500)); await s.stop(); }
