import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import WorkshopDialog from './WorkshopDialog.jsx';
import { DEFAULT_THEME_COLORS } from '../lib/themeColors.js';
import { backgroundEntry, failure, installFakeBridge } from '../test/fakeBridge.js';

const AURORA = {
  name: 'Aurora Night', author: 'Kelvaron Team', bgId: null,
  bg: '#060a12', panel: '#0a0e18', panel2: '#0d1220', line: '#161c2c', line2: '#1d2537', line3: '#273142',
  chip: '#111726', chipHover: '#18202f', accent: '#3d6cf0', accentHover: '#4d7cf8',
  accentSoft: 'rgba(61,108,240,0.16)', cyan: '#4fc3e8',
};

const work = (id, title, author, overrides = {}) => ({
  id, title, author, description: `О «${title}»`, theme: { ...AURORA, name: title, author },
  preview: null, likes: 0, downloads: 0, created: 1, installed: false, liked: false, ...overrides,
});

const CATALOGUE = [
  work('w-team-amber', 'Amber Create', 'Kelvaron Team'),
  work('w-team-aurora', 'Aurora Night', 'Kelvaron Team'),
  work('w-1', 'Закат', 'Steve', { theme: { ...AURORA, name: 'Закат', category: 'Неон' } }),
];
const BACKGROUNDS = [backgroundEntry('space.png', 'Космос'), backgroundEntry('forest.png', 'Природа')];

function open({ current = null, nickname = 'Steve', replies = {} } = {}) {
  const bridge = installFakeBridge({
    workshop_list: CATALOGUE,
    backgrounds_list: BACKGROUNDS,
    theme_set: ({ theme }) => theme,
    theme_reset: null,
    ...replies,
  });
  const props = { current, nickname, onApply: vi.fn(), onReset: vi.fn(), onListChange: vi.fn(), onClose: vi.fn() };
  render(<WorkshopDialog {...props} />);
  return { bridge, props, user: userEvent.setup({ delay: null }) };
}

const cards = () => [...document.querySelectorAll('.ws-item')];
const card = (title) => cards().find((el) => within(el).queryAllByText(title).length > 0);
const count = () => document.querySelector('.ws-count').textContent;
const status = () => document.querySelector('.ws-status')?.textContent ?? null;
const colourInput = (label) => screen.getByText(label, { selector: '.ws-color span' }).previousElementSibling;

