// Hostile texts and small details of the dialogs in the real window, at every size from the
// smallest up to maximised: a nickname, titles, names and errors of hundreds of characters
// without a blank, and a description of ten thousand, stay inside their boxes; no dialog
// scrolls sideways; a long description is cut on its card and keeps the cards of its row at
// their height; the buttons, the status line and the search field keep the measures of their
// neighbours. The texts come as scripted native replies (scripted_shell.mjs).
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startLauncher, waitFor } from './harness.mjs';
import { clickButton, picture, resizeWindow, showSize } from './page_view.mjs';
import { scriptedShell, setReplies } from './scripted_shell.mjs';
import { theme, work } from './workshop_works.mjs';

const SIZES = [[980, 620], [1160, 720], [1440, 900], [1920, 1080, 'maximised']];
const NICK = 'N'.repeat(300);
const TITLE = 'Т'.repeat(300);
const DESCRIPTION = 'Описание темы, которое всё не кончается. '.repeat(250);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The long description first, among plain works; the long title and author in a row of their own.
const CATALOGUE = [
  work('w-description', 'Описание', 'Steve', DESCRIPTION),
  ...['Один', 'Два', 'Три', 'Четыре', 'Пять', 'Шесть', 'Семь'].map((t) => work(`w-${t}`, t, 'Alex', 'Коротко.')),
  work('w-title', TITLE, 'A'.repeat(200), 'Коротко.'),
];

let session;
let page;

before(async () => {
  session = await startLauncher({ env: { KELVARON_NO_AUTH: '1' }, screen: '1920x1080x24', windowManager: true });
  page = session.page;
  await page.evaluateOnNewDocument(scriptedShell);
  await setReplies(page, {
    update_check: { available: false, current: '1.4.45', info: null },
    auth_restore: { token: 'local', nick: NICK, uuid: 'local' },
    workshop_list: CATALOGUE,
    workshop_install: { theme, backgroundId: null },
  });
  await page.reload();
  await page.waitForSelector('.playbar');
});
after(async () => {
  await session?.stop();
});

async function openDialog(opener) {
  await clickButton(page, opener);
  await page.waitForSelector('.modal');
  await pause(400); // the opening animation
}
const closeDialog = async () => {
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.querySelector('.modal'));
};

// Elements (of `selector`) whose text reaches past their box or past `within`'s box, and whether
// the dialog's body scrolls sideways.
const escapes = (selector, within) =>
  page.evaluate((s, w) => {
    const found = [];
    for (const element of document.querySelectorAll(s)) {
      const outer = element.closest(w).getBoundingClientRect();
      const box = element.getBoundingClientRect();
      if (element.scrollWidth > element.clientWidth + 1 || box.right > outer.right + 0.5 || box.left < outer.left - 0.5) {
        found.push(`${element.className || element.tagName}: ${element.textContent.slice(0, 20)}… ${Math.round(box.width)} wide`);
      }
    }
    const body = document.querySelector('.modal-body');
    if (body && body.scrollWidth > body.clientWidth + 1) found.push(`the dialog scrolls sideways: ${body.scrollWidth}`);
    return found;
  }, selector, within);

