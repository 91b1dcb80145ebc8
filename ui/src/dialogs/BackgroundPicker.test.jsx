import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import BackgroundPicker from './BackgroundPicker.jsx';
import { backgroundEntry, failure, installFakeBridge } from '../test/fakeBridge.js';

const FOREST = backgroundEntry('forest.jpg', 'Природа');
const SPACE = backgroundEntry('space.jpg', 'Космос');
const CITY = backgroundEntry('city.jpg', 'Город');
const MINE = { ...backgroundEntry('1765-mine.png', 'Свои', false), name: 'mine' };
const OTHER = { ...backgroundEntry('1766-other.png', 'Свои', false), name: 'other' };

const preview = (path) => `data:image/jpeg;base64,${btoa(path)}`;

// The root's side: stores the chosen id and hands it back as `currentId`.
function Harness({ initial, onApply, onScene = () => {}, onListChange, scene = 'heli' }) {
  const [current, setCurrent] = useState(initial);
  return (
    <BackgroundPicker
      currentId={current}
      scene={scene}
      onScene={onScene}
      onListChange={onListChange}
      onApply={(id) => {
        onApply(id);
        setCurrent(id);
      }}
      onClose={() => {}}
    />
  );
}

function open({ list, initial = '', replies = {} }) {
  const bridge = installFakeBridge({ backgrounds_list: list, bg_read_file: ({ path }) => preview(path), ...replies });
  const onApply = vi.fn();
  const onScene = vi.fn();
  const onListChange = vi.fn();
  render(<Harness initial={initial} onApply={onApply} onScene={onScene} onListChange={onListChange} />);
  return { bridge, onApply, onScene, onListChange, user: userEvent.setup() };
}

const card = (name) => screen.getByRole('img', { name }).closest('.bg-card');
const tabs = () => [...document.querySelectorAll('.cat-tab')].map((t) => [t.textContent, t.classList.contains('active')]);

