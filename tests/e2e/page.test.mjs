// The page's screens in the real window: the login form against a loopback account API, the main
// view and its dialogs, a refused launch's toast, and all of them at the window's smallest size.
import assert from 'node:assert/strict';
import { after, before, it } from 'node:test';
import { jsonReply, startEndpointFakes } from './fake_hosts.mjs';
import { e2eLauncherBinary, startLauncher } from './harness.mjs';
import { clickButton, insideWindow, picture, resizeWindow, textOf, waitForText } from './page_view.mjs';

const ACCOUNT = { token: 'kv-page-e2e-token-0001', nick: 'Steve', uuid: '5f1c7a52-1b33-4c5e-9f2d-7a0b3c4d5e6f' };
const PASSWORD = 'correct horse battery';
const DIALOGS = [
  ['Профиль', 'Профиль'],
  ['Сменить фон', 'Фон лаунчера'],
  ['Workshop — темы оформления', 'Workshop — стилистики лаунчера'],
  ['Настройки', 'Настройки'],
];

const accountCalls = [];
let fakes;
let session;
let page;

before(async () => {
  const account = (reply) => (request, body) => {
    const parsed = JSON.parse(body.toString('utf8'));
    accountCalls.push({ path: request.url, body: parsed });
    return reply(parsed);
  };
  fakes = await startEndpointFakes({
    routes: {
      auth: [
        ['POST /api/auth/login', account((body) => (body.nick === ACCOUNT.nick && body.password === PASSWORD
          ? jsonReply({ ok: true, ...ACCOUNT })
          : jsonReply({ ok: false, error: 'Неверный ник или пароль.' }, 401)))],
        ['POST /api/auth/validate', account((body) => jsonReply({ ok: body.token === ACCOUNT.token, nick: ACCOUNT.nick, uuid: ACCOUNT.uuid }))],
        ['POST /api/auth/logout', account(() => jsonReply({ ok: true }))],
      ],
    },
  });
  session = await startLauncher({ binary: e2eLauncherBinary(), env: fakes.env });
  page = session.page;
});

after(async () => {
  await session?.stop();
  await fakes?.close();
});

const nickField = '.login-card input[autocomplete="username"]';
const passwordField = '.login-card input[type="password"]';

async function typeInto(selector, text) {
  await page.focus(selector);
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyA');
  await page.keyboard.up('Control');
  await page.keyboard.press('Backspace');
  await page.keyboard.type(text);
}

it('signs in through the login form after its checks and a refused password', async () => {
  await page.waitForSelector('.login-card');
  assert.equal(await textOf(page, '.login-card h2'), 'Вход в аккаунт');
  await picture(session, 'page-login');

  await clickButton(page, 'ВОЙТИ');
  await waitForText(page, '.form-error', 'Введите игровой ник.');
  await typeInto(nickField, 'Steve');
  await typeInto(passwordField, 'wrong');
  await page.keyboard.press('Enter');
  await waitForText(page, '.form-error', 'Неверный ник или пароль.');
  assert.equal(await page.$eval(nickField, (input) => input.value), 'Steve');
  await picture(session, 'page-login-error');

  await typeInto(passwordField, PASSWORD);
  await clickButton(page, 'ВОЙТИ');
  await waitForText(page, '.play-btn', 'ИГРАТЬ');
  assert.deepEqual(accountCalls.at(-1), { path: '/api/auth/login', body: { nick: 'Steve', password: PASSWORD } });
  assert.equal(await textOf(page, '.hero h1'), 'Kelvaron Community');
  assert.equal(await textOf(page, '.playbar-server'), 'Create');
  await picture(session, 'page-main');
});

it('names the server in a tooltip beside its chip', async () => {
  await page.hover('.server-chip');
  await page.waitForSelector('.side-tip', { visible: true });
  assert.equal(await textOf(page, '.side-tip'), 'Kelvaron Community');
  const [tip, chip] = await Promise.all(['.side-tip', '.server-chip'].map((s) => page.$eval(s, (e) => e.getBoundingClientRect().toJSON())));
  assert.ok(tip.left >= chip.right && tip.top < chip.bottom && chip.top < tip.bottom, JSON.stringify({ tip, chip }));
  await picture(session, 'page-tooltip');
  await page.mouse.move(600, 300);
});

// Opens each dialog from its button, looks at it and closes it with Escape.
async function eachDialog(look) {
  for (const [index, [button, title]] of DIALOGS.entries()) {
    await clickButton(page, button);
    await waitForText(page, '.modal-title', title);
    await new Promise((resolve) => setTimeout(resolve, 300)); // the opening animation
    await look(title);
    await picture(session, `page-dialog-${index}`);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('.modal'));
  }
}

it('opens each dialog from its button, and Escape closes it', async () => {
  await eachDialog(async () => {});
});

it('after sign-out stays in the main view and shows the refused launch as a toast', async () => {
  // The native side answers in call order: the launch comes after the sign-out.
  await clickButton(page, 'Выйти');
  await clickButton(page, 'ИГРАТЬ');
  await waitForText(page, '.toast', 'Сначала войдите в аккаунт Kelvaron.');
  await waitForText(page, '.play-btn', 'ИГРАТЬ');
  assert.equal(accountCalls.at(-1).path, '/api/auth/logout');
  await picture(session, 'page-toast');
});

it('keeps the login card, every dialog and the toast inside the window at 980 × 620', async () => {
  await resizeWindow(session, 980, 620);
  await picture(session, 'page-main');
  await eachDialog(async (title) => assert.ok(await insideWindow(page, '.modal'), title));

  await clickButton(page, 'ИГРАТЬ');
  await waitForText(page, '.toast', 'Сначала войдите в аккаунт Kelvaron.');
  assert.ok(await insideWindow(page, '.toast'));
  assert.ok(await insideWindow(page, '.playbar'));
  await picture(session, 'page-toast');

  // Signed out: the next start shows the login screen.
  await page.reload();
  await page.waitForSelector('.login-card');
  assert.ok(await insideWindow(page, '.login-card'));
  await clickButton(page, 'ВОЙТИ');
  await waitForText(page, '.form-error', 'Введите игровой ник.');
  assert.ok(await insideWindow(page, '.login-card'));
  await picture(session, 'page-login');
});
