// The Workshop dialog in the real window: installing a built-in work recolours the page,
// a theme made in the editor is published under the player's works, "Сброс" brings back the
// background's palette, and the theme travels through a ".kvstyle" file and back. The test
// build answers the native file dialogs from the folder named by KV_E2E_DIALOGS.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startEndpointFakes } from './fake_hosts.mjs';
import { e2eLauncherBinary, startLauncher, waitFor } from './harness.mjs';
import { picture, resizeWindow } from './page_view.mjs';


const WORKSHOP_BUTTON = 'button[title="Workshop — темы оформления"]';
const NATURE_ACCENT = '#d99a2b';  // the palette of the category "Природа"
const AMBER_ACCENT = '#c4963e';
const EDITOR_ACCENT = '#12ab34';
const THEME_NAME = 'Ночь E2E';

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvaron-workshop-e2e-'));
const dialogs = path.join(work, 'dialogs');
const exported = path.join(work, 'exported.kvstyle');
fs.mkdirSync(dialogs);

let fakes;
let session;
let page;
let nature;  // a built-in picture of the category "Природа"

const accent = () =>
  page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--accent').trim());
const accentBecomes = (value) =>
  waitFor(`--accent to become ${value}`, async () => (await accent()) === value, { timeoutMs: 15000 });
const textOf = (selector) => page.$eval(selector, (el) => el.textContent).catch(() => null);
const statusBecomes = (text) =>
  waitFor(`the status "${text}"`, async () => (await textOf('.ws-status')) === text, { timeoutMs: 15000 });

// Clicks the button whose text is `label`, inside the first element matching `within`.
async function clickIn(label, within = '.modal') {
  const clicked = await page.evaluate(
    (l, w) => {
      const root = document.querySelector(w);
      const button = [...(root?.querySelectorAll('button') ?? [])].find((b) => b.textContent.trim() === l);
      button?.click();
      return !!button;
    },
    label,
    within,
  );
  assert.ok(clicked, `no button "${label}" in ${within}`);
}

// What assistive technology is told of the element: its role, and its name where it has one.
async function announced(selector) {
  const node = await page.accessibility.snapshot({ root: await page.$(selector), interestingOnly: false });
  return node?.name ? { role: node.role, name: node.name } : { role: node?.role };
}

const cardTitles = () => page.$$eval('.ws-item .ws-item-info b', (els) => els.map((el) => el.textContent));

async function cardOf(title) {
  const index = await page.$$eval(
    '.ws-item',
    (cards, t) => cards.findIndex((c) => c.querySelector('.ws-item-info b')?.textContent === t),
    title,
  );
  assert.notEqual(index, -1, `no card "${title}"`);
  return `.ws-item:nth-child(${index + 1})`;
}

// Sets a form control's value as the player's input would, then lets the page see it.
function setInput(selector, value) {
  return page.$eval(
    selector,
    (el, v) => {
      const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
      Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, v);
      el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
    },
    value,
  );
}

// Pictures to look at, not checks: the frame's and the cards' entrance run on animation frames,
// which come slowly on a busy machine, so the wait for them is bounded and the picture is taken
// regardless; then the 0.45 s colour fade.
async function screenshots(name) {
  for (const [width, height] of [[1160, 720], [980, 620]]) {
    await resizeWindow(session, width, height);
    await page
      .waitForFunction(
        () => [...document.querySelectorAll('.modal, .ws-item')].every((el) => {
          const style = getComputedStyle(el);
          return style.transform === 'none' && style.opacity === '1';
        }),
        { timeout: 10000, polling: 100 },
      )
      .catch(() => {});
    await new Promise((resolve) => setTimeout(resolve, 600));
    await picture(session, `e2e-workshop-${name}`);
  }
  await resizeWindow(session, 1160, 720);
}

