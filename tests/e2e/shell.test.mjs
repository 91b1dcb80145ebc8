// The window, its page and the command bridge of the real launcher.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { artifactsDir, startLauncher, waitFor, windowGeometry } from './harness.mjs';

// A 2 × 2 opaque PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFklEQVR4nGNkYPj/n4GBgYGJgYGBAQAdTgIEyFhHFgAAAABJRU5ErkJggg==',
  'base64',
);

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let session;
before(async () => {
  session = await startLauncher();
});
after(async () => {
  await session?.stop();
});

describe('command bridge', () => {
  it('answers a program command', async () => {
    assert.deepEqual(await session.call('app_version'), { ok: true, value: '1.4.45' });
  });

  it('answers the store object to the page, as "launcher.json" holds it after a change', async () => {
    const store = await session.invoke('store_get');
    assert.deepEqual(Object.keys(store), ['settings', 'skin', 'backgrounds', 'lastVersion', 'lastServer', 'auth']);
    assert.deepEqual(Object.keys(store.settings), [
      'nickname', 'authUrl', 'backgroundId', 'scene', 'userTheme', 'javaPath', 'memoryMb', 'jvmArgs',
      'resolutionW', 'resolutionH', 'fullscreen', 'serverAddress', 'autoJoin', 'closeOnPlay',
    ]);
    // A first start: the empty store with the start-up repairs, no account; the two built-in
    // addresses are the build's own.
    const { authUrl, serverAddress, ...settings } = store.settings;
    assert.match(authUrl, /^https:\/\/./);
    assert.notEqual(serverAddress, '');
    assert.deepEqual({ ...store, settings }, {
      settings: {
        nickname: '', backgroundId: '', scene: 'heli', userTheme: null, javaPath: null, memoryMb: 4096,
        jvmArgs: '', resolutionW: 1920, resolutionH: 1080, fullscreen: false, autoJoin: false, closeOnPlay: false,
      },
      skin: null,
      backgrounds: [],
      lastVersion: '1.21.1',
      lastServer: '',
      auth: null,
    });
    const storeFile = path.join(session.dataDir, 'community.kelvaron.launcher', 'launcher.json');
    assert.equal(fs.existsSync(storeFile), false);  // the repairs reach the file with the first save

    await session.invoke('store_set_settings', { patch: { memoryMb: 2048 } });
    const changed = await session.invoke('store_get');
    assert.deepEqual(changed, { ...store, settings: { ...store.settings, memoryMb: 2048 } });
    assert.deepEqual(JSON.parse(fs.readFileSync(storeFile, 'utf8')), changed);
  });

  it('rejects an unknown command with its name as sent', async () => {
    assert.deepEqual(await session.call('nope'), { ok: false, error: 'Command nope not found' });
    assert.deepEqual(await session.call('App_version'), { ok: false, error: 'Command App_version not found' });
  });

  it('refuses the shell\'s own operations that the window is not granted', async () => {
    for (const op of ['plugin:app|version', 'plugin:opener|open_url', 'plugin:shell|open', 'plugin:event|emit']) {
      assert.deepEqual(await session.call(op, { url: 'https://example.invalid/' }), {
        ok: false,
        error: `shell operation ${op} is not allowed for window main`,
      });
    }
  });

  it('lets the page subscribe to events and release the subscription', async () => {
    const released = await session.page.evaluate(async () => {
      const unlisten = await window.__KELVARON__.listen('game:progress', () => {});
      return unlisten().then(() => 'released');
    });
    assert.equal(released, 'released');
  });

  it('answers calls in the order they were made', async () => {
    const replies = await session.page.evaluate(() =>
      Promise.all(['app_version', 'nope', 'win_is_maximized', 'app_version'].map((name) =>
        window.__KELVARON__.invoke(name).catch((e) => `rejected: ${e}`))),
    );
    assert.deepEqual(replies, ['1.4.45', 'rejected: Command nope not found', false, '1.4.45']);
  });

  it('keeps the shell API fixed and the channel out of the page\'s reach', async () => {
    const seen = await session.page.evaluate(() => {
      const original = window.__KELVARON__;
      try {
        window.__KELVARON__ = { invoke: () => 'forged' };
      } catch {}
      return { same: window.__KELVARON__ === original, frozen: Object.isFrozen(original), channel: typeof QWebChannel };
    });
    assert.deepEqual(seen, { same: true, frozen: true, channel: 'undefined' });
  });
});

