// jsdom has no CSS.supports. This stand-in knows the colour forms the page meets (hex, the rgb
// and hsl functions, a few names) and, like the engine, nothing else: no images, no addresses.
// Like the engine it also takes any value that refers to a custom property (var()) or to an
// environment value (env()), escaped names included: such a value is only resolved when the
// style is computed, so it passes the parse whatever it holds.
const HEX = /^#(?:[0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const FUNCTION = /^(?:rgba?|hsla?)\(\s*[-+0-9.%\s,/]+\)$/i;
const NAMES = new Set(['transparent', 'currentcolor', 'black', 'white', 'red', 'green', 'blue', 'orange']);
// A function named var or env (not part of a longer name), with a name the engine reads as valid.
const REFERENCE = /(?:^|[^\w\-\u0080-\uffff])(?:var\(\s*--[\w-]+\s*[,)]|env\(\s*[a-z_][\w-]*\s*[,)])/i;

// The text as the engine's tokenizer reads names: "\76" or "\v" is the letter v.
const codePoint = (hex) => {
  const value = parseInt(hex, 16);
  return value === 0 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff) ? '\ufffd' : String.fromCodePoint(value);
};
const unescaped = (text) => text.replace(/\\([0-9a-f]{1,6})[ \t\n]?|\\(.)/gis, (_, hex, char) => (hex ? codePoint(hex) : char));

export function fakeCssSupports(property, value) {
  if (property !== 'color' || typeof value !== 'string') return false;
  const text = value.trim();
  if (REFERENCE.test(unescaped(text))) return true;
  return HEX.test(text) || FUNCTION.test(text) || NAMES.has(text.toLowerCase());
}