before(async () => {
  // Nothing here needs an outside host; the fakes answer 404 to anything.
  fakes = await startEndpointFakes();
  session = await startLauncher({
    binary: e2eLauncherBinary(),
    env: { ...fakes.env, KELVARON_NO_AUTH: '1', KV_E2E_DIALOGS: dialogs },
  });
  page = session.page;
  // Pick a built-in picture of the category "Природа" and start again with it chosen.
  await page.waitForSelector(WORKSHOP_BUTTON, { timeout: 60000 });
  nature = (await session.invoke('backgrounds_list')).find((b) => b.category === 'Природа');
  assert.ok(nature, 'a built-in picture of the category "Природа"');
  await session.invoke('store_set_settings', { patch: { backgroundId: nature.id } });
  await page.reload();
  await page.waitForSelector(WORKSHOP_BUTTON, { timeout: 60000 });
  await accentBecomes(NATURE_ACCENT);
});

after(async () => {
  await session?.stop();
  await fakes?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

describe('Workshop dialog', () => {
  it('opens on the three built-in works', async () => {
    await page.click(WORKSHOP_BUTTON);
    await page.waitForSelector('.modal .ws-item');
    assert.equal(await textOf('.modal-title'), 'Workshop — стилистики лаунчера');
    await waitFor('the catalogue', async () => (await cardTitles()).length === 3);
    assert.deepEqual(await cardTitles(), ['Amber Create', 'Aurora Night', 'Neon City']);
    assert.equal(await textOf('.ws-count'), '3 работ');
    assert.deepEqual(await announced('.ws-search input'), { role: 'textbox', name: 'Поиск' });
    assert.deepEqual(await announced('.server-chip'), { role: 'button', name: 'Kelvaron Community' });
  });

  it('installs a built-in work: its badge shows and the page takes its accent', async () => {
    await clickIn('Установить', await cardOf('Amber Create'));
    await statusBecomes('«Amber Create» установлена');
    const card = await cardOf('Amber Create');
    await page.waitForSelector(`${card}.installed .ws-item-badge`, { timeout: 15000 });
    assert.equal(await textOf(`${card} .ws-item-badge`), 'Установлена');
    assert.equal(await textOf(`${card} .ws-install`), 'Выбрано');
    await accentBecomes(AMBER_ACCENT);
    assert.equal(
      await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--blue-2').trim()),
      AMBER_ACCENT,
    );
    await screenshots('gallery');
  });

  it('publishes a theme made in the editor and finds it under the player\'s works', async () => {
    // Opened anew, the editor starts from the installed theme with the player as author.
    await page.click('.modal-close');
    await page.waitForFunction(() => !document.querySelector('.modal'), { polling: 100 });
    await page.click(WORKSHOP_BUTTON);
    await page.waitForSelector('.modal .ws-tabs');
    await clickIn('Создать', '.ws-tabs');
    await page.waitForSelector('.ws-editor');
    assert.equal(await page.$eval('.ws-row .ws-field:first-child input', (el) => el.value), 'Amber Create');
    assert.equal(await page.$eval('.ws-row .ws-field:last-child input', (el) => el.value), 'Player');
    await setInput('.ws-row .ws-field:first-child input', THEME_NAME);
    await setInput('.ws-field select', 'Неон');
    const accentRow = await page.$$eval('.ws-color span', (spans) => spans.findIndex((s) => s.textContent === 'Акцент'));
    await setInput(`.ws-color:nth-child(${accentRow + 1}) input`, EDITOR_ACCENT);
    await waitFor('the preview in the new accent', () =>
      page.$eval('.ws-preview .ws-mini-btn', (el, a) => {
        const probe = document.createElement('i');
        probe.style.color = a;
        return getComputedStyle(el).backgroundColor === probe.style.color;
      }, EDITOR_ACCENT),
    );
    // A picture tile: the preview shows the picture, loaded through the asset protocol.
    await page.click(`.ws-bg-tile img[alt="${nature.name}"]`);
    await page.waitForSelector(`.ws-bg-tile.active img[alt="${nature.name}"]`);
    await page.waitForFunction(() => document.querySelector('.ws-prev-bg')?.naturalWidth > 0, { timeout: 15000, polling: 100 });
    await screenshots('editor');

    await clickIn('Опубликовать');
    await statusBecomes(`«${THEME_NAME}» опубликована`);
    assert.equal(await textOf('.ws-tab.active'), ' Мои работы');
    await waitFor('the published work under the player\'s works', async () =>
      (await cardTitles()).includes(THEME_NAME),
    );
    assert.deepEqual(await cardTitles(), [THEME_NAME]);
    await screenshots('mine');
    // Publishing does not apply the theme.
    assert.equal(await accent(), AMBER_ACCENT);

    const catalogue = JSON.parse(
      fs.readFileSync(path.join(session.dataDir, 'community.kelvaron.launcher', 'workshop.json'), 'utf8'),
    );
    const published = catalogue.at(-1);
    assert.match(published.id, /^w-\d+$/);
    assert.equal(published.author, 'Player');
    assert.equal(published.theme.accent, EDITOR_ACCENT);
    assert.equal(published.theme.bgId, nature.id);
    assert.equal('category' in published.theme, false);
  });

  it('applies the editor theme and exports it through the save dialog', async () => {
    await clickIn('Создать', '.ws-tabs');
    await clickIn('Применить');
    await statusBecomes('Тема применена локально');
    await accentBecomes(EDITOR_ACCENT);

    // Cancelled: the status line shows the command's text.
    await clickIn('Экспорт .kvstyle');
    await statusBecomes('Сохранение отменено');
    // A refusal is announced at once, in the error colour.
    assert.deepEqual(await announced('.ws-status'), { role: 'alert' });
    assert.equal(await page.$eval('.ws-status', (el) => getComputedStyle(el).color), 'rgb(248, 113, 113)');
    await screenshots('refused');

    fs.writeFileSync(path.join(dialogs, 'answer'), exported);
    await clickIn('Экспорт .kvstyle');
    await waitFor('the exported file', () => fs.existsSync(exported) && fs.statSync(exported).size > 0);
    const asked = fs.readFileSync(path.join(dialogs, 'asked'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
    assert.deepEqual(asked.at(-1), {
      dialog: 'save',
      filters: [{ name: 'Kelvaron Style', extensions: ['kvstyle'] }],
      name: 'Ночь_E2E.kvstyle',
    });
    const file = JSON.parse(fs.readFileSync(exported, 'utf8'));
    assert.equal(file.name, THEME_NAME);
    assert.deepEqual(file.colors.find(([key]) => key === 'accent'), ['accent', EDITOR_ACCENT]);
    assert.match(file.background, /^data:image\/png;base64,./);
    // The new attempt took the cancelled one's text away, and a success sets none.
    await waitFor('no status after the successful export', async () => (await textOf('.ws-status')) === null);
  });

  it('resets: the page returns to the palette of the background\'s category', async () => {
    await clickIn('Сброс');
    await statusBecomes('Сброшено');
    await accentBecomes(NATURE_ACCENT);
    assert.equal(await session.invoke('theme_get'), null);
    // The editor keeps its values.
    assert.equal(await page.$eval('.ws-row .ws-field:first-child input', (el) => el.value), THEME_NAME);
  });

  it('imports the exported file again as the player\'s theme', async () => {
    fs.writeFileSync(path.join(dialogs, 'answer'), exported);
    const reply = await session.invoke('theme_import');
    assert.equal(reply.theme.name, THEME_NAME);
    assert.equal(reply.theme.accent, EDITOR_ACCENT);
    assert.match(reply.backgroundId, /^u:theme-\d+\.png$/);
    assert.deepEqual(await session.invoke('theme_get'), reply.theme);

    // The next start of the page paints itself in the imported theme.
    await page.reload();
    await page.waitForSelector(WORKSHOP_BUTTON, { timeout: 60000 });
    await accentBecomes(EDITOR_ACCENT);
  });
});
