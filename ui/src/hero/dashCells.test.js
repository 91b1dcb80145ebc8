import { describe, expect, it } from 'vitest';
import { drawnCells } from './dashCells.js';

// A 10 × 10 picture of colour without alpha, with the given pixels drawn at the given alpha.
function picture(drawn) {
  const rgba = new Uint8ClampedArray(10 * 10 * 4).map((_, i) => (i % 4 === 3 ? 0 : 200));
  for (const [x, y, alpha] of drawn) rgba[(y * 10 + x) * 4 + 3] = alpha;
  return rgba;
}

describe('the cells of 4 px a picture is drawn in', () => {
  it.each([
    ['nothing drawn (colour without alpha is not)', [], []],
    ['a faint pixel in the first cell', [[0, 0, 1]], [{ x: 0, y: 0 }]],
    ['pixels on the far edges of two cells', [[3, 3, 255], [4, 4, 9]], [{ x: 0, y: 0 }, { x: 4, y: 4 }]],
    ['cells cut short by the edge, each once, row by row', [[8, 9, 80], [9, 9, 80], [9, 1, 80]], [{ x: 8, y: 0 }, { x: 8, y: 8 }]],
  ])('%s', (_, drawn, cells) => {
    expect(drawnCells(picture(drawn), 10, 10, 4)).toEqual(cells);
  });
});
