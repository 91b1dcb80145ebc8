// jsdom has no CSS.supports. This stand-in knows the colour forms the page meets (hex, the rgb
// and hsl functions, a few names) and, like the engine, nothing else: no images, no addresses.
const HEX = /^#(?:[0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const FUNCTION = /^(?:rgba?|hsla?)\(\s*[-+0-9.%\s,/]+\)$/i;
const NAMES = new Set(['transparent', 'currentcolor', 'black', 'white', 'red', 'green', 'blue', 'orange']);

export function fakeCssSupports(property, value) {
  if (property !== 'color' || typeof value !== 'string') return false;
  const text = value.trim();
  return HEX.test(text) || FUNCTION.test(text) || NAMES.has(text.toLowerCase());
}