// The first render of the dialog frame is slow on a busy machine.
describe('background picker', { timeout: 20000 }, () => {
  it('lists the cards with previews read all at once, tabs by first appearance, the current one marked', async () => {
    const { bridge } = open({ list: [FOREST, SPACE, CITY, MINE], initial: SPACE.id });
    await screen.findByRole('img', { name: 'mine' });
    expect(bridge.callsOf('bg_read_file')).toEqual([FOREST, SPACE, CITY, MINE].map((e) => ({ path: e.file })));
    expect(tabs()).toEqual([['Все', true], ['Природа', false], ['Космос', false], ['Город', false], ['Свои', false]]);
    expect(card('space')).toHaveClass('active');
    expect(within(card('space')).getByRole('button', { name: 'Выбран space' })).toBeInTheDocument();
    expect(within(card('forest')).getByRole('button', { name: 'Выбрать forest' })).toBeInTheDocument();
    // Only own pictures can be removed.
    expect(within(card('forest')).queryByRole('button', { name: 'Удалить forest' })).toBeNull();
    expect(within(card('mine')).getByRole('button', { name: 'Удалить mine' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: /Добавить фон/ })).toHaveClass('bg-add');
  });

  it('keeps a card on its placeholder while its preview is missing', async () => {
    const { bridge } = open({ list: [FOREST, SPACE], replies: { bg_read_file: ({ path }) => (path === SPACE.file ? null : preview(path)) } });
    await screen.findByRole('img', { name: 'forest' });
    await waitFor(() => expect(bridge.count('bg_read_file')).toBe(2));
    expect(screen.queryByRole('img', { name: 'space' })).toBeNull();
    expect(screen.getByText('space').closest('.bg-card').querySelector('.bg-thumb-loading')).not.toBeNull();
  });

  it('keeps a card on its placeholder when its picture cannot be decoded', async () => {
    // An empty file or a text named ".png": read, but no picture.
    open({ list: [FOREST, MINE] });
    const broken = await screen.findByRole('img', { name: 'mine' });
    fireEvent.error(broken);
    expect(screen.queryByRole('img', { name: 'mine' })).toBeNull();
    expect(screen.getByText('mine').closest('.bg-card').querySelector('.bg-thumb-loading')).not.toBeNull();
    expect(screen.getByRole('img', { name: 'forest' })).toBeInTheDocument();
  });

  it('chooses a background, also the current one again', async () => {
    const { onApply, user } = open({ list: [FOREST, SPACE], initial: FOREST.id });
    await screen.findByRole('img', { name: 'space' });
    await user.click(within(card('space')).getByRole('button', { name: 'Выбрать space' }));
    expect(onApply).toHaveBeenLastCalledWith(SPACE.id);
    expect(card('space')).toHaveClass('active');
    await user.click(within(card('space')).getByRole('button', { name: 'Выбран space' }));
    expect(onApply).toHaveBeenCalledTimes(2);
  });

  it('removing the current background makes the first of the new list current', async () => {
    const { bridge, onApply, onListChange, user } = open({
      list: [FOREST, MINE, OTHER],
      initial: MINE.id,
      replies: { backgrounds_remove: [FOREST, OTHER] },
    });
    await screen.findByRole('img', { name: 'mine' });
    expect(onListChange).not.toHaveBeenCalled();
    await user.click(within(card('mine')).getByRole('button', { name: 'Удалить mine' }));
    await waitFor(() => expect(onApply).toHaveBeenCalledWith(FOREST.id));
    // The root hears of the new list first, so that the hero never looks for the removed picture.
    expect(onListChange.mock.calls).toEqual([[[FOREST, OTHER]]]);
    expect(onListChange.mock.invocationCallOrder[0]).toBeLessThan(onApply.mock.invocationCallOrder[0]);
    expect(bridge.callsOf('backgrounds_remove')).toEqual([{ id: MINE.id }]);
    expect(screen.queryByText('mine')).toBeNull();
  });

  it('removing another background keeps the current one', async () => {
    const { onApply, user } = open({ list: [FOREST, MINE, OTHER], initial: MINE.id, replies: { backgrounds_remove: [FOREST, MINE] } });
    await screen.findByRole('img', { name: 'other' });
    await user.click(within(card('other')).getByRole('button', { name: 'Удалить other' }));
    await waitFor(() => expect(screen.queryByText('other')).toBeNull());
    expect(onApply).not.toHaveBeenCalled();
  });

  it('removing the only background stores an empty id', async () => {
    const { onApply, user } = open({ list: [MINE], initial: MINE.id, replies: { backgrounds_remove: [] } });
    await screen.findByRole('img', { name: 'mine' });
    await user.click(screen.getByRole('button', { name: /^Удалить / }));
    await waitFor(() => expect(onApply).toHaveBeenCalledWith(''));
  });

  it('removing the last picture of the selected tab removes the tab and leaves only the add tile', async () => {
    const { user } = open({ list: [FOREST, MINE], initial: FOREST.id, replies: { backgrounds_remove: [FOREST] } });
    await screen.findByRole('img', { name: 'mine' });
    await user.click(screen.getByRole('button', { name: 'Свои' }));
    expect(screen.queryByText('forest')).toBeNull();
    await user.click(screen.getByRole('button', { name: /^Удалить / }));
    await waitFor(() => expect(tabs()).toEqual([['Все', false], ['Природа', false]]));
    expect(document.querySelector('.bg-grid').children).toHaveLength(1);
    await user.click(screen.getByRole('button', { name: 'Все' }));
    expect(screen.getByText('forest')).toBeInTheDocument();
  });

  it('a cancelled add reads the list again and chooses nothing', async () => {
    const { bridge, onApply, user } = open({ list: [FOREST], replies: { backgrounds_add: null } });
    await screen.findByRole('img', { name: 'forest' });
    await user.click(screen.getByRole('button', { name: /Добавить фон/ }));
    await waitFor(() => expect(bridge.count('backgrounds_list')).toBe(2));
    expect(onApply).not.toHaveBeenCalled();
    expect(bridge.count('bg_read_file')).toBe(1);
  });

  it('an added picture becomes current at once with its preview; only newcomers are read', async () => {
    const { bridge, onApply, onListChange, user } = open({ list: [FOREST], initial: FOREST.id, replies: { backgrounds_add: MINE } });
    await screen.findByRole('img', { name: 'forest' });
    bridge.answer('backgrounds_list', [FOREST, MINE]);
    await user.click(screen.getByRole('button', { name: /Добавить фон/ }));
    await screen.findByRole('img', { name: 'mine' });
    expect(onApply).toHaveBeenCalledWith(MINE.id);
    expect(onListChange.mock.calls).toEqual([[[FOREST, MINE]]]);
    expect(onListChange.mock.invocationCallOrder[0]).toBeLessThan(onApply.mock.invocationCallOrder[0]);
    expect(within(card('mine')).getByRole('button', { name: 'Выбран mine' })).toBeInTheDocument();
    expect(bridge.callsOf('bg_read_file')).toEqual([{ path: FOREST.file }, { path: MINE.file }]);
  });

  it('a refused command leaves the dialog as it was', async () => {
    const { onApply, user } = open({
      list: [FOREST, MINE],
      initial: MINE.id,
      replies: { backgrounds_remove: failure('нет'), backgrounds_add: failure('нет') },
    });
    await screen.findByRole('img', { name: 'mine' });
    await user.click(screen.getByRole('button', { name: /^Удалить / }));
    await user.click(screen.getByRole('button', { name: /Добавить фон/ }));
    expect(screen.getByText('mine')).toBeInTheDocument();
    expect(onApply).not.toHaveBeenCalled();
  });

  it('a refused picture shows why, and the next add clears it', async () => {
    const TOO_LARGE = 'Картинка слишком большая: фон может весить не больше 32 МБ';
    const { bridge, onApply, user } = open({ list: [FOREST], replies: { backgrounds_add: failure(TOO_LARGE) } });
    await screen.findByRole('img', { name: 'forest' });
    await user.click(screen.getByRole('button', { name: /Добавить фон/ }));
    expect(await screen.findByRole('alert')).toHaveTextContent(TOO_LARGE);
    expect(onApply).not.toHaveBeenCalled();
    bridge.answer('backgrounds_add', null);
    await user.click(screen.getByRole('button', { name: /Добавить фон/ }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
  });

  it('marks no card when the current id is not listed', async () => {
    open({ list: [FOREST, SPACE], initial: 'u:gone.png' });
    await screen.findByRole('img', { name: 'space' });
    expect(document.querySelector('.bg-card.active')).toBeNull();
    expect(screen.getAllByRole('button', { name: /^Выбрать / })).toHaveLength(2);
  });

  it('offers the scenes and stores the chosen one', async () => {
    const { onScene, user } = open({ list: [] });
    const group = screen.getByRole('group', { name: 'Сцена' });
    expect(within(group).getAllByRole('button').map((b) => [b.textContent, b.classList.contains('active')])).toEqual([
      ['Вертолёт', true], ['Поезд', false], ['Дирижабль', false], ['Ракета', false], ['Без сцены', false],
    ]);
    await user.click(within(group).getByRole('button', { name: 'Ракета' }));
    expect(onScene).toHaveBeenCalledWith('rocket');
  });
});
