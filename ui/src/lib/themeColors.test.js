import { describe, expect, it } from 'vitest';
import {
  CATEGORY_PALETTES,
  DEFAULT_THEME_COLORS,
  applyThemeColors,
  completeTheme,
  safeHexColor,
  themeColorsFor,
  themeForCategory,
} from './themeColors.js';

const rootProperty = (name) => document.documentElement.style.getPropertyValue(name);

describe('safeHexColor', () => {
  it.each([
    ['#2f6fed', '#2f6fed'],
    ['#ABCDEF', '#ABCDEF'],
    ['  #0a0c0f ', '  #0a0c0f '],
    ['#abc', '#000000'],
    ['#2f6fed0', '#000000'],
    ['2f6fed', '#000000'],
    ['#gg0000', '#000000'],
    ['rgba(47, 111, 237, 0.14)', '#000000'],
    ['', '#000000'],
    [undefined, '#000000'],
  ])('%j gives %j', (value, expected) => {
    expect(safeHexColor(value)).toBe(expected);
  });
});

describe('theme colours', () => {
  it('fills blank colours of a user theme from the defaults and drops its other keys', () => {
    const theme = { name: 'N', author: 'A', bgId: 'b:space.png', category: 'Неон', ...CATEGORY_PALETTES.Город, panel: '' };
    expect(completeTheme(theme)).toEqual({ ...CATEGORY_PALETTES.Город, panel: '#0d1116' });
    expect(completeTheme(null)).toBeNull();
  });

  it('takes a category palette over the defaults, and the defaults for an unknown category', () => {
    expect(themeForCategory('Пустоши')).toEqual(CATEGORY_PALETTES.Пустоши);
    for (const category of ['Свои', undefined, null, 'toString']) {
      expect(themeForCategory(category)).toEqual(DEFAULT_THEME_COLORS);
    }
  });

  it('writes the fourteen properties, the accent into both blues, values unchecked', () => {
    applyThemeColors({ ...DEFAULT_THEME_COLORS, accent: '#e0417f', cyan: 'not a colour' });
    expect(rootProperty('--accent')).toBe('#e0417f');
    expect(rootProperty('--blue')).toBe('#e0417f');
    expect(rootProperty('--blue-2')).toBe('#e0417f');
    expect(rootProperty('--panel-2')).toBe('#10141a');
    expect(rootProperty('--chip-hover')).toBe('#1a2026');
    expect(rootProperty('--accent-soft')).toBe('rgba(47, 111, 237, 0.14)');
    expect(document.documentElement.style.length).toBe(14);
  });

  const space = { id: 'b:space.jpg', category: 'Космос' };
  const own = { id: 'u:1-me.png', category: 'Свои' };
  it.each([
    ['a user theme wins over the background', { userTheme: { ...CATEGORY_PALETTES.Природа }, backgroundId: space.id }, CATEGORY_PALETTES.Природа],
    ['the chosen background\'s category', { userTheme: null, backgroundId: space.id }, CATEGORY_PALETTES.Космос],
    ['an own picture: the defaults', { userTheme: null, backgroundId: own.id }, DEFAULT_THEME_COLORS],
    ['no background chosen: the defaults, not the first listed', { userTheme: null, backgroundId: '' }, DEFAULT_THEME_COLORS],
  ])('rule: %s', (_, settings, expected) => {
    expect(themeColorsFor(settings, [space, own])).toEqual(expected);
  });
});
