import { describe, expect, it } from 'vitest';
import {
  CATEGORY_PALETTES,
  DEFAULT_THEME_COLORS,
  applyThemeColors,
  completeTheme,
  isCssColor,
  safeHexColor,
  shownColors,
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

  it('writes the fourteen properties, the accent into both blues', () => {
    applyThemeColors({ ...DEFAULT_THEME_COLORS, accent: '#e0417f', cyan: 'rgb(1, 2, 3)' });
    expect(rootProperty('--accent')).toBe('#e0417f');
    expect(rootProperty('--blue')).toBe('#e0417f');
    expect(rootProperty('--blue-2')).toBe('#e0417f');
    expect(rootProperty('--panel-2')).toBe('#10141a');
    expect(rootProperty('--chip-hover')).toBe('#1a2026');
    expect(rootProperty('--accent-soft')).toBe('rgba(47, 111, 237, 0.14)');
    expect(rootProperty('--cyan')).toBe('rgb(1, 2, 3)');
    expect(document.documentElement.style.length).toBe(14);
  });
});

// Texts a theme file may carry as colours that would make the engine fetch something, or that
// are simply no colour.
const NOT_COLOURS = [
  ['an address', 'url(http://127.0.0.1/x.png)'],
  ['an image set', 'image-set("http://asset.localhost/a.png" 1x)'],
  ['a gradient', 'linear-gradient(red, blue)'],
  ['a reference to another property', 'var(--bg)'],
  ['a reference with a fallback', 'var(--nothing, url(http://127.0.0.1/x.png))'],
  ['a reference inside a colour function', 'rgb(var(--r) 0 0)'],
  ['an environment value', 'env(safe-area-inset-top)'],
  ['a reference by an escaped name', 'v\\61r(--bg)'],
  ['an escaped function name', '\\75 rl(http://127.0.0.1/)'],
  ['a word', 'not a colour'],
  ['a number', 42],
  ['nothing', undefined],
];

describe('colours the engine does not take', () => {
  it.each(NOT_COLOURS)('%s gives the default colour', (_, value) => {
    applyThemeColors({ ...DEFAULT_THEME_COLORS, bg: value, accent: value });
    expect(rootProperty('--bg')).toBe(DEFAULT_THEME_COLORS.bg);
    expect(rootProperty('--accent')).toBe(DEFAULT_THEME_COLORS.accent);
    expect(rootProperty('--blue-2')).toBe(DEFAULT_THEME_COLORS.accent);
  });

  it.each(NOT_COLOURS)('%s is left out of the miniatures\' styles', (_, value) => {
    const theme = { name: 'N', bgId: null, ...CATEGORY_PALETTES.Город, panel: value };
    expect(shownColors(theme)).toEqual({ ...theme, panel: '' });
  });

  it('asks the engine about each text as a colour', () => {
    const asked = [];
    const supports = (property, value) => (asked.push([property, value]), value === '#123456');
    expect(isCssColor('#123456', supports)).toBe(true);
    expect(isCssColor('#654321', supports)).toBe(false);
    expect(asked).toEqual([['color', '#123456'], ['color', '#654321']]);
    // Without an engine's judgement nothing passes.
    applyThemeColors({ ...CATEGORY_PALETTES.Космос }, () => false);
    expect(rootProperty('--accent')).toBe(DEFAULT_THEME_COLORS.accent);
  });
});

describe('theme rule', () => {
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
