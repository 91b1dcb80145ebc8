import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import PlayBar from './PlayBar.jsx';
import { activateWindow, minimiseWindow } from '../test/windowFocus.js';

function renderBar(props = {}) {
  const handlers = {
    onPlay: vi.fn(),
    onSettings: vi.fn(),
    onBackgrounds: vi.fn(),
    onWorkshop: vi.fn(),
    onApplyUpdate: vi.fn(),
  };
  const { container } = render(
    <PlayBar serverName="Create" version="1.21.1" state="idle" progress={null} updateReady={false} {...handlers} {...props} />,
  );
  return { handlers, container };
}

const playButton = (container) => container.querySelector('.play-btn');
const progressTexts = (container) => [...container.querySelectorAll('.progress-text > *')].map((e) => e.textContent);

describe('play bar', () => {
  it('names the server, its version and status', () => {
    const { container } = renderBar();
    expect(container.querySelector('.playbar-server')).toHaveTextContent('Create');
    expect(container.querySelector('.playbar-meta')).toHaveTextContent('Версия 1.21.1 BETAОнлайн');
  });

  it.each([
    ['idle', 'ИГРАТЬ', false, 'play-btn'],
    ['working', 'ЗАГРУЗКА…', true, 'play-btn busy'],
    ['running', 'В ИГРЕ', true, 'play-btn live'],
  ])('%s: the play button reads %s', (state, text, disabled, className) => {
    const progress = { stage: 'Моды', done: 1, total: 2, speed: 0 };
    const { container } = renderBar({ state, progress });
    expect(playButton(container)).toHaveTextContent(text);
    expect(playButton(container).disabled).toBe(disabled);
    expect(playButton(container).className).toBe(className);
    expect(container.querySelector('.progress-wrap') !== null).toBe(state === 'working');
  });

  it('shows the stage, the line and the bar width while working', () => {
    const progress = { stage: 'Ресурсы', done: 25165824, total: 33554432, speed: 3145728 };
    const { container } = renderBar({ state: 'working', progress });
    expect(progressTexts(container)).toEqual(['Ресурсы', '75% · 3.0 МБ/с · 24.0 МБ / 32.0 МБ']);
    expect(container.querySelector('.progress-bar > i').style.width).toBe('75%');
  });

  it('shows only the disabled button while working without a record', () => {
    const { container } = renderBar({ state: 'working', progress: null });
    expect(container.querySelector('.progress-wrap')).toBeNull();
    expect(playButton(container)).toBeDisabled();
  });

  it('holds the update button\'s pulse while the window is inactive, and lets it go on after', () => {
    const { container } = renderBar({ updateReady: true });
    const button = () => container.querySelector('.update-btn');
    expect(button().className).toBe('update-btn');
    act(() => minimiseWindow());
    expect(button().className).toBe('update-btn update-held');
    act(() => activateWindow());
    expect(button().className).toBe('update-btn');
  });

  it.each(['idle', 'working', 'running'])('offers the downloaded update while %s', async (state) => {
    const { handlers } = renderBar({ state, updateReady: true });
    await userEvent.click(screen.getByRole('button', { name: 'Установить обновление' }));
    expect(handlers.onApplyUpdate).toHaveBeenCalledOnce();
  });

  it('calls its handlers from Play and the three dialog buttons', async () => {
    const { handlers, container } = renderBar();
    expect(screen.queryByRole('button', { name: 'Установить обновление' })).toBeNull();
    await userEvent.click(playButton(container));
    await userEvent.click(screen.getByTitle('Сменить фон'));
    await userEvent.click(screen.getByTitle('Настройки'));
    await userEvent.click(screen.getByTitle(/Workshop/));
    for (const handler of ['onPlay', 'onBackgrounds', 'onSettings', 'onWorkshop']) {
      expect(handlers[handler]).toHaveBeenCalledOnce();
    }
  });
});
