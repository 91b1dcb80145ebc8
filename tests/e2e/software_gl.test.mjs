// The web engine on a software GL driver (Xvfb's Mesa llvmpipe): WebGL stays on (the 3D skin
// preview), while the page's own rasterising and compositing go to Chromium's software paths; the
// user's switches stay, and nothing the launcher starts inherits its start-up setting for Mesa.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';
import { startEndpointFakes } from './fake_hosts.mjs';
import { e2eLauncherBinary, startLauncher, waitFor, windowGeometry, windowPicture } from './harness.mjs';
import { holdAnimations } from './page_view.mjs';
import { decodePng, decodeXwd, difference } from './pictures.mjs';

let fakes;
let session;
let tools;

before(async () => {
  fakes = await startEndpointFakes();
  // A stand-in for the desktop's opener, which notes the environment it was started with.
  tools = fs.mkdtempSync(path.join(process.env.TMPDIR ?? '/tmp', 'kv-opener-'));
  fs.writeFileSync(path.join(tools, 'xdg-open'), `#!/bin/sh\nenv > "${tools}/env.tmp" && mv "${tools}/env.tmp" "${tools}/env"\n`, { mode: 0o755 });
  session = await startLauncher({
    binary: e2eLauncherBinary(),
    env: {
      ...fakes.env,
      KELVARON_NO_AUTH: '1',
      QTWEBENGINE_CHROMIUM_FLAGS: '--disable-logging',
      PATH: `${tools}:${process.env.PATH}`,
    },
  });
  await session.page.waitForSelector('.stage .hero', { timeout: 60000 });
  // The scene's dashes come once their strips are drawn, in slices after the path appears: until
  // then the page still gains animations that a hold taken earlier would not hold.
  await session.page.waitForSelector('.traj-cell', { timeout: 60000 });
});
after(async () => {
  await session?.stop();
  await fakes?.close();
  if (tools) fs.rmSync(tools, { recursive: true, force: true });
});

// The launcher's descendants, from /proc: [{ pid, cmdline }].
function descendants(root) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {}
  }
  const found = [];
  const visit = (pid) => {
    for (const child of children.get(pid) ?? []) {
      const read = (name) => fs.readFileSync(`/proc/${child}/${name}`, 'utf8');
      try {
        // The engine's processes write their switches into their title, blank-separated.
        const cmdline = read('cmdline').split(/[\0 ]/).filter(Boolean);
        found.push({ pid: child, cmdline });
      } catch {}
      visit(child);
    }
  };
  visit(root);
  return found;
}

it('draws WebGL through the software driver', async () => {
  const webgl = await session.page.evaluate(() => {
    const canvas = document.createElement('canvas');
    const gl = canvas.getContext('webgl2') ?? canvas.getContext('webgl');
    if (!gl) return null;
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    gl.clearColor(0.2, 0.4, 0.6, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    const pixel = new Uint8Array(4);
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    return { renderer: info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : '', pixel: [...pixel] };
  });
  assert.ok(webgl, 'no WebGL context');
  assert.match(webgl.renderer, /llvmpipe/);
  assert.deepEqual(webgl.pixel, [51, 102, 153, 255]);
});

it('leaves rasterising and compositing to the engine\'s software paths', async () => {
  const cdp = await session.browser.target().createCDPSession();
  try {
    const { gpu } = await cdp.send('SystemInfo.getInfo');
    const status = gpu.featureStatus;
    assert.deepEqual(
      { compositing: status.gpu_compositing, rasterization: status.rasterization, webgl: status.webgl },
      { compositing: 'disabled_software', rasterization: 'disabled_software', webgl: 'enabled_readback' },
    );
  } finally {
    await cdp.detach().catch(() => {});
  }
});

it('starts the engine\'s renderer with the user\'s switches and the software compositing', () => {
  const engine = descendants(session.pid).filter((p) => p.cmdline.some((arg) => arg.startsWith('--type=')));
  assert.ok(engine.some((p) => p.cmdline.includes('--type=renderer')), JSON.stringify(engine.map((p) => p.cmdline)));
  const renderer = engine.find((p) => p.cmdline.includes('--type=renderer')).cmdline;
  for (const flag of ['--disable-logging', '--disable-gpu-compositing']) assert.ok(renderer.includes(flag), `${flag} missing: ${renderer.join(' ')}`);
});

it('starts other programs without its start-up setting for Mesa', async () => {
  await session.invoke('app_open_game_dir');
  const env = await waitFor('the opener', () => fs.existsSync(path.join(tools, 'env')) && fs.readFileSync(path.join(tools, 'env'), 'utf8'));
  const lines = env.split('\n');
  assert.ok(lines.includes('QTWEBENGINE_CHROMIUM_FLAGS=--disable-logging --ignore-gpu-blocklist --disable-gpu-compositing --disable-gpu-rasterization'), env);
  assert.deepEqual(lines.filter((line) => line.startsWith('GALLIVM_PERF=')), []);
});

// The window presents the engine's frames without GL of its own: what the X server shows is what
// the page drew, at the first size and after a resize.
it('shows the page\'s own picture in the window, also after a resize', async () => {
  const { page } = session;
  const { id } = await windowGeometry(session);
  for (const [width, height] of [[1160, 720], [980, 620]]) {
    await session.xdotool('windowsize', '--sync', id, width, height);
    await page.waitForFunction((w, h) => innerWidth === w && innerHeight === h, { timeout: 30000 }, width, height);
    // Every animation held at one moment, so that both pictures are of the same frame. The
    // sprite's own timer still turns its rotor and takes the held tilt along at its next frame,
    // so the page's picture is taken again beside each of the window's.
    await holdAnimations(page, 2000);
    await waitFor(`the window at ${width} × ${height} showing the page`, async () => {
      const drawn = decodePng(await page.screenshot({ type: 'png' }));
      const shown = decodeXwd(await windowPicture(session));
      if (shown.width !== width || shown.height !== height) return false;
      return difference(drawn, shown, 8).apart < 0.001 * width * height;
    }, { timeoutMs: 30000, intervalMs: 500 });
  }
});
