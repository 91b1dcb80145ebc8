// The page's colours: the twelve theme colours, the palettes of the background categories, and
// the custom properties of the root element they fill.

export const DEFAULT_THEME_COLORS = Object.freeze({
  bg: '#0a0c0f',
  panel: '#0d1116',
  panel2: '#10141a',
  line: '#1b2128',
  line2: '#232a31',
  line3: '#2c343d',
  chip: '#14181d',
  chipHover: '#1a2026',
  accent: '#2f6fed',
  accentHover: '#3b82f6',
  accentSoft: 'rgba(47, 111, 237, 0.14)',
  cyan: '#35b6d9',
});

export const CATEGORY_PALETTES = Object.freeze({
  Космос: Object.freeze({
    bg: '#070a12', panel: '#0a0e18', panel2: '#0d1220', line: '#161c2c', line2: '#1d2537', line3: '#273142',
    chip: '#111726', chipHover: '#18202f', accent: '#3d6cf0', accentHover: '#4d7cf8',
    accentSoft: 'rgba(61, 108, 240, 0.16)', cyan: '#4fc3e8',
  }),
  Пустоши: Object.freeze({
    bg: '#120c07', panel: '#17100a', panel2: '#1d140c', line: '#2a1d12', line2: '#352618', line3: '#432f1e',
    chip: '#1a120b', chipHover: '#241a11', accent: '#d97a2b', accentHover: '#e88a37',
    accentSoft: 'rgba(217, 122, 43, 0.16)', cyan: '#e0a45c',
  }),
  Город: Object.freeze({
    bg: '#080b12', panel: '#0b0f18', panel2: '#0e131e', line: '#171e2b', line2: '#1f2836', line3: '#2a3546',
    chip: '#121824', chipHover: '#1a2231', accent: '#e0417f', accentHover: '#ee4f8d',
    accentSoft: 'rgba(224, 65, 127, 0.16)', cyan: '#45c7f0',
  }),
  Природа: Object.freeze({
    bg: '#0b0d09', panel: '#0f120c', panel2: '#131710', line: '#1c2218', line2: '#242c1f', line3: '#303a29',
    chip: '#141a11', chipHover: '#1c2417', accent: '#d99a2b', accentHover: '#e8a838',
    accentSoft: 'rgba(217, 154, 43, 0.16)', cyan: '#8fc45e',
  }),
});

const THEME_KEYS = Object.keys(DEFAULT_THEME_COLORS);

// Written in this order; the accent also feeds the two older blue names.
const PROPERTIES = [
  ['--bg', 'bg'],
  ['--panel', 'panel'],
  ['--panel-2', 'panel2'],
  ['--line', 'line'],
  ['--line-2', 'line2'],
  ['--line-3', 'line3'],
  ['--chip', 'chip'],
  ['--chip-hover', 'chipHover'],
  ['--accent', 'accent'],
  ['--accent-hover', 'accentHover'],
  ['--accent-soft', 'accentSoft'],
  ['--blue', 'accent'],
  ['--blue-2', 'accent'],
  ['--cyan', 'cyan'],
];

// The engine's own judgement; without one (outside a browser) nothing counts as a colour.
const engineSupports = (property, value) => globalThis.CSS?.supports?.(property, value) ?? false;

// A reference to another property is no colour of its own.
const PROPERTY_REFERENCE = /\\|\b(?:var|env|attr)\s*\(/i;

// Whether `value` is a colour as the engine reads one. Stored themes may hold any text; one that
// is an image or an address (url(), image-set()) must never reach a style, where the engine
// would fetch it.
export function isCssColor(value, supports = engineSupports) {
  return typeof value === 'string' && !PROPERTY_REFERENCE.test(value) && supports('color', value);
}

// The theme's colours as a style may show them: a text that is no colour becomes empty, as if it
// had never been set, so the element keeps its own colour.
export function shownColors(theme, supports = engineSupports) {
  const shown = { ...theme };
  for (const key of THEME_KEYS) if (!isCssColor(theme[key], supports)) shown[key] = '';
  return shown;
}

// A colour the engine does not take as one gives the default colour, as an empty one does.
export function applyThemeColors(colors, supports = engineSupports) {
  const style = document.documentElement.style;
  for (const [property, key] of PROPERTIES) {
    const value = colors[key];
    style.setProperty(property, isCssColor(value, supports) ? value : DEFAULT_THEME_COLORS[key]);
  }
}

export function completeTheme(theme) {
  if (theme == null) return null;
  const colors = {};
  for (const key of THEME_KEYS) {
    const value = theme[key];
    colors[key] = typeof value === 'string' && value !== '' ? value : DEFAULT_THEME_COLORS[key];
  }
  return colors;
}

export function themeForCategory(category) {
  const palette = category != null && Object.hasOwn(CATEGORY_PALETTES, category) ? CATEGORY_PALETTES[category] : null;
  return { ...DEFAULT_THEME_COLORS, ...palette };
}

const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;

// The colour inputs take only "#rrggbb".
export const safeHexColor = (value) =>
  typeof value === 'string' && HEX_COLOR.test(value.trim()) ? value : '#000000';

// The theme rule: the player's theme wins, else the palette of the chosen background's category,
// else the defaults.
export function themeColorsFor(settings, backgrounds) {
  const own = completeTheme(settings.userTheme);
  if (own) return own;
  const chosen = backgrounds.find((b) => b.id === settings.backgroundId);
  return themeForCategory(chosen?.category);
}