describe('window', () => {
  it('opens centred at 1160 × 720 without a system frame', async () => {
    const geometry = await windowGeometry(session);
    assert.deepEqual([geometry.width, geometry.height], [1160, 720]);
    assert.deepEqual([geometry.x, geometry.y], [(1600 - 1160) / 2, (1000 - 720) / 2]);
    assert.deepEqual(await session.page.evaluate(() => [innerWidth, innerHeight]), [1160, 720]);
  });

  it('shows the page and saves a picture of it', async () => {
    await session.page.waitForSelector('.login-card');
    assert.equal(await session.page.title(), 'Kelvaron Launcher');
    await session.page.screenshot({ path: path.join(artifactsDir(), 'e2e-shell-window.png') });
  });

  it('moves by its title bar and resizes from its edges, never below 980 × 620', async () => {
    const x = (...args) => session.xdotool(...args);
    // The X server reports the window's place once the launcher has handled the last motion.
    const settlesAt = async (expected) => {
      let last;
      const same = () => ['x', 'y', 'width', 'height'].every((k) => last[k] === expected[k]);
      await waitFor('the window to settle', async () => same((last = await windowGeometry(session))), {
        timeoutMs: 5000,
      }).catch(() => {});
      assert.deepEqual(
        { x: last.x, y: last.y, width: last.width, height: last.height },
        expected,
      );
    };
    const start = await windowGeometry(session);
    // Press in the title bar, away from the window buttons, and drag.
    await x('mousemove', start.x + 400, start.y + 25);
    await x('mousedown', 1);
    await pause(100); // the page hands the press to the window through the bridge
    for (let i = 0; i < 5; i++) await x('mousemove_relative', '--', 10, 8);
    await x('mouseup', 1);
    const moved = { x: start.x + 50, y: start.y + 40, width: 1160, height: 720 };
    await settlesAt(moved);

    // Pull the bottom-right corner far inwards: the window stops at its minimum size.
    await x('mousemove', moved.x + moved.width - 2, moved.y + moved.height - 2);
    await x('mousedown', 1);
    for (let i = 0; i < 5; i++) await x('mousemove_relative', '--', -100, -60);
    await x('mouseup', 1);
    await settlesAt({ x: moved.x, y: moved.y, width: 980, height: 620 });
  });

  it('toggles maximised on the page\'s window commands', async () => {
    assert.deepEqual(await session.call('win_is_maximized'), { ok: true, value: false });
    await session.call('win_maximize');
    assert.deepEqual(await session.call('win_is_maximized'), { ok: true, value: true });
    await session.call('win_maximize');
    assert.deepEqual(await session.call('win_is_maximized'), { ok: true, value: false });
  });
});

describe('page security', () => {
  it('puts the policy first in the document head with the script directive added', async () => {
    const meta = await session.page.evaluate(() => {
      const first = document.head.firstElementChild;
      return [first.httpEquiv, first.content];
    });
    assert.deepEqual(meta, [
      'Content-Security-Policy',
      "default-src 'self' ipc: http://ipc.localhost; img-src 'self' asset: http://asset.localhost data:; " +
        "style-src 'self' 'unsafe-inline'; font-src 'self' data:; " +
        "script-src 'self' 'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='",
    ]);
  });

  it('runs no inline script but applies inline styles', async () => {
    const result = await session.page.evaluate(async () => {
      const script = document.createElement('script');
      script.textContent = 'window.__inlineRan = true;';
      document.body.appendChild(script);
      const probe = document.createElement('div');
      probe.setAttribute('style', 'width: 37px');
      document.body.appendChild(probe);
      await new Promise((resolve) => setTimeout(resolve, 50));
      const width = probe.getBoundingClientRect().width;
      probe.remove();
      script.remove();
      return { ran: window.__inlineRan === true, width };
    });
    assert.deepEqual(result, { ran: false, width: 37 });
  });

  it('loads local pictures through the file protocol, and nothing else from disk or the web', async () => {
    const picture = path.join(session.home, 'мой фон.png');
    fs.writeFileSync(picture, PNG);
    const notPicture = path.join(session.home, 'launcher.json');
    fs.writeFileSync(notPicture, '{}');
    const server = http.createServer((_, res) => res.writeHead(200, { 'content-type': 'image/png' }).end(PNG));
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const outside = `http://127.0.0.1:${server.address().port}/picture.png`;
    try {
      const loads = await session.page.evaluate(
        (sources) =>
          Promise.all(sources.map((src) => new Promise((resolve) => {
            const img = new Image();
            img.onload = () => resolve(img.naturalWidth);
            img.onerror = () => resolve('blocked');
            img.src = src;
          }))),
        await session.page.evaluate(
          (files, web) => [...files.map((f) => window.__KELVARON__.convertFileSrc(f)), web],
          [picture, notPicture],
          outside,
        ),
      );
      assert.deepEqual(loads, [2, 'blocked', 'blocked']);
    } finally {
      server.close();
    }
  });

  it('stays on its own origin', async () => {
    const href = await session.page.evaluate(async () => {
      location.href = 'http://127.0.0.1:9/';
      await new Promise((resolve) => setTimeout(resolve, 300));
      return location.href;
    });
    assert.equal(href, 'kelvaron://app/index.html');
    assert.deepEqual(await session.call('app_version'), { ok: true, value: '1.4.45' });
  });
});

describe('closing', () => {
  it('ends the program when the page closes the window and nothing holds it open', async () => {
    await session.send('win_close');
    await waitFor('the launcher to end', () => session.exited(), { timeoutMs: 30000 });
    assert.equal(session.exitCode(), 0);
  });
});
