import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import AppRoot, { TOAST_MS } from './AppRoot.jsx';
import { CATEGORY_PALETTES, DEFAULT_THEME_COLORS } from '../lib/themeColors.js';
import {
  ACCOUNT,
  IDLE_PROGRESS,
  backgroundEntry,
  failure,
  installFakeBridge,
  settingsReply,
  storeReply,
} from '../test/fakeBridge.js';

// The dialogs stand in as probes that keep the properties the root gave them.
const dialogs = vi.hoisted(() => ({}));
vi.mock('../dialogs/ProfileDialog.jsx', () => ({ default: (p) => ((dialogs.skin = p), <div data-testid="dialog">skin</div>) }));
vi.mock('../dialogs/SettingsDialog.jsx', () => ({ default: (p) => ((dialogs.settings = p), <div data-testid="dialog">settings</div>) }));
vi.mock('../dialogs/BackgroundPicker.jsx', () => ({ default: (p) => ((dialogs.backgrounds = p), <div data-testid="dialog">backgrounds</div>) }));
vi.mock('../workshop/WorkshopDialog.jsx', () => ({ default: (p) => ((dialogs.workshop = p), <div data-testid="dialog">workshop</div>) }));

afterEach(() => {
  vi.useRealTimers();
  for (const key of Object.keys(dialogs)) delete dialogs[key];
});

const SPACE = backgroundEntry('space.jpg', 'Космос');
const CANYON = backgroundEntry('canyon.jpg', 'Пустоши');
const rootProperty = (name) => document.documentElement.style.getPropertyValue(name);
const playButton = () => document.querySelector('.play-btn');
const toast = () => document.querySelector('.toast')?.textContent ?? null;
// The toast the player sees: one a dialog holds is in the page but hidden.
const shownToast = () => document.querySelector('.toast:not([hidden])')?.textContent ?? null;
const progressTexts = () => [...document.querySelectorAll('.progress-text > *')].map((e) => e.textContent);

// Signed in at start; `held` commands wait for the test from the first call on.
async function mainView(replies = {}, held = []) {
  const bridge = installFakeBridge({ auth_restore: ACCOUNT, ...replies });
  for (const name of held) bridge.hold(name);
  const user = userEvent.setup();
  render(<AppRoot />);
  await screen.findByRole('button', { name: 'ИГРАТЬ' });
  return { bridge, user };
}

// With fake timers: lets replies settle, then moves the clock.
const advance = (ms) => act(() => vi.advanceTimersByTimeAsync(ms));

