import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import SettingsDialog from './SettingsDialog.jsx';
import { memoryCaption } from '../lib/settingsFields.js';
import { deferred, failure, installFakeBridge, settingsReply } from '../test/fakeBridge.js';

function open(settings = {}, replies = {}) {
  const bridge = installFakeBridge(replies);
  const onChange = vi.fn();
  const view = render(<SettingsDialog settings={settingsReply(settings)} onChange={onChange} onClose={() => {}} />);
  return { bridge, onChange, view, user: userEvent.setup() };
}

const updateBlock = () => document.querySelector('.update-block');

describe('settings dialog', { timeout: 20000 }, () => {
  it.each([
    [4096, '4.0 ГБ'],
    [2560, '2.5 ГБ'],
    [16384, '16.0 ГБ'],
    [2048, '2.0 ГБ'],
    [1000, '1.0 ГБ'],
  ])('writes %i MB as %s', (mb, text) => {
    expect(memoryCaption(mb)).toBe(text);
  });

  it('sends each change at once and shows it before the answer', async () => {
    const { onChange, user } = open({ fullscreen: false, closeOnPlay: true });
    const slider = screen.getByRole('slider');
    expect(slider).toHaveValue('4096');
    fireEvent.change(slider, { target: { value: '6144' } });
    expect(onChange).toHaveBeenLastCalledWith({ memoryMb: 6144 });
    expect(screen.getByText('6.0 ГБ')).toBeInTheDocument();

    await user.selectOptions(screen.getByRole('combobox'), '2560 × 1440');
    expect(onChange).toHaveBeenLastCalledWith({ resolutionW: 2560, resolutionH: 1440 });

    // Each switch is named by the setting's text beside it.
    const fullscreen = screen.getByRole('switch', { name: 'Полный экран', checked: false });
    const minimise = screen.getByRole('switch', { name: 'Сворачивать при запуске игры', checked: true });
    await user.click(fullscreen);
    expect(onChange).toHaveBeenLastCalledWith({ fullscreen: true });
    expect(fullscreen).toHaveAttribute('aria-checked', 'true');
    expect(fullscreen).toHaveClass('switch', 'on');
    await user.click(minimise);
    expect(onChange).toHaveBeenLastCalledWith({ closeOnPlay: false });
    expect(minimise).not.toHaveClass('on');
    expect(onChange).toHaveBeenCalledTimes(4);
  });

  const listedChoices = () =>
    [...screen.getByRole('combobox').options].filter((o) => o.value !== '').map((o) => [o.textContent, o.selected]);

  it.each([
    [1366, 768],
    [1280, 800],
    [0, 0],
  ])('marks no entry for a stored %ix%i, and choosing any entry sends it', async (resolutionW, resolutionH) => {
    const { onChange, user } = open({ resolutionW, resolutionH });
    expect(listedChoices()).toEqual([
      ['1280 × 720', false],
      ['1600 × 900', false],
      ['1920 × 1080', false],
      ['2560 × 1440', false],
    ]);
    await user.selectOptions(screen.getByRole('combobox'), '1280 × 720');
    expect(onChange).toHaveBeenLastCalledWith({ resolutionW: 1280, resolutionH: 720 });
    expect(listedChoices()[0]).toEqual(['1280 × 720', true]);
    expect(screen.getByRole('combobox').options).toHaveLength(4);
  });

  it('marks the stored resolution when it is listed', () => {
    open({ resolutionW: 1600, resolutionH: 900 });
    expect(listedChoices().filter(([, selected]) => selected)).toEqual([['1600 × 900', true]]);
  });

  it('keeps a stored memory outside the range in the caption while the slider sits at the end', () => {
    const { onChange } = open({ memoryMb: 32768 });
    expect(screen.getByText('32.0 ГБ')).toBeInTheDocument();
    fireEvent.change(screen.getByRole('slider'), { target: { value: '16384' } });
    expect(onChange).toHaveBeenLastCalledWith({ memoryMb: 16384 });
  });

  it('shows "—" for an empty nickname, read-only', () => {
    open({ nickname: '' });
    const field = screen.getByRole('textbox');
    expect(field).toHaveValue('—');
    expect(field).toBeDisabled();
  });

  it('opens the game folder and shows the launcher version', async () => {
    const { bridge, user } = open();
    expect(await screen.findByText('Версия лаунчера 1.4.45')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Открыть папку игры' }));
    expect(bridge.count('app_open_game_dir')).toBe(1);
  });
});

describe('update block', { timeout: 20000 }, () => {
  const INFO = { version: '1.5.0', url: 'https://cdn.example/new.exe', notes: 'Новые темы' };

  it('checks, finds an update and downloads it', async () => {
    const { bridge, user } = open({}, { update_check: { available: true, current: '1.4.45', info: INFO } });
    bridge.hold('update_check');
    await user.click(screen.getByRole('button', { name: 'Проверить обновления' }));
    expect(updateBlock().textContent).toBe(' Проверяю…');
    expect(updateBlock().querySelector('svg.spin')).not.toBeNull();
    await act(async () => bridge.release('update_check', { available: true, current: '1.4.45', info: INFO }));
    expect(updateBlock().querySelector('.update-available .update-status').textContent).toBe(' Доступна версия 1.5.0');
    expect(screen.getByText('Новые темы')).toHaveClass('hint');

    bridge.hold('update_install');
    await user.click(screen.getByRole('button', { name: 'Скачать' }));
    expect(updateBlock().textContent).toBe(' Скачиваю обновление…');
    await act(async () => bridge.release('update_install', null));
    expect(updateBlock().querySelector('.update-status.ok').textContent).toBe(' Скачано — вступит в силу при закрытии лаунчера');
  });

  it('says the version is the latest when there is none newer', async () => {
    const { user } = open({}, { update_check: { available: false, current: '1.4.45', info: { ...INFO, version: '1.4.45' } } });
    await user.click(screen.getByRole('button', { name: 'Проверить обновления' }));
    await waitFor(() => expect(updateBlock().querySelector('.update-status.ok')?.textContent).toBe(' У вас последняя версия'));
  });

  it('leaves out empty notes', async () => {
    const { user } = open({}, { update_check: { available: true, current: '1.4.45', info: { ...INFO, notes: '' } } });
    await user.click(screen.getByRole('button', { name: 'Проверить обновления' }));
    await screen.findByRole('button', { name: 'Скачать' });
    expect(updateBlock().querySelector('.hint')).toBeNull();
  });

  it.each([
    ['the check', { update_check: failure('не удалось проверить обновления: timeout') }, 'не удалось проверить обновления: timeout'],
    ['the download', { update_check: { available: true, current: '1.4.45', info: INFO }, update_install: failure('обновлений нет') }, 'обновлений нет'],
  ])('shows the text of a failed %s, and starts afresh in a new dialog', async (_, replies, text) => {
    const { user, view } = open({}, replies);
    await user.click(screen.getByRole('button', { name: 'Проверить обновления' }));
    const download = await screen.findByRole('button', { name: 'Скачать' }).catch(() => null);
    if (download) await user.click(download);
    await waitFor(() => expect(updateBlock().querySelector('.update-status.err')).toHaveTextContent(text));
    view.unmount();
    render(<SettingsDialog settings={settingsReply()} onChange={() => {}} onClose={() => {}} />);
    expect(screen.getByRole('button', { name: 'Проверить обновления' })).toBeInTheDocument();
  });
});
