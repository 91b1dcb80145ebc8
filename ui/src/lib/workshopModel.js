// What the Workshop dialog derives from its state: the categories, the editor's colour rows,
// the galleries of its two list tabs, the editor's starting theme and the item it publishes.
import { DEFAULT_THEME_COLORS } from './themeColors.js';

export const ALL_CATEGORIES = 'Все';
export const OTHER_CATEGORY = 'Прочее';
export const WORKSHOP_CATEGORIES = [ALL_CATEGORIES, 'Тёмные', 'Неон', 'Природа', 'Ретро', OTHER_CATEGORY];
// The categories a theme can carry: every entry but the filter that shows everything.
export const THEME_CATEGORIES = WORKSHOP_CATEGORIES.filter((c) => c !== ALL_CATEGORIES);
export const DEFAULT_EDITOR_CATEGORY = 'Тёмные';

export const THEME_COLOR_FIELDS = [
  { key: 'bg', label: 'Фон окна' },
  { key: 'panel', label: 'Панель' },
  { key: 'panel2', label: 'Панель 2' },
  { key: 'line', label: 'Линия' },
  { key: 'line2', label: 'Линия 2' },
  { key: 'line3', label: 'Линия 3' },
  { key: 'chip', label: 'Чипы' },
  { key: 'chipHover', label: 'Чипы (hover)' },
  { key: 'accent', label: 'Акцент' },
  { key: 'accentHover', label: 'Акцент (hover)' },
  { key: 'cyan', label: 'Доп. цвет' },
];
// The editor's last colour row, kept apart from the list above.
export const ACCENT_SOFT_FIELD = { key: 'accentSoft', label: 'Акцент (мягкий)' };

export const NEW_THEME_TEMPLATE = Object.freeze({
  name: 'Моя тема',
  author: '',
  bgId: null,
  ...DEFAULT_THEME_COLORS,
});

// The author the page shows and publishes for a player without a nickname.
export const authorName = (nickname) => nickname || 'Игрок';

export const itemCategory = (item) => item.theme?.category || OTHER_CATEGORY;

// "Обзор": title or author containing the search text (either case), in the filter's category.
export function browseGallery(items, search, filter) {
  const needle = search.toLowerCase();
  return items.filter(
    (item) =>
      (item.title.toLowerCase().includes(needle) || item.author.toLowerCase().includes(needle)) &&
      (filter === ALL_CATEGORIES || itemCategory(item) === filter),
  );
}

// "Мои работы": the works whose author is exactly the player's nickname; no search.
export const mineGallery = (items, nickname) => items.filter((item) => item.author === nickname);

// A card keeps its key while the search or the filter changes, so that a card that stays is not
// mounted (and shown entering) again. Ids are not guaranteed unique, so a repeated id is told
// apart by how often it came before.
export function cardKeys(items) {
  const seen = new Map();
  return items.map((item) => {
    const before = seen.get(item.id) ?? 0;
    seen.set(item.id, before + 1);
    return `${before}:${item.id}`;
  });
}

// The gallery's cards enter one after another, 0.04 s apart, over the first cards that fill the
// extra-wide dialog (two rows of four); the later ones, below the fold, share the last delay, so
// that a large catalogue is not blank for seconds.
export const ENTRANCE_STEP_S = 0.04;
export const STAGGERED_CARDS = 8;
export const entranceDelay = (index) => Math.min(index, STAGGERED_CARDS - 1) * ENTRANCE_STEP_S;

export const galleryFor = (tab, items, { search, filter, nickname }) =>
  tab === 'mine' ? mineGallery(items, nickname) : browseGallery(items, search, filter);

export function editorStart(current, nickname) {
  return {
    theme: { ...(current ?? NEW_THEME_TEMPLATE), author: nickname },
    category: current?.category || DEFAULT_EDITOR_CATEGORY,
  };
}

// The theme the page stores and publishes: the editor's values with the chosen category.
export const themeWithCategory = (theme, category) => ({ ...theme, category });

// The native side gives the work its id, creation time and, without a nickname, its author.
export function publishedItem(theme, category, nickname) {
  return {
    id: '',
    title: theme.name,
    author: authorName(nickname),
    description: 'Пользовательская тема',
    theme: themeWithCategory(theme, category),
    preview: null,
    likes: 0,
    downloads: 0,
    created: 0,
    installed: false,
    liked: false,
  };
}

// A command's rejection as the text to show.
export const errorText = (error) => (error instanceof Error ? error.message : String(error));