describe('long texts', () => {
  it('keeps a nickname of 300 characters inside the profile dialog', async () => {
    const faults = [];
    for (const size of SIZES) {
      await showSize(session, size);
      await openDialog('Профиль');
      await page.waitForFunction((nick) => document.querySelector('.skin-name b')?.textContent === nick, {}, NICK);
      faults.push(...(await escapes('.skin-name, .skin-name > *', '.skin-preview')).map((f) => `${size[0]}: ${f}`));
      await picture(session, 'long-profile');
      await closeDialog();
    }
    assert.deepEqual(faults, []);
  });

  it('breaks long titles on the Workshop cards and cuts a long description to a few lines', async () => {
    const faults = [];
    for (const size of SIZES) {
      await showSize(session, size);
      await openDialog('Workshop — темы оформления');
      await page.waitForSelector('.ws-item');
      await pause(900); // the cards' entrance
      const where = `${size[0]}×${size[1]}`;
      faults.push(...(await escapes('.ws-item-info > *, .ws-mini-hero > *', '.ws-item')).map((f) => `${where}: ${f}`));
      const cards = await page.evaluate(() =>
        [...document.querySelectorAll('.ws-item')].map((card) => {
          const paragraph = card.querySelector('.ws-item-info p');
          return {
            title: card.querySelector('.ws-item-info b').textContent,
            top: Math.round(card.getBoundingClientRect().top),
            height: card.getBoundingClientRect().height,
            paragraph: paragraph.getBoundingClientRect().height,
            lineHeight: parseFloat(getComputedStyle(paragraph).lineHeight),
            tooltip: paragraph.title,
          };
        }),
      );
      const long = cards.find((c) => c.title === 'Описание');
      if (long.tooltip !== DESCRIPTION) faults.push(`${where}: the description's tooltip is not the whole text`);
      if (long.paragraph > 3 * long.lineHeight + 1) faults.push(`${where}: the description is ${long.paragraph} high`);
      // Its row is as high as a row of plain works but for the lines of its description.
      const plain = cards.find((c) => c.top !== long.top && c.title !== TITLE);
      if (Math.abs(plain.height - plain.paragraph - (long.height - long.paragraph)) > 0.5) {
        faults.push(`${where}: the row of the long description is ${long.height} high, a plain row ${plain.height}`);
      }
      await picture(session, 'long-workshop');
      await page.evaluate(() => document.querySelector('.ws-gallery .ws-item:last-child').scrollIntoView());
      await picture(session, 'long-workshop-title');
      await closeDialog();
    }
    assert.deepEqual(faults, []);
  });

  it('keeps a long status line, picture name and error inside their boxes', async () => {
    await showSize(session, [980, 620]);
    // The status after installing the work of the long title.
    await openDialog('Workshop — темы оформления');
    await page.waitForSelector('.ws-item');
    await page.evaluate(() => [...document.querySelectorAll('.ws-item')].at(-1).querySelector('.ws-install').click());
    await page.waitForSelector('.ws-status');
    const status = await escapes('.ws-status', '.modal-body');
    await page.evaluate(() => document.querySelector('.ws-status').scrollIntoView());
    await picture(session, 'long-workshop-status');
    await closeDialog();

    // An own picture of a long name.
    const list = await session.invoke('backgrounds_list');
    const name = `1700000000-${'b'.repeat(240)}`;
    await setReplies(page, {
      ...(await page.evaluate(() => JSON.parse(sessionStorage.getItem('kv-e2e-replies')))),
      backgrounds_list: [...list, { id: `u:${name}.png`, name, file: `/nowhere/${name}.png`, builtin: false }],
    });
    await openDialog('Сменить фон');
    await page.waitForFunction((n) => [...document.querySelectorAll('.bg-card-name')].some((e) => e.textContent === n), {}, name);
    const picker = await escapes('.bg-card-foot, .bg-card-name', '.bg-card');
    await page.evaluate(() => [...document.querySelectorAll('.bg-card')].at(-1).scrollIntoView());
    await picture(session, 'long-picture-name');
    await closeDialog();

    // A refused launch with an error of a long path.
    await setReplies(page, {
      ...(await page.evaluate(() => JSON.parse(sessionStorage.getItem('kv-e2e-replies')))),
      game_launch: { ok: false, error: `/home/${'p'.repeat(400)}/java` },
    });
    await page.click('.play-btn');
    await page.waitForSelector('.toast');
    const toast = await page.evaluate(() => {
      const element = document.querySelector('.toast');
      const box = element.getBoundingClientRect();
      return { inside: box.left >= 0 && box.right <= innerWidth, whole: element.scrollWidth <= element.clientWidth + 1 };
    });
    await picture(session, 'long-toast');
    assert.deepEqual({ status, picker, toast }, { status: [], picker: [], toast: { inside: true, whole: true } });
  });
});

describe('details', () => {
  before(async () => {
    // The last test's toast goes first: a dialog would hold it and show it again when it closes.
    await page.waitForFunction(() => !document.querySelector('.toast'), { timeout: 15000 });
  });

  it('fits the update check button to its text, as the game folder button above it', async () => {
    const faults = [];
    for (const size of SIZES) {
      await showSize(session, size);
      await openDialog('Настройки');
      const buttons = await page.evaluate(() =>
        [...document.querySelectorAll('.settings-grid .ghost-btn')].map((button) => {
          const text = document.createRange();
          text.selectNodeContents(button);
          const style = getComputedStyle(button);
          const frame = ['paddingLeft', 'paddingRight', 'borderLeftWidth', 'borderRightWidth'].reduce((sum, k) => sum + parseFloat(style[k]), 0);
          return { name: button.textContent, width: button.getBoundingClientRect().width, fits: text.getBoundingClientRect().width + frame };
        }),
      );
      assert.deepEqual(buttons.map((b) => b.name), ['Открыть папку игры', 'Проверить обновления']);
      for (const b of buttons) if (b.width > b.fits + 1) faults.push(`${size[0]}: "${b.name}" is ${b.width} wide for ${b.fits}`);
      await picture(session, 'settings');
      await closeDialog();
    }
    assert.deepEqual(faults, []);
  });

  it('keeps the status line apart from the cards above it', async () => {
    await showSize(session, [1160, 720]);
    await openDialog('Workshop — темы оформления');
    await page.waitForSelector('.ws-item');
    await page.evaluate(() => document.querySelector('.ws-item .ws-install').click());
    await page.waitForSelector('.ws-status');
    const gap = await page.evaluate(
      () => document.querySelector('.ws-status').getBoundingClientRect().top - document.querySelector('.ws-gallery').getBoundingClientRect().bottom,
    );
    // As far as the category row stands above the cards.
    assert.equal(gap, 14);
    await closeDialog();
  });

  it('draws the search field\'s focus ring around the rounded field', async () => {
    for (const size of SIZES) {
      await showSize(session, size);
      await openDialog('Workshop — темы оформления');
      await page.focus('.ws-search input');
      const rings = await page.evaluate(() => {
        const ring = (e) => {
          const s = getComputedStyle(e);
          return `${s.outlineStyle} ${s.outlineWidth} ${s.outlineColor} ${s.outlineOffset} r ${s.borderTopLeftRadius}`;
        };
        return { field: ring(document.querySelector('.ws-search')), input: getComputedStyle(document.querySelector('.ws-search input')).outlineStyle };
      });
      assert.deepEqual(rings, { field: 'solid 1px rgba(45, 212, 191, 0.4) 1px r 8px', input: 'none' });
      await picture(session, 'workshop-search-focus');
      await closeDialog();
    }
  });
});
