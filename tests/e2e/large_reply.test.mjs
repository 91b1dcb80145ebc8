// Large replies (an own picture of megabytes) reach the page whole, as the same value, and in
// their turn among the other commands' replies.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';
import { startLauncher, waitFor } from './harness.mjs';

let session;
let folder;
before(async () => {
  session = await startLauncher();
  folder = path.join(session.dataDir, 'community.kelvaron.launcher', 'backgrounds');
  fs.mkdirSync(folder, { recursive: true });
});
after(async () => {
  await session?.stop();
});

const MIME = { png: 'image/png', jpg: 'image/jpeg', webp: 'image/webp' };

// An own picture of random bytes; gives back its path and the data URL the page must receive.
function ownPicture(name, size) {
  const bytes = crypto.randomBytes(size);
  const file = path.join(folder, name);
  fs.writeFileSync(file, bytes);
  return { file, url: `data:${MIME[path.extname(name).slice(1)]};base64,${bytes.toString('base64')}` };
}

const digest = (text) => crypto.createHash('sha256').update(text).digest('hex');

// What the page received, told by its type, length and digest (megabytes stay in the page).
const received = (file) =>
  session.page.evaluate(async (path) => {
    const value = await window.__KELVARON__.invoke('bg_read_file', { path });
    if (typeof value !== 'string') return { type: typeof value };
    const sum = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(value));
    return {
      type: 'string',
      length: value.length,
      head: value.slice(0, 30),
      sha256: [...new Uint8Array(sum)].map((b) => b.toString(16).padStart(2, '0')).join(''),
    };
  }, file);

it('gives the page each own picture as its data URL, from a few bytes to several MiB', async () => {
  // Around 256 KiB of reply text, one just under and one just over, and a 4K wallpaper's size.
  const sizes = [['tiny.png', 100], ['under.jpg', 196587], ['over.jpg', 196590], ['wallpaper.webp', 6 << 20]];
  for (const [name, size] of sizes) {
    const { file, url } = ownPicture(name, size);
    assert.deepEqual(await received(file), {
      type: 'string', length: url.length, head: url.slice(0, 30), sha256: digest(url),
    }, name);
  }
});

it('answers in the order of the calls, a large picture, the commands after it and a refused one alike', async () => {
  const large = ownPicture('large.png', 8 << 20);
  const small = ownPicture('small.png', 1000);
  const replies = await session.page.evaluate(async (largeFile, smallFile) => {
    const shell = window.__KELVARON__;
    const order = [];
    const note = (what) => [(value) => order.push([what, typeof value === 'string' ? value.slice(0, 22) : value]),
      (error) => order.push([what, `rejected: ${error}`])];
    await Promise.all([
      shell.invoke('bg_read_file', { path: largeFile }).then(...note('large')),
      shell.invoke('app_version').then(...note('app_version')),
      shell.invoke('no_such_command').then(...note('unknown')),
      shell.invoke('bg_read_file', { path: smallFile }).then(...note('small')),
      shell.invoke('bg_read_file', { path: largeFile }).then(...note('large again')),
      shell.invoke('bg_read_file', { path: `${largeFile}.missing` }).then(...note('missing')),
    ]);
    return order;
  }, large.file, small.file);
  assert.deepEqual(replies, [
    ['large', 'data:image/png;base64,'],
    ['app_version', '1.4.45'],
    ['unknown', 'rejected: Command no_such_command not found'],
    ['small', 'data:image/png;base64,'],
    ['large again', 'data:image/png;base64,'],
    ['missing', null],
  ]);
});

// Reads `address` from a document of the window (the page's own unless another frame is named):
// the status and the body, or 'failed'.
const read = (address, frame = session.page) =>
  frame.evaluate((a) => new Promise((resolve) => {
    const request = new XMLHttpRequest();
    request.open('GET', a);
    request.onload = () => resolve({ status: request.status, body: request.responseText });
    request.onerror = () => resolve('failed');
    request.send();
  }), address);
const statusOf = async (address, frame) => (await read(address, frame)).status ?? 'failed';

// Asks for an own picture as the page does, but the page never fetches the large reply: the
// address it would have read is given back instead, its reply still parked in the launcher.
const unfetchedReply = (file) =>
  session.page.evaluate(async (path) => {
    const open = XMLHttpRequest.prototype.open;
    let parked = null;
    XMLHttpRequest.prototype.open = function (method, address, ...rest) {
      if (String(address).startsWith('/.replies/')) {
        parked = `kelvaron://app${address}`;
        return open.call(this, method, '/.replies/withheld', ...rest);
      }
      return open.call(this, method, address, ...rest);
    };
    try {
      await window.__KELVARON__.invoke('bg_read_file', { path }).catch(() => {});
    } finally {
      XMLHttpRequest.prototype.open = open;
    }
    return parked;
  }, file);

it('hands a large reply out once, to the page that asked, and to nobody by a guessed key', async () => {
  const { file, url } = ownPicture('once.png', 1 << 20);
  const requested = [];
  const seen = (request) => requested.push(request.url());
  session.page.on('request', seen);
  try {
    assert.equal((await received(file)).sha256, digest(url));
  } finally {
    session.page.off('request', seen);
  }
  const parked = requested.filter((address) => address.startsWith('kelvaron://app/.replies/'));
  assert.equal(parked.length, 1, requested.join('\n'));
  assert.equal(await statusOf(parked[0]), 'failed', 'the same key a second time');
  assert.equal(await statusOf(`kelvaron://app/.replies/${'0'.repeat(32)}`), 'failed', 'a guessed key');
});

it('serves a parked reply to the launcher\'s page only, not to another document holding its key', async () => {
  const { file, url } = ownPicture('stranger.png', 1 << 20);
  const parked = await unfetchedReply(file);
  assert.match(parked ?? '', /^kelvaron:\/\/app\/\.replies\/[0-9a-f]{32}$/);

  // A sandboxed frame inside the page: a document of an origin of its own.
  await session.page.evaluate(() => {
    const frame = document.createElement('iframe');
    frame.name = 'stranger';
    frame.sandbox = 'allow-scripts';
    document.body.append(frame);
  });
  const stranger = await waitFor('the sandboxed frame', () => session.page.frames().find((f) => f.name() === 'stranger'));
  try {
    assert.equal(await stranger.evaluate(() => String(window.origin)), 'null');
    assert.equal(await statusOf(parked, stranger), 'failed');
  } finally {
    await session.page.evaluate(() => document.querySelector('iframe[name="stranger"]').remove());
  }
  // Refused, the reply is still there for the page.
  assert.deepEqual(await read(parked), { status: 200, body: `"${url}"` });
});

it('drops the large replies that a reloaded page never fetched', async () => {
  const before = await unfetchedReply(ownPicture('read.png', 1 << 20).file);
  const left = await unfetchedReply(ownPicture('left.png', 1 << 20).file);
  assert.equal(await statusOf(before), 200, 'a reply not fetched waits until the page reads it');

  await session.page.reload();
  await session.page.waitForFunction(() => document.readyState === 'complete' && !!window.__KELVARON__);
  assert.equal(await statusOf(left), 'failed');
});
