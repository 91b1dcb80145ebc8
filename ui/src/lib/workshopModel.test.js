import { describe, expect, it } from 'vitest';
import { DEFAULT_THEME_COLORS } from './themeColors.js';
import {
  cardKeys,
  editorStart,
  entranceDelay,
  galleryFor,
  itemCategory,
  NEW_THEME_TEMPLATE,
  publishedItem,
} from './workshopModel.js';

const work = (id, title, author, category) => ({
  id,
  title,
  author,
  theme: category === undefined ? { name: title } : { name: title, category },
});

const ITEMS = [
  work('w-team-amber', 'Amber Create', 'Kelvaron Team'),
  work('w-team-aurora', 'Aurora Night', 'Kelvaron Team'),
  work('w-1', 'Розовый вечер', 'Steve', 'Неон'),
  work('w-2', 'Лес', 'steve', 'Природа'),
  work('w-3', 'Без категории', 'Alex', ''),
  work('w-4', 'Без ника', 'Игрок', 'Ретро'),
];

describe('the galleries of the list tabs', () => {
  it.each([
    // tab, search, filter, nickname, ids shown
    ['browse', '', 'Все', 'Steve', ['w-team-amber', 'w-team-aurora', 'w-1', 'w-2', 'w-3', 'w-4']],
    ['browse', 'amber', 'Все', 'Steve', ['w-team-amber']],
    ['browse', 'AMBER', 'Все', 'Steve', ['w-team-amber']],
    ['browse', 'kelvaron', 'Все', 'Steve', ['w-team-amber', 'w-team-aurora']],
    ['browse', 'STEVE', 'Все', '', ['w-1', 'w-2']],
    ['browse', 'розов', 'Все', '', ['w-1']],
    ['browse', 'РОЗОВ', 'Неон', '', ['w-1']],
    ['browse', '', 'Неон', '', ['w-1']],
    ['browse', '', 'Природа', '', ['w-2']],
    // no category, or an empty one, counts as "Прочее"
    ['browse', '', 'Прочее', '', ['w-team-amber', 'w-team-aurora', 'w-3']],
    ['browse', '', 'Тёмные', '', []],
    ['browse', 'amber', 'Неон', '', []],
    ['browse', 'nothing like it', 'Все', '', []],
    // the player's works: exact author, the search and the filter do not apply
    ['mine', 'amber', 'Неон', 'Steve', ['w-1']],
    ['mine', '', 'Все', 'steve', ['w-2']],
    // published without a nickname as "Игрок", but not the work of an empty nickname
    ['mine', '', 'Все', '', []],
    ['browse', 'игрок', 'Все', '', ['w-4']],
    ['mine', '', 'Все', 'Kelvaron Team', ['w-team-amber', 'w-team-aurora']],
  ])('%s, search %j, filter %s, nickname %j', (tab, search, filter, nickname, ids) => {
    expect(galleryFor(tab, ITEMS, { search, filter, nickname }).map((i) => i.id)).toEqual(ids);
  });

  it('takes the category from the theme', () => {
    expect(ITEMS.map(itemCategory)).toEqual(['Прочее', 'Прочее', 'Неон', 'Природа', 'Прочее', 'Ретро']);
  });
});

describe('the cards of a gallery', () => {
  it('keep their key when the cards before them are filtered away; repeated ids stay apart', () => {
    const all = cardKeys(ITEMS);
    const filtered = cardKeys(galleryFor('browse', ITEMS, { search: '', filter: 'Природа', nickname: '' }));
    expect(filtered).toEqual([all[3]]);
    const twice = [work('w-1', 'a', 'x'), work('w-2', 'b', 'x'), work('w-1', 'c', 'x')];
    const keys = cardKeys(twice);
    expect(new Set(keys).size).toBe(3);
  });

  it('enter 0.04 s apart over the first screen; the rest, the 200th card too, within half a second', () => {
    expect([0, 1, 2, 7].map(entranceDelay)).toEqual([0, 0.04, 0.08, 0.28]);
    expect(entranceDelay(199)).toBe(entranceDelay(7));
    expect(entranceDelay(199)).toBeLessThanOrEqual(0.3);
  });
});

describe('the editor', () => {
  it('starts a new theme from the template with the player as author', () => {
    expect(editorStart(null, 'Steve')).toEqual({
      theme: { name: 'Моя тема', author: 'Steve', bgId: null, ...DEFAULT_THEME_COLORS },
      category: 'Тёмные',
    });
    expect(Object.keys(NEW_THEME_TEMPLATE)).toHaveLength(15);
  });

  it('starts from the stored theme, its author replaced, its category kept', () => {
    const current = { ...NEW_THEME_TEMPLATE, name: 'Ночь', author: 'Alex', accent: '#ff0000', category: 'Ретро' };
    expect(editorStart(current, 'Steve')).toEqual({ theme: { ...current, author: 'Steve' }, category: 'Ретро' });
    expect(editorStart({ ...current, category: '' }, '').category).toBe('Тёмные');
  });

  it('publishes the editor theme with its category, as "Игрок" without a nickname', () => {
    const theme = { ...NEW_THEME_TEMPLATE, name: 'Ночь', author: '' };
    expect(publishedItem(theme, 'Неон', '')).toMatchObject({ title: 'Ночь', author: 'Игрок', theme: { ...theme, category: 'Неон' } });
    expect(publishedItem(theme, 'Неон', 'Steve').author).toBe('Steve');
  });
});
