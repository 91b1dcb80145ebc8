#!/usr/bin/env node
// Pictures of the main view as the X server shows the window, for comparing two builds by eye and
// by number: every animation held at one moment, at 1160 × 720 and 980 × 620. See README.md ("The
// page at rest").
//
//   node bench/view_pictures.mjs <folder> [name …]                 # default: every view
//   node bench/view_pictures.mjs --compare <before> <after> <sheets>
//
// The first writes "<view>-<width>x<height>.png" into the folder (KV_LAUNCHER names the launcher,
// as for at_rest.mjs; KV_HOLD_MS the moment, default 2300 ms). The second prints, for each picture
// in both folders, the largest difference of a colour channel, the share of pixels more than 3
// apart and the box around them, and writes both side by side into <sheets>. The sprites' frame
// timers are not held: a vehicle's rotor or flame may differ between two pictures.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startEndpointFakes } from '../tests/e2e/fake_hosts.mjs';
import { startLauncher, windowGeometry, windowPicture } from '../tests/e2e/harness.mjs';
import { holdAnimations } from '../tests/e2e/page_view.mjs';
import { decodePng, decodeXwd, difference, png } from '../tests/e2e/pictures.mjs';
import { chosenViews, prepareViewData } from './views.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const binary = process.env.KV_LAUNCHER ?? path.join(here, '../build/tests/e2e/kelvaron-launcher-e2e');
const holdMs = Number(process.env.KV_HOLD_MS ?? 2300);
const SIZES = [[1160, 720], [980, 620]];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const fileName = (view, [width, height]) => `${view.name.replace(' ', '-')}-${width}x${height}.png`;

async function takePictures(folder, names) {
  fs.mkdirSync(folder, { recursive: true });
  const fakes = await startEndpointFakes();
  try {
    for (const view of chosenViews(names)) {
      const dataDir = prepareViewData(binary, view);
      const session = await startLauncher({ binary, env: { ...fakes.env, KELVARON_NO_AUTH: '1', XDG_DATA_HOME: dataDir }, windowManager: true });
      try {
        const { page } = session;
        await page.waitForFunction(() => document.querySelector('img.hero-bg')?.complete, { timeout: 120000 });
        const { id } = await windowGeometry(session);
        await session.xdotool('windowactivate', '--sync', id);
        await sleep(2500); // the moving layers join and every one-off fade-in ends
        for (const [width, height] of SIZES) {
          await session.xdotool('windowsize', '--sync', id, width, height);
          await page.waitForFunction((w, h) => innerWidth === w && innerHeight === h, { timeout: 30000 }, width, height);
          // Held twice: an animation that starts meanwhile is held by the second.
          for (let i = 0; i < 2; i++) {
            await holdAnimations(page, holdMs);
            await sleep(750);
          }
          const shown = decodeXwd(await windowPicture(session));
          fs.writeFileSync(path.join(folder, fileName(view, [width, height])), png(shown.width, shown.height, (x, y) => shown.rgba.subarray((y * shown.width + x) * 4, (y * shown.width + x) * 4 + 4)));
        }
        console.log(`${view.name}: taken`);
      } finally {
        await session.stop();
        fs.rmSync(dataDir, { recursive: true, force: true });
      }
    }
  } finally {
    await fakes.close();
  }
}

function compare(before, after, sheets) {
  fs.mkdirSync(sheets, { recursive: true });
  for (const name of fs.readdirSync(before).filter((n) => n.endsWith('.png')).sort()) {
    if (!fs.existsSync(path.join(after, name))) continue;
    const a = decodePng(fs.readFileSync(path.join(before, name)));
    const b = decodePng(fs.readFileSync(path.join(after, name)));
    if (a.width !== b.width || a.height !== b.height) {
      console.log(`${name}: sizes differ (${a.width} × ${a.height} and ${b.width} × ${b.height})`);
      continue;
    }
    const { largest, apart, box } = difference(a, b, 3);
    const where = box ? `, within (${box.left}, ${box.top})–(${box.right}, ${box.bottom})` : '';
    console.log(`${name}: largest difference ${largest}, ${((100 * apart) / (a.width * a.height)).toFixed(3)} % of pixels more than 3 apart${where}`);
    const gap = 10;
    const white = [255, 255, 255, 255];
    const side = (x, y) => (x < a.width ? a.rgba.subarray((y * a.width + x) * 4, (y * a.width + x) * 4 + 4) : x < a.width + gap ? white : b.rgba.subarray((y * a.width + x - a.width - gap) * 4, (y * a.width + x - a.width - gap) * 4 + 4));
    fs.writeFileSync(path.join(sheets, name), png(2 * a.width + gap, a.height, side));
  }
}

const args = process.argv.slice(2);
if (args[0] === '--compare' && args.length === 4) compare(args[1], args[2], args[3]);
else if (args.length >= 1 && !args[0].startsWith('--')) await takePictures(args[0], args.slice(1));
else {
  console.error('usage: view_pictures.mjs <folder> [name …] | --compare <before> <after> <sheets>');
  process.exit(2);
}
