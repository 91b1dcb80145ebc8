import { describe, expect, it } from 'vitest';
import { BAND_ROWS, BLUR_REACH, SWAY, SWAY_PARTS, SWAY_PICTURES_PER_SECOND, bandRows, swaySteps } from './bandRows.js';
import { easeInOut } from './easeInOut.js';
import { EFFECTS } from './heroEffects.js';
import { styleSheetText } from '../test/styleSheet.js';

const tan = (deg) => Math.tan((deg * Math.PI) / 180);

// Band heights from before the first measurement up to a maximised window.
const HEIGHTS = [0, 250, 331, 562];

describe('band rows', () => {
  it.each(HEIGHTS)('cover a band %i px high and its blur in whole-pixel rows that meet', (bandHeight) => {
    const rows = bandRows(bandHeight);
    expect(rows).toHaveLength(BAND_ROWS);
    expect(rows[0].top).toBe(-BLUR_REACH);
    rows.forEach((row, i) => {
      expect(Number.isInteger(row.height) && row.height > 0).toBe(true);
      if (i > 0) expect(row.top).toBe(rows[i - 1].top + rows[i - 1].height);
    });
    const last = rows.at(-1);
    expect(last.top + last.height).toBeGreaterThanOrEqual(bandHeight + BLUR_REACH);
  });

  // The sheared band turns about its centre: a line y px below the band's top stands at
  // slide + (y - centre) × tan(angle), slide and angle moving together from one end to the other.
  it.each(HEIGHTS)('put each row of a band %i px high where the sheared band has its middle line', (bandHeight) => {
    for (const row of bandRows(bandHeight)) {
      const lean = row.top + row.height / 2 - bandHeight / 2;
      for (let p = 0; p <= 1; p += 0.05) {
        const slide = SWAY.fromPx + (SWAY.toPx - SWAY.fromPx) * p;
        const angle = SWAY.fromDeg + (SWAY.toDeg - SWAY.fromDeg) * p;
        expect(Math.abs(row.from + p * row.span - (slide + lean * tan(angle)))).toBeLessThan(0.5);
      }
      expect(row.rest).toBeCloseTo(lean * tan(SWAY.restDeg), 1);
    }
  });
});

describe('the sway in the style sheet', () => {
  const css = styleSheetText();
  const block = css.slice(css.indexOf('@keyframes fx-sway'), css.indexOf('@keyframes', css.indexOf('@keyframes fx-sway') + 1));
  const stops = [
    ...block.matchAll(/([\d.]+)% \{\s*transform: translateX\(calc\(var\(--sway-from\) \+ ([\d.]+) \* var\(--sway-span\)\)\);\s*opacity: ([\d.]+);/g),
  ].map(([, offset, share, opacity]) => [Number(offset), Number(share), Number(opacity)]);

  it('holds ease-in-out at every part of the way, for the slide and the fading alike', () => {
    expect(stops).toHaveLength(SWAY_PARTS + 1);
    stops.forEach(([offset, share, opacity], k) => {
      expect(offset).toBeCloseTo((100 * k) / SWAY_PARTS, 2);
      expect(share).toBeCloseTo(easeInOut(k / SWAY_PARTS), 3);
      expect(opacity).toBeCloseTo(0.5 + 0.45 * easeInOut(k / SWAY_PARTS), 3);
    });
  });

  // A row cut narrower than the blur's reach would clip the band's glow at its sides.
  it("cuts the rows as wide as the band's blur reaches", () => {
    const rule = (selector) => css.slice(css.indexOf(`${selector} {`), css.indexOf('}', css.indexOf(`${selector} {`)));
    const px = (text, property) => Number(text.match(new RegExp(`\\n  ${property}: (-?[\\d.]+)px`))[1]);
    const blur = Number(rule('.fx-band-glow').match(/filter: blur\((\d+)px\)/)[1]);
    expect(BLUR_REACH).toBe(3 * blur);
    expect([px(rule('.fx-band-row'), 'left'), px(rule('.fx-band-row'), 'right'), px(rule('.fx-band-glow'), 'left')]).toEqual([
      -BLUR_REACH,
      -BLUR_REACH,
      BLUR_REACH,
    ]);
  });

  it("steps every aurora band on one beat, from the end of the band's delay on", () => {
    const beat = 1 / SWAY_PICTURES_PER_SECOND;
    const [bands] = EFFECTS.aurora;
    for (let i = 0; i < bands.count; ++i) {
      const { delay, duration } = bands.place(i);
      expect(duration / (SWAY_PARTS * swaySteps(duration))).toBeCloseTo(beat, 9);
      expect(delay / beat).toBeCloseTo(Math.round(delay / beat), 6);
    }
  });
});