describe('gallery', () => {
  it('lists the catalogue with counts, search and category chips', async () => {
    const { bridge, user } = open();
    await screen.findByText('Amber Create', { selector: '.ws-item-info b' });
    expect(bridge.count('workshop_list')).toBe(1);
    expect(bridge.count('backgrounds_list')).toBe(1);
    expect(count()).toBe('3 работ');

    await user.type(screen.getByPlaceholderText('Поиск…'), 'AMBER');
    expect(cards()).toHaveLength(1);
    expect(count()).toBe('1 работ');

    await user.click(screen.getByRole('button', { name: 'Неон' }));
    expect(screen.getByText('Ничего не найдено')).toBeInTheDocument();
    expect(count()).toBe('0 работ');
    await user.clear(screen.getByPlaceholderText('Поиск…'));
    expect(cards().map((c) => c.querySelector('.ws-item-info b').textContent)).toEqual(['Закат']);
    expect(screen.getByRole('button', { name: 'Неон' })).toHaveClass('ws-cat', 'active');

    // The search stays, and filters nothing, on the player's own works.
    await user.type(screen.getByPlaceholderText('Поиск…'), 'amber');
    await user.click(screen.getByRole('button', { name: 'Мои работы' }));
    expect(screen.getByPlaceholderText('Поиск…')).toHaveValue('amber');
    expect(cards()).toHaveLength(1);
    expect(card('Закат')).toHaveTextContent('Загрузок: 0 · Лайков: 0');
    expect(document.querySelector('.ws-cats')).toBeNull();
  });

  it('keeps the cards that stay while the player types or picks a category: they do not enter again', async () => {
    const { user } = open();
    await screen.findByText('Amber Create', { selector: '.ws-item-info b' });
    const [amber, aurora] = cards();
    // The same element, not one mounted anew: a new one would play the entrance again.
    const same = (expected) => {
      const now = cards();
      expect(now).toHaveLength(expected.length);
      expected.forEach((element, i) => element && expect(now[i]).toBe(element));
    };
    await user.type(screen.getByPlaceholderText('Поиск…'), 'aurora');
    same([aurora]);
    await user.clear(screen.getByPlaceholderText('Поиск…'));
    same([null, aurora, null]);
    expect(cards()[0]).not.toBe(amber); // it came back: a new card
    const sunset = cards()[2];
    await user.click(screen.getByRole('button', { name: 'Неон' }));
    same([sunset]);
  });

  it('shows the player with no works the invitation to create one', async () => {
    const { user } = open({ nickname: '' });
    await screen.findByText('Amber Create', { selector: '.ws-item-info b' });
    await user.click(screen.getByRole('button', { name: 'Мои работы' }));
    expect(screen.getByText('Пока нет работ. Создай тему во вкладке «Создать» и опубликуй!')).toHaveClass('ws-empty');
  });

  it('gives a card\'s description, cut to a few lines on the card, whole as its tooltip', async () => {
    const long = 'Длинное описание. '.repeat(600);
    open({ replies: { workshop_list: [work('w-long', 'Длинная', 'Steve', { description: long })] } });
    const paragraph = (await screen.findByText('Длинная', { selector: '.ws-item-info b' })).parentElement.querySelector('p');
    expect(paragraph).toHaveTextContent(long.trim());
    expect(paragraph).toHaveAttribute('title', long);
  });

  it('replaces the catalogue with the reply of a like', async () => {
    const { bridge, user } = open({
      replies: { workshop_like: CATALOGUE.map((w) => (w.id === 'w-team-aurora' ? { ...w, liked: true, likes: 1 } : w)) },
    });
    await screen.findByText('Aurora Night', { selector: '.ws-item-info b' });
    const like = card('Aurora Night').querySelector('.ws-like');
    expect(like).toHaveTextContent('0');
    await user.click(like);
    expect(bridge.callsOf('workshop_like')).toEqual([{ id: 'w-team-aurora' }]);
    expect(card('Aurora Night').querySelector('.ws-like')).toHaveClass('liked');
    expect(card('Aurora Night').querySelector('.ws-like')).toHaveTextContent('1');
  });

  it('names each card\'s buttons from the texts on the card', async () => {
    const { user } = open({
      replies: { workshop_list: CATALOGUE.map((w) => (w.id === 'w-team-aurora' ? { ...w, liked: true, likes: 7, installed: true } : w)) },
    });
    await screen.findByText('Aurora Night', { selector: '.ws-item-info b' });
    expect(screen.getByRole('button', { name: 'Лайков: 7, «Aurora Night»', pressed: true })).toHaveClass('ws-like', 'liked');
    expect(screen.getByRole('button', { name: 'Лайков: 0, «Amber Create»', pressed: false })).toHaveClass('ws-like');
    expect(screen.getByRole('button', { name: 'Выбрано Aurora Night' })).toHaveClass('ws-install', 'installed');
    expect(screen.getByRole('button', { name: 'Установить Amber Create' })).toHaveClass('ws-install');
    await user.click(screen.getByRole('button', { name: 'Мои работы' }));
    expect(screen.getByRole('button', { name: 'Удалить Закат' })).toHaveClass('ws-uninstall');
  });

  it('presses the like button for a work the player liked, whether it is installed or not', async () => {
    open({
      replies: {
        workshop_list: [
          work('w-liked', 'Amber Create', 'Kelvaron Team', { liked: true, likes: 2 }),
          work('w-installed', 'Aurora Night', 'Kelvaron Team', { installed: true, likes: 5 }),
        ],
      },
    });
    await screen.findByText('Amber Create', { selector: '.ws-item-info b' });
    expect(screen.getByRole('button', { name: 'Лайков: 2, «Amber Create»', pressed: true })).toHaveClass('liked');
    expect(screen.getByRole('button', { name: 'Лайков: 5, «Aurora Night»', pressed: false })).not.toHaveClass('liked');
  });

  it('names the search field by what it does, on both list tabs', async () => {
    const { user } = open();
    expect(screen.getByRole('textbox', { name: 'Поиск' })).toHaveAttribute('placeholder', 'Поиск…');
    await user.click(screen.getByRole('button', { name: 'Мои работы' }));
    expect(screen.getByRole('textbox', { name: 'Поиск' })).toBeInTheDocument();
  });

  it('installs a work: the root gets its theme, the status names it, the list comes anew', async () => {
    const { bridge, props, user } = open({ replies: { workshop_install: { theme: AURORA, backgroundId: 'u:workshop-1.png' } } });
    await screen.findByText('Aurora Night', { selector: '.ws-item-info b' });
    bridge.answer('workshop_list', CATALOGUE.map((w) => ({ ...w, installed: w.id === 'w-team-aurora', downloads: 1 })));
    await user.click(within(card('Aurora Night')).getByRole('button', { name: 'Установить Aurora Night' }));

    expect(bridge.callsOf('workshop_install')).toEqual([{ id: 'w-team-aurora' }]);
    expect(props.onApply).toHaveBeenCalledWith(AURORA);
    expect(status()).toBe('«Aurora Night» установлена');
    expect(bridge.count('workshop_list')).toBe(2);
    const installed = card('Aurora Night');
    expect(installed).toHaveClass('ws-item', 'installed');
    expect(within(installed).getByText('Установлена')).toHaveClass('ws-item-badge');
    // "Выбрано" installs again.
    await user.click(within(installed).getByRole('button', { name: 'Выбрано Aurora Night' }));
    expect(bridge.count('workshop_install')).toBe(2);
  });

  it('draws no theme text that is no colour: an address never reaches a style', async () => {
    const hostile = { ...AURORA, bg: 'url(http://127.0.0.1/bg.png)', panel: 'image-set("http://asset.localhost/p.png" 1x)', accent: 'var(--x)' };
    const { user } = open({
      current: hostile,
      replies: { workshop_list: [work('w-x', 'Хитрая', 'Kelvaron Team', { theme: hostile })] },
    });
    await screen.findByText('Хитрая', { selector: '.ws-item-info b' });
    await user.click(screen.getByRole('button', { name: 'Создать' }));
    const styles = [...document.querySelectorAll('[style]')].map((el) => el.getAttribute('style'));
    expect(styles.length).toBeGreaterThan(10);
    expect(styles.filter((style) => /url|image-set|var\(/.test(style))).toEqual([]);
    // What is a colour stays.
    expect(document.querySelector('.ws-preview').style.borderColor).toBe('rgb(29, 37, 55)');
  });

  it('ends a refused install silently', async () => {
    const { bridge, props, user } = open({ replies: { workshop_install: failure('Работа не найдена') } });
    await screen.findByText('Amber Create', { selector: '.ws-item-info b' });
    await user.click(within(card('Amber Create')).getByRole('button', { name: 'Установить Amber Create' }));
    expect(props.onApply).not.toHaveBeenCalled();
    expect(status()).toBeNull();
    expect(bridge.count('workshop_list')).toBe(1);
  });

  it('removes an own work: the theme is reset in the page and the list comes anew', async () => {
    const { bridge, props, user } = open({ replies: { workshop_uninstall: null } });
    await screen.findByText('Закат', { selector: '.ws-item-info b' });
    await user.click(screen.getByRole('button', { name: 'Мои работы' }));
    await user.click(within(card('Закат')).getByRole('button', { name: 'Удалить Закат' }));
    expect(bridge.callsOf('workshop_uninstall')).toEqual([{ id: 'w-1' }]);
    expect(props.onReset).toHaveBeenCalledTimes(1);
    expect(bridge.count('workshop_list')).toBe(2);
    expect(status()).toBeNull();
  });
});

describe('editor', () => {
  const editor = async (options) => {
    const opened = open(options);
    await opened.user.click(screen.getByRole('button', { name: 'Создать' }));
    return opened;
  };

  it('shows stored colours that are no "#rrggbb" as black, and writes what the player picks', async () => {
    const current = {
      ...AURORA, bg: '#ABCDEF', line3: '#abc', chip: '', cyan: 'not a colour', category: 'Ретро',
    };
    const { bridge, props, user } = await editor({ current });
    expect(colourInput('Фон окна')).toHaveValue('#abcdef');
    expect(colourInput('Панель')).toHaveValue('#0a0e18');
    for (const label of ['Линия 3', 'Чипы', 'Доп. цвет', 'Акцент (мягкий)']) {
      expect(colourInput(label)).toHaveValue('#000000');
    }
    expect([...document.querySelectorAll('.ws-color span')].map((s) => s.textContent)).toEqual([
      'Фон окна', 'Панель', 'Панель 2', 'Линия', 'Линия 2', 'Линия 3', 'Чипы', 'Чипы (hover)',
      'Акцент', 'Акцент (hover)', 'Доп. цвет', 'Акцент (мягкий)',
    ]);
    expect(screen.getByRole('combobox')).toHaveValue('Ретро');

    fireEvent.input(colourInput('Акцент (мягкий)'), { target: { value: '#ff0000' } });
    await user.click(screen.getByRole('button', { name: 'Применить' }));
    const applied = { ...current, author: 'Steve', accentSoft: '#ff0000' };
    expect(bridge.callsOf('theme_set')).toEqual([{ theme: applied }]);
    expect(props.onApply).toHaveBeenCalledWith(applied);
    expect(status()).toBe('Тема применена локально');
  });

  it('applies a new theme with its name, category and background, and resets', async () => {
    const { bridge, props, user } = await editor({ nickname: '' });
    expect(screen.getByDisplayValue('Игрок')).toBeDisabled();
    expect(screen.getByRole('combobox')).toHaveValue('Тёмные');
    expect([...screen.getByRole('combobox').options].map((o) => o.value)).toEqual(['Тёмные', 'Неон', 'Природа', 'Ретро', 'Прочее']);

    const name = screen.getByDisplayValue('Моя тема');
    await user.clear(name);
    await user.type(name, 'Ночь');
    await user.selectOptions(screen.getByRole('combobox'), 'Неон');
    await screen.findByAltText('forest');
    await user.click(screen.getByAltText('forest'));
    expect(screen.getByAltText('forest').closest('.ws-bg-tile')).toHaveClass('active');
    expect(document.querySelector('.ws-prev-bg')).toHaveAttribute('src', 'http://asset.localhost/%2Fres%2Fbackgrounds%2Fforest.png');

    await user.click(screen.getByRole('button', { name: 'Применить' }));
    const theme = {
      name: 'Ночь', author: '', bgId: 'b:forest.png', ...DEFAULT_THEME_COLORS, category: 'Неон',
    };
    expect(bridge.callsOf('theme_set')).toEqual([{ theme }]);
    expect(props.onApply).toHaveBeenCalledWith(theme);

    await user.click(screen.getByRole('button', { name: 'Сброс' }));
    expect(bridge.count('theme_reset')).toBe(1);
    expect(props.onReset).toHaveBeenCalledTimes(1);
    expect(status()).toBe('Сброшено');
    expect(screen.getByDisplayValue('Ночь')).toBeInTheDocument();

    // The colour tile takes the picture away again.
    await user.click(screen.getByText('Цвет'));
    expect(document.querySelector('.ws-prev-bg')).toBeNull();
  });

  it('names the add tile and the picture tiles; a picture that does not decode leaves only its name', async () => {
    const { user } = await editor({ current: { ...AURORA, bgId: 'b:forest.png' } });
    expect(screen.getByRole('button', { name: 'Добавить фон' })).toHaveClass('ws-bg-add');
    expect(screen.getByRole('button', { name: 'Цвет', pressed: false })).toHaveClass('ws-bg-tile');
    const forest = await screen.findByRole('button', { name: 'forest', pressed: true });
    expect(screen.getByRole('button', { name: 'space', pressed: false })).toHaveClass('ws-bg-tile');

    // A text file under a picture's name: no broken-picture mark, in the tile or the preview.
    fireEvent.error(within(forest).getByRole('img'));
    fireEvent.error(document.querySelector('.ws-prev-bg'));
    expect(within(forest).queryByRole('img')).toBeNull();
    expect(within(forest).getByText('forest')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'forest', pressed: true })).toBe(forest);
    expect(document.querySelector('.ws-prev-bg')).toBeNull();
    // The other tiles keep their pictures, and the broken one is still chosen and left.
    expect(screen.getByAltText('space')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Цвет' }));
    expect(forest).not.toHaveClass('active');
    await user.click(forest);
    expect(forest).toHaveClass('active');
  });

  it('shows the next background in the preview after one that did not decode', async () => {
    const { user } = await editor({ current: { ...AURORA, bgId: 'b:forest.png' } });
    const space = (await screen.findByAltText('space')).getAttribute('src');
    fireEvent.error(document.querySelector('.ws-prev-bg'));
    expect(document.querySelector('.ws-prev-bg')).toBeNull();
    // Straight on to another picture, with no colour tile between.
    await user.click(screen.getByRole('button', { name: 'space' }));
    expect(document.querySelector('.ws-prev-bg')).toHaveAttribute('src', space);
  });

  it('adds an own picture as the theme\'s background, and changes nothing when cancelled', async () => {
    const mine = backgroundEntry('1700000000000-me.png', 'Свои', false);
    const { bridge, props, user } = await editor({ replies: { backgrounds_add: null } });
    await screen.findByAltText('space');
    const add = document.querySelector('.ws-bg-add');
    await user.click(add);
    expect(bridge.count('backgrounds_list')).toBe(1);
    expect(props.onListChange).not.toHaveBeenCalled();

    bridge.answer('backgrounds_add', mine);
    bridge.answer('backgrounds_list', [...BACKGROUNDS, mine]);
    await user.click(add);
    expect(bridge.count('backgrounds_list')).toBe(2);
    expect((await screen.findByAltText(mine.name)).closest('.ws-bg-tile')).toHaveClass('active');
    // The root takes the new list too.
    expect(props.onListChange.mock.calls).toEqual([[[...BACKGROUNDS, mine]]]);
    expect(screen.getByText('Цвет').closest('.ws-bg-tile')).not.toHaveClass('active');
  });

  it('shows why an own picture was refused and keeps the theme\'s background', async () => {
    const TOO_LARGE = 'Картинка слишком большая: фон может весить не больше 32 МБ';
    const { bridge, props, user } = await editor({ replies: { backgrounds_add: failure(TOO_LARGE) } });
    await screen.findByAltText('space');
    await user.click(document.querySelector('.ws-bg-add'));
    await waitFor(() => expect(status()).toBe(TOO_LARGE));
    expect(screen.getByRole('alert')).toHaveClass('ws-status', 'err');
    expect(bridge.count('backgrounds_list')).toBe(1);
    expect(props.onListChange).not.toHaveBeenCalled();
  });

  it('publishes the editor theme and shows it under the player\'s works', async () => {
    const stored = work('w-1700000000000', 'Ночь', 'Steve', { theme: { ...AURORA, name: 'Ночь' } });
    const { bridge, props, user } = await editor({ replies: { workshop_publish: stored } });
    const name = screen.getByDisplayValue('Моя тема');
    await user.clear(name);
    await user.type(name, 'Ночь');
    bridge.answer('workshop_list', [...CATALOGUE, stored]);
    await user.click(screen.getByRole('button', { name: 'Опубликовать' }));

    expect(bridge.callsOf('workshop_publish')).toEqual([{
      item: {
        id: '', title: 'Ночь', author: 'Steve', description: 'Пользовательская тема',
        theme: { name: 'Ночь', author: 'Steve', bgId: null, ...DEFAULT_THEME_COLORS, category: 'Тёмные' },
        preview: null, likes: 0, downloads: 0, created: 0, installed: false, liked: false,
      },
    }]);
    expect(await screen.findByText('«Ночь» опубликована')).toHaveClass('ws-status');
    expect(screen.getByRole('button', { name: 'Мои работы' })).toHaveClass('active');
    expect(cards().map((c) => c.querySelector('.ws-item-info b').textContent)).toEqual(['Закат', 'Ночь']);
    expect(props.onApply).not.toHaveBeenCalled();
  });

  it('publishes once for a quick double press, and again for a later press', async () => {
    const stored = work('w-1700000000000', 'Моя тема', 'Steve');
    const { bridge, user } = await editor({ replies: { workshop_publish: stored } });
    bridge.hold('workshop_publish');
    const publish = screen.getByRole('button', { name: 'Опубликовать' });
    act(() => {
      fireEvent.click(publish);
      fireEvent.click(publish);
    });
    await user.dblClick(publish);
    expect(bridge.count('workshop_publish')).toBe(1);

    await act(async () => bridge.release('workshop_publish', stored));
    expect(await screen.findByText('«Моя тема» опубликована')).toBeInTheDocument();
    bridge.answer('workshop_publish', stored);
    await user.click(screen.getByRole('button', { name: 'Создать' }));
    await user.click(screen.getByRole('button', { name: 'Опубликовать' }));
    expect(bridge.count('workshop_publish')).toBe(2);
  });

  it('shows only a failed export in the status line', async () => {
    const { bridge, user } = await editor({ replies: { theme_export: '/home/steve/Моя_тема.kvstyle' } });
    await user.click(screen.getByRole('button', { name: 'Экспорт .kvstyle' }));
    expect(bridge.count('theme_export')).toBe(1);
    expect(status()).toBeNull();

    bridge.answer('theme_export', failure('Сохранение отменено'));
    await user.click(screen.getByRole('button', { name: 'Экспорт .kvstyle' }));
    expect(status()).toBe('Сохранение отменено');
    // The status stays on the list tabs, under the gallery.
    await user.click(screen.getByRole('button', { name: 'Обзор' }));
    expect(status()).toBe('Сохранение отменено');

    // A later export that succeeds leaves no word of the cancelled one.
    bridge.answer('theme_export', '/home/steve/Моя_тема.kvstyle');
    await user.click(screen.getByRole('button', { name: 'Создать' }));
    await user.click(screen.getByRole('button', { name: 'Экспорт .kvstyle' }));
    expect(bridge.count('theme_export')).toBe(3);
    expect(status()).toBeNull();
  });

  it('announces the status line: a success politely, a refusal at once and in the error colour', async () => {
    const { user } = await editor({ replies: { theme_export: failure('Сохранение отменено') } });
    const announced = () => document.querySelector('.ws-status');
    await user.click(screen.getByRole('button', { name: 'Применить' }));
    expect(screen.getByRole('status')).toBe(announced());
    expect(announced()).toHaveTextContent('Тема применена локально');
    expect(announced()).not.toHaveClass('err');

    await user.click(screen.getByRole('button', { name: 'Экспорт .kvstyle' }));
    expect(screen.getByRole('alert')).toBe(announced());
    expect(announced()).toHaveTextContent('Сохранение отменено');
    expect(announced()).toHaveClass('err');
    expect(screen.queryByRole('status')).toBeNull();

    await user.click(screen.getByRole('button', { name: 'Сброс' }));
    expect(screen.getByRole('status')).toHaveTextContent('Сброшено');
    expect(announced()).not.toHaveClass('err');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('keeps the editor\'s values across tabs', async () => {
    const { user } = await editor();
    const name = screen.getByDisplayValue('Моя тема');
    await user.type(name, '!');
    await user.click(screen.getByRole('button', { name: 'Обзор' }));
    await user.click(screen.getByRole('button', { name: 'Создать' }));
    expect(screen.getByDisplayValue('Моя тема!')).toBeInTheDocument();
  });
});
