import { describe, expect, it } from 'vitest';
import { premultiplied, turnInto } from './turn.js';

// A picture of `width` × `height` with the given pixels ([x, y, [r, g, b, a]]), the rest transparent.
function picture(width, height, pixels) {
  const rgba = new Uint8ClampedArray(width * height * 4);
  for (const [x, y, colour] of pixels) rgba.set(colour, (y * width + x) * 4);
  return rgba;
}

const pixelAt = (rgba, width, x, y) => [...rgba.slice((y * width + x) * 4, (y * width + x) * 4 + 4)];

function turned(rgba, width, height, degrees) {
  const out = new Uint8ClampedArray(rgba.length).fill(7); // every pixel must be written
  turnInto(out, premultiplied(rgba), width, height, degrees);
  return out;
}

describe('turning a sprite\'s picture', () => {
  it('gives the picture back as it was at 0°: opaque, shadow-black of any alpha, translucent colour', () => {
    const rgba = picture(6, 5, [
      [1, 1, [200, 40, 10, 255]],
      [2, 1, [0, 0, 0, 153]],
      [3, 3, [0, 0, 0, 20]],
      [4, 2, [120, 200, 60, 128]],
    ]);
    const out = turned(rgba, 6, 5, 0);
    for (let i = 0; i < rgba.length; i++) expect(Math.abs(out[i] - rgba[i]), `byte ${i}`).toBeLessThanOrEqual(1);
  });

  it('turns clockwise about the centre', () => {
    const rgba = picture(4, 4, [[0, 0, [255, 0, 0, 255]], [3, 0, [0, 255, 0, 255]]]);
    const out = turned(rgba, 4, 4, 90);
    expect(pixelAt(out, 4, 3, 0)).toEqual([255, 0, 0, 255]); // top left to top right
    expect(pixelAt(out, 4, 3, 3)).toEqual([0, 255, 0, 255]); // top right to bottom right
    expect(pixelAt(out, 4, 0, 0)).toEqual([0, 0, 0, 0]);
  });

  it('smooths a slightly turned edge without darkening it: transparent pixels add no colour', () => {
    const square = [];
    for (let y = 10; y < 30; y++) for (let x = 10; x < 30; x++) square.push([x, y, [230, 120, 20, 255]]);
    const out = turned(picture(40, 40, square), 40, 40, 1);
    const alphas = new Set();
    for (let y = 0; y < 40; y++) {
      for (let x = 0; x < 40; x++) {
        const [r, g, b, a] = pixelAt(out, 40, x, y);
        if (a === 0) continue;
        alphas.add(a);
        if (a > 16) expect([r, g, b], `pixel ${x},${y} of alpha ${a}`).toEqual([230, 120, 20]);
      }
    }
    expect([...alphas].filter((a) => a < 255).length).toBeGreaterThan(10); // edges partly covered
    expect(pixelAt(out, 40, 20, 20)).toEqual([230, 120, 20, 255]);
  });
});
