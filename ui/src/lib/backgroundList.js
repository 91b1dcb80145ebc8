// What the background picker shows of the list, and what follows its changes.

export const ALL_TAB = 'Все';

// "Все", then every category in the order of its first appearance.
export function categoryTabs(list) {
  return [ALL_TAB, ...new Set(list.map((entry) => entry.category))];
}

export const entriesOfTab = (list, tab) => (tab === ALL_TAB ? list : list.filter((entry) => entry.category === tab));

// After removing `removedId`: the id to store as the current background, or undefined when the
// current one stays (an empty list leaves "").
export function currentAfterRemoval(list, removedId, currentId) {
  if (removedId !== currentId) return undefined;
  return list[0]?.id ?? '';
}

// Entries of `next` that `previous` did not hold.
export function joinedEntries(previous, next) {
  const known = new Set(previous.map((entry) => entry.id));
  return next.filter((entry) => !known.has(entry.id));
}

export const SCENES = [
  ['heli', 'Вертолёт'],
  ['train', 'Поезд'],
  ['airship', 'Дирижабль'],
  ['rocket', 'Ракета'],
  ['none', 'Без сцены'],
];
