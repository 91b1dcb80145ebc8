import { startLauncher } from './harness.mjs';
import puppeteer from 'puppeteer-core';
const s = await startLauncher();
const t = (p, ms=5000) => Promise.race([p, new Promise(r => setTimeout(() => r('timeout'), ms))]);
try {
  await s.page.evaluate(() => { setTimeout(() => { window.__opened = String(window.open('kelvaron://app/index.html')); }, 2000); return 1; });
  const url = s.browser.wsEndpoint();
  await s.browser.disconnect();
  await new Promise(r => setTimeout(r, 4000));
  const b = await puppeteer.connect({ browserWSEndpoint: url, defaultViewport: null });
  const page = (await b.pages()).find(p => p.url().startsWith('kelvaron://'));
  console.log('opened', await t(page.evaluate(() => window.__opened)));
  await b.disconnect();
} finally { await s.stop(); }