describe('start-up', () => {
  it('asks for the store and the update check, then skin, backgrounds and the account; listens to the launch', async () => {
    const { bridge } = await mainView();
    const names = bridge.calls.map(([name]) => name).filter((n) => n !== 'game_progress' && n !== 'bg_read_file');
    expect(names).toEqual(['store_get', 'update_check', 'skin_get', 'backgrounds_list', 'auth_restore']);
    for (const event of ['game:progress', 'game:state', 'game:exit', 'game:error']) expect(bridge.listening(event)).toBe(1);
  });

  it('shows only the title bar until the account is restored, with working window buttons', async () => {
    const bridge = installFakeBridge();
    bridge.hold('auth_restore');
    const user = userEvent.setup();
    render(<AppRoot />);
    await waitFor(() => expect(bridge.waitingCount('auth_restore')).toBe(1));
    expect(document.querySelector('.boot')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Закрыть' }));
    await user.click(screen.getByRole('button', { name: 'Свернуть' }));
    await user.click(screen.getByRole('button', { name: 'Развернуть' }));
    expect(bridge.calls.map(([n]) => n).filter((n) => n.startsWith('win_'))).toEqual(['win_close', 'win_minimize', 'win_maximize']);
    expect(screen.queryByRole('button', { name: /ВОЙТИ|ИГРАТЬ/ })).toBeNull();

    bridge.release('auth_restore', null);
    expect(await screen.findByRole('button', { name: 'ВОЙТИ' })).toBeInTheDocument();
  });

  it('signs in from the login screen into the main view', async () => {
    installFakeBridge({ auth_login: { ok: true, auth: ACCOUNT } });
    const user = userEvent.setup();
    render(<AppRoot />);
    await user.type(await screen.findByLabelText('Игровой ник'), 'Steve');
    await user.type(screen.getByLabelText('Пароль'), 'pw{Enter}');
    expect(await screen.findByRole('button', { name: 'ИГРАТЬ' })).toBeInTheDocument();
    expect(document.querySelector('.sidebar')).toBeInTheDocument();
  });

  it('with an unknown last server shows the first server and marks no chip', async () => {
    const { bridge, user } = await mainView({ store_get: storeReply({ lastServer: 'vanilla' }) });
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Kelvaron Community');
    expect(document.querySelector('.server-chip.active')).toBeNull();
    await user.click(document.querySelector('.server-chip'));
    expect(document.querySelector('.server-chip.active')).not.toBeNull();
    expect(bridge.callsOf('app_set_last_server')).toEqual([{ id: 'create' }]);
  });
});

describe('launch', () => {
  it('Play shows the preparation at once, then follows the events and the poll back to ИГРАТЬ', async () => {
    const { bridge, user } = await mainView();
    // The native side answers commands in order: a poll sent after the press finds the record the
    // launch stored. The fake answers at once, so it is told that record before the press, or a
    // poll falling due during the click (a busy machine) would read as an idle launcher.
    bridge.answer('game_progress', { ...IDLE_PROGRESS, stage: 'Запуск', total: 1 });
    bridge.hold('game_launch');
    await user.click(playButton());
    expect(playButton()).toHaveTextContent('ЗАГРУЗКА…');
    expect(playButton()).toBeDisabled();
    expect(progressTexts()).toEqual(['Подготовка', '0%']);

    bridge.release('game_launch', { ok: true });
    act(() => bridge.emit('game:progress', { ...IDLE_PROGRESS, stage: 'Запуск', total: 1 }));
    expect(progressTexts()).toEqual(['Запуск', '0%']);
    act(() => bridge.emit('game:progress', { ...IDLE_PROGRESS, stage: 'Ресурсы', done: 3, total: 4, speed: 2048 }));
    expect(progressTexts()).toEqual(['Ресурсы', '75% · 2 КБ/с']);

    bridge.answer('game_progress', { ...IDLE_PROGRESS, running: true });
    await waitFor(() => expect(playButton()).toHaveTextContent('В ИГРЕ'));
    expect(document.querySelector('.progress-wrap')).toBeNull();

    bridge.answer('game_progress', IDLE_PROGRESS);
    act(() => bridge.emit('game:exit', 0));
    expect(playButton()).toHaveTextContent('ИГРАТЬ');
    expect(playButton()).toBeEnabled();
  });

  it.each([
    ['its text', { ok: false, error: 'Игра уже запущена' }, 'Игра уже запущена'],
    ['no text', { ok: false }, 'Не удалось запустить игру'],
    ['an empty text', { ok: false, error: '' }, 'Не удалось запустить игру'],
    ['a failed call', failure('bridge gone'), 'Не удалось запустить игру'],
  ])('a refused launch with %s returns to ИГРАТЬ and shows a toast', async (_, reply, text) => {
    const { user } = await mainView({ game_launch: reply });
    await user.click(playButton());
    await waitFor(() => expect(toast()).toBe(text));
    expect(playButton()).toHaveTextContent('ИГРАТЬ');
    expect(document.querySelector('.progress-wrap')).toBeNull();
  });

  it('a second press while the launch call is answered starts nothing, a press after it does', async () => {
    const { bridge, user } = await mainView({ game_launch: { ok: false, error: 'Игра уже запущена' } });
    bridge.hold('game_launch');
    await user.click(playButton());
    // A poll asked before the press answers after it: ИГРАТЬ comes back while the call waits.
    bridge.answer('game_progress', IDLE_PROGRESS);
    await waitFor(() => expect(playButton()).toHaveTextContent('ИГРАТЬ'), { timeout: 5000 });
    await user.dblClick(playButton());
    expect(bridge.calls.filter(([name]) => name === 'game_launch')).toHaveLength(1);

    bridge.release('game_launch', { ok: false, error: 'Игра уже запущена' });
    await waitFor(() => expect(toast()).toBe('Игра уже запущена'));
    await user.click(playButton());
    expect(bridge.calls.filter(([name]) => name === 'game_launch')).toHaveLength(2);
  });

  it('a failure after the launch started shows its text and returns to ИГРАТЬ', async () => {
    const { bridge, user } = await mainView();
    await user.click(playButton());
    act(() => bridge.emit('game:error', 'Не удалось скачать Java'));
    expect(toast()).toBe('Не удалось скачать Java');
    expect(playButton()).toHaveTextContent('ИГРАТЬ');
  });

  it('polls every 500 ms from the start, on the login screen too and ignores a failed one', async () => {
    vi.useFakeTimers();
    const bridge = installFakeBridge();
    render(<AppRoot />);
    await advance(0);
    expect(bridge.count('game_progress')).toBe(0);
    await advance(500);
    expect(bridge.count('game_progress')).toBe(1);
    await advance(1000);
    expect(bridge.count('game_progress')).toBe(3);
    expect(screen.getByRole('button', { name: 'ВОЙТИ' })).toBeInTheDocument();

    // A failed poll is ignored; the next one goes out as usual.
    bridge.answer('game_progress', failure('busy'));
    await advance(1000);
    expect(bridge.count('game_progress')).toBe(5);
    expect(screen.getByRole('button', { name: 'ВОЙТИ' })).toBeInTheDocument();
  });
});

describe('toast', () => {
  it('lasts 6000 ms; a newer one replaces it and lasts its own full 6000 ms', async () => {
    vi.useFakeTimers();
    const bridge = installFakeBridge({ auth_restore: ACCOUNT, game_launch: { ok: false, error: 'Первый' } });
    render(<AppRoot />);
    await advance(0);
    act(() => playButton().click());
    await advance(0);
    expect(toast()).toBe('Первый');
    await advance(4000);
    act(() => bridge.emit('game:error', 'Второй'));
    expect(toast()).toBe('Второй');
    await advance(5999);
    expect(toast()).toBe('Второй');
    await advance(1);
    expect(toast()).toBeNull();
  });

  it.each([
    ['a game error', (bridge) => bridge.emit('game:error', 'Не удалось скачать Java'), 'Не удалось скачать Java'],
    ['a failed update download', (bridge) => bridge.refuse('update_install', 'HTTP 500'), 'Не удалось скачать обновление'],
  ])('%s while a dialog is open waits out of sight until it closes, then lasts its full time', async (_, arrive, text) => {
    vi.useFakeTimers();
    const bridge = installFakeBridge({ auth_restore: ACCOUNT, update_check: { available: true, info: { version: '1.5.0' } } });
    bridge.hold('update_install');
    render(<AppRoot />);
    await advance(0);
    act(() => screen.getByTitle('Настройки').click());
    act(() => arrive(bridge));
    await advance(0);
    expect(toast()).toBe(text);
    expect(shownToast()).toBeNull();
    await advance(3 * TOAST_MS);
    act(() => dialogs.settings.onClose());
    expect(shownToast()).toBe(text);
    await advance(TOAST_MS - 1);
    expect(shownToast()).toBe(text);
    await advance(1);
    expect(toast()).toBeNull();
  });

  it('a toast on screen when a dialog opens goes with it and comes back for the time it had left', async () => {
    vi.useFakeTimers();
    const bridge = installFakeBridge({ auth_restore: ACCOUNT });
    render(<AppRoot />);
    await advance(0);
    act(() => bridge.emit('game:error', 'Не удалось скачать Java'));
    await advance(2000);
    act(() => screen.getByTitle('Workshop — темы оформления').click());
    expect(shownToast()).toBeNull();
    await advance(3 * TOAST_MS);
    act(() => dialogs.workshop.onClose());
    await advance(TOAST_MS - 2000 - 1);
    expect(shownToast()).toBe('Не удалось скачать Java');
    await advance(1);
    expect(toast()).toBeNull();
  });
});

describe('update at start', () => {
  it('downloads an available update, then offers to install it', async () => {
    const { bridge, user } = await mainView({ update_check: { available: true, info: { version: '1.5.0' } } }, [
      'update_install',
    ]);
    await waitFor(() => expect(toast()).toBe('Доступна новая версия — скачиваю…'));
    expect(screen.queryByRole('button', { name: 'Установить обновление' })).toBeNull();
    await waitFor(() => expect(bridge.waitingCount('update_install')).toBe(1));
    bridge.release('update_install', null);
    await waitFor(() => expect(toast()).toBe('Обновление скачано'));
    await user.click(screen.getByRole('button', { name: 'Установить обновление' }));
    expect(bridge.count('update_apply')).toBe(1);
  });

  it('shows why the native side refuses to install the update now', async () => {
    const refusal = 'Нельзя обновить лаунчер, пока игра запускается или запущена.';
    const { bridge, user } = await mainView({
      update_check: { available: true, info: { version: '1.5.0' } },
      update_install: null,
      update_apply: failure(refusal),
    });
    await waitFor(() => expect(toast()).toBe('Обновление скачано'));
    await user.click(screen.getByRole('button', { name: 'Установить обновление' }));
    expect(bridge.count('update_apply')).toBe(1);
    await waitFor(() => expect(toast()).toBe(refusal));
  });

  it.each([
    ['a failed download', { available: true }, failure('загрузка обновления: timeout'), 'Не удалось скачать обновление'],
    ['no update', { available: false }, null, null],
    ['a failed check', failure('не удалось проверить обновления: x'), null, null],
  ])('%s', async (_, check, install, text) => {
    const { bridge } = await mainView({ update_check: check, update_install: install });
    await waitFor(() => expect(toast()).toBe(text));
    expect(bridge.count('update_install')).toBe(text ? 1 : 0);
    expect(screen.queryByRole('button', { name: 'Установить обновление' })).toBeNull();
  });
});

describe('theme and background', () => {
  it('writes no colours before the store arrives', async () => {
    const bridge = installFakeBridge();
    bridge.hold('store_get');
    render(<AppRoot />);
    await waitFor(() => expect(bridge.waitingCount('store_get')).toBe(1));
    expect(document.documentElement.style.length).toBe(0);
  });

  it('takes the defaults first, then the chosen background\'s palette when the list arrives', async () => {
    const bridge = installFakeBridge({
      auth_restore: ACCOUNT,
      store_get: storeReply({ settings: { backgroundId: CANYON.id } }),
    });
    bridge.hold('backgrounds_list');
    render(<AppRoot />);
    await waitFor(() => expect(rootProperty('--accent')).toBe(DEFAULT_THEME_COLORS.accent));
    expect(rootProperty('--blue-2')).toBe(DEFAULT_THEME_COLORS.accent);
    bridge.release('backgrounds_list', [SPACE, CANYON]);
    await waitFor(() => expect(rootProperty('--accent')).toBe(CATEGORY_PALETTES.Пустоши.accent));
    expect(rootProperty('--blue-2')).toBe(CATEGORY_PALETTES.Пустоши.accent);
  });

  it('lets the user theme win, and the Workshop\'s apply and reset recolour at once', async () => {
    const userTheme = { name: 'Моя', author: 'Steve', bgId: null, ...CATEGORY_PALETTES.Город, panel: '' };
    const { user } = await mainView({
      store_get: storeReply({ settings: { backgroundId: SPACE.id, userTheme } }),
      backgrounds_list: [SPACE],
    });
    await waitFor(() => expect(rootProperty('--accent')).toBe(CATEGORY_PALETTES.Город.accent));
    expect(rootProperty('--panel')).toBe(DEFAULT_THEME_COLORS.panel);

    await user.click(screen.getByTitle(/Workshop/));
    expect(dialogs.workshop.current).toEqual(userTheme);
    act(() => dialogs.workshop.onReset());
    expect(rootProperty('--accent')).toBe(CATEGORY_PALETTES.Космос.accent);
    act(() => dialogs.workshop.onApply({ ...userTheme, accent: '#123456' }));
    expect(rootProperty('--accent')).toBe('#123456');
    expect(rootProperty('--blue')).toBe('#123456');
  });

  it('reads the chosen picture, or the first when the chosen one is not listed', async () => {
    const { bridge } = await mainView({
      store_get: storeReply({ settings: { backgroundId: 'u:gone.png' } }),
      backgrounds_list: [SPACE, CANYON],
      bg_read_file: ({ path }) => `data:image/jpeg;base64,${btoa(path)}`,
    });
    await waitFor(() => expect(document.querySelector('.hero-bg')).not.toBeNull());
    expect(bridge.callsOf('bg_read_file').at(-1)).toEqual({ path: SPACE.file });
    expect(document.querySelector('.hero-bg').getAttribute('src')).toBe(`data:image/jpeg;base64,${btoa(SPACE.file)}`);
    expect(rootProperty('--accent')).toBe(DEFAULT_THEME_COLORS.accent);
  });

  it('drops a picture that arrives after the choice changed', async () => {
    const { bridge, user } = await mainView(
      { store_get: storeReply({ settings: { backgroundId: SPACE.id } }), backgrounds_list: [SPACE, CANYON] },
      ['bg_read_file'],
    );
    await user.click(screen.getByTitle('Сменить фон'));
    expect(dialogs.backgrounds).toMatchObject({ currentId: SPACE.id, scene: 'heli' });
    // The first read (at start) is still out when the player picks the canyon.
    await waitFor(() => expect(bridge.waitingCount('bg_read_file')).toBe(1));
    act(() => dialogs.backgrounds.onApply(CANYON.id));
    await waitFor(() => expect(bridge.waitingCount('bg_read_file')).toBe(2));
    expect(bridge.callsOf('store_set_settings')).toEqual([{ patch: { backgroundId: CANYON.id } }]);
    expect(dialogs.backgrounds.currentId).toBe(CANYON.id);

    await act(async () => bridge.release('bg_read_file', 'data:space'));
    await act(async () => bridge.release('bg_read_file', 'data:canyon'));
    expect(document.querySelector('.hero-bg').getAttribute('src')).toBe('data:canyon');
    expect(rootProperty('--accent')).toBe(CATEGORY_PALETTES.Пустоши.accent);
  });

  // An own picture named like a built-in takes that name's category and overlay.
  const MINE = backgroundEntry('canyon.png', 'Пустоши', false);
  it('follows a picture added in the background dialog at once: hero, overlay and palette', async () => {
    const { bridge, user } = await mainView({
      store_get: storeReply({ settings: { backgroundId: SPACE.id } }),
      backgrounds_list: [SPACE],
      bg_read_file: ({ path }) => `data:image/png;base64,${btoa(path)}`,
    });
    await waitFor(() => expect(rootProperty('--accent')).toBe(CATEGORY_PALETTES.Космос.accent));
    await user.click(screen.getByTitle('Сменить фон'));
    // What the dialog does for an added picture: the new list, then the new picture chosen.
    act(() => dialogs.backgrounds.onListChange([SPACE, MINE]));
    act(() => dialogs.backgrounds.onApply(MINE.id));
    await waitFor(() => expect(document.querySelector('.hero-bg')?.getAttribute('src')).toBe(`data:image/png;base64,${btoa(MINE.file)}`));
    // The hero's moving layers join a few frames after its first.
    await waitFor(() => expect(document.querySelector('.hero .fx')).toHaveClass('fx-canyon'));
    expect(rootProperty('--accent')).toBe(CATEGORY_PALETTES.Пустоши.accent);
    expect(bridge.count('backgrounds_list')).toBe(1);

    // Removed again: the hero falls back to the first listed picture and its palette.
    act(() => dialogs.backgrounds.onListChange([SPACE]));
    await waitFor(() => expect(document.querySelector('.hero-bg')?.getAttribute('src')).toBe(`data:image/png;base64,${btoa(SPACE.file)}`));
    expect(document.querySelector('.hero .fx')).toHaveClass('fx-space');
  });

  it('takes the list the Workshop reads after adding a picture', async () => {
    const { user } = await mainView({
      store_get: storeReply({ settings: { backgroundId: MINE.id } }),
      backgrounds_list: [SPACE],
    });
    expect(rootProperty('--accent')).toBe(DEFAULT_THEME_COLORS.accent);
    await user.click(screen.getByTitle(/Workshop/));
    act(() => dialogs.workshop.onListChange([SPACE, MINE]));
    expect(rootProperty('--accent')).toBe(CATEGORY_PALETTES.Пустоши.accent);
  });

  it('shows no picture with an empty list', async () => {
    const { bridge } = await mainView();
    expect(document.querySelector('.hero-bg')).toBeNull();
    expect(bridge.count('bg_read_file')).toBe(0);
  });
});

describe('dialogs and account', () => {
  it('opens one dialog at a time with the properties it needs', async () => {
    const skin = { pngBase64: 'iVBORw0KGgo=', model: 'slim' };
    const { bridge, user } = await mainView({ skin_get: skin });
    await user.click(screen.getByRole('button', { name: 'Профиль' }));
    expect(screen.getByTestId('dialog')).toHaveTextContent('skin');
    expect(dialogs.skin).toMatchObject({ skin, nickname: 'Steve' });
    act(() => dialogs.skin.onChange(null));
    expect(document.querySelector('.avatar-ph')).not.toBeNull();
    act(() => dialogs.skin.onClose());
    expect(screen.queryByTestId('dialog')).toBeNull();

    await user.click(screen.getByTitle('Настройки'));
    expect(dialogs.settings.settings).toEqual(settingsReply());
    act(() => dialogs.settings.onChange({ memoryMb: 6144 }));
    await waitFor(() => expect(dialogs.settings.settings.memoryMb).toBe(6144));
    expect(bridge.callsOf('store_set_settings')).toEqual([{ patch: { memoryMb: 6144 } }]);

    await user.click(screen.getByTitle(/Workshop/));
    expect(screen.getAllByTestId('dialog').map((d) => d.textContent)).toEqual(['workshop']);
    expect(dialogs.workshop).toMatchObject({ current: null, nickname: 'Steve' });
  });

  it.each([
    ['restoring the account', { auth_restore: { ...ACCOUNT, nick: 'Player' } }, false],
    ['signing in', { auth_login: { ok: true, auth: { ...ACCOUNT, nick: 'Player' } } }, true],
  ])('shows the nickname the native side took from %s in the profile and the settings', async (_, replies, login) => {
    const bridge = installFakeBridge({ store_get: storeReply({ settings: { nickname: '' } }), ...replies });
    const user = userEvent.setup();
    render(<AppRoot />);
    if (login) {
      await user.type(await screen.findByLabelText('Игровой ник'), 'Player');
      await user.type(screen.getByLabelText('Пароль'), 'pw{Enter}');
    }
    await screen.findByRole('button', { name: 'ИГРАТЬ' });
    await user.click(screen.getByRole('button', { name: 'Профиль' }));
    expect(dialogs.skin.nickname).toBe('Player');
    await user.click(screen.getByTitle('Настройки'));
    expect(dialogs.settings.settings.nickname).toBe('Player');
    await user.click(screen.getByTitle(/Workshop/));
    expect(dialogs.workshop.nickname).toBe('Player');
    expect(bridge.count('store_get')).toBe(1);
  });

  it('keeps the settings when storing them fails', async () => {
    const { user } = await mainView({ store_set_settings: failure('invalid args') });
    await user.click(screen.getByTitle('Сменить фон'));
    act(() => dialogs.backgrounds.onScene('train'));
    await act(async () => {});
    expect(dialogs.backgrounds.scene).toBe('heli');
  });

  it.each([
    ['the settings nickname', 'Alex', 'Alex'],
    ['"Игрок" without one', '', 'Игрок'],
  ])('signs out to a local identity named by %s, staying in the main view', async (_, nickname, nick) => {
    // Restoring the account made its nick the settings nickname.
    const { bridge, user } = await mainView({
      store_get: storeReply({ settings: { nickname: 'Прежний' } }),
      auth_restore: { ...ACCOUNT, nick: nickname },
    });
    await user.click(screen.getByRole('button', { name: 'Выйти' }));
    await waitFor(() => expect(bridge.count('auth_logout')).toBe(1));
    await user.click(screen.getByTitle(/Workshop/));
    expect(dialogs.workshop.nickname).toBe(nick);
    expect(playButton()).toHaveTextContent('ИГРАТЬ');
  });
});
