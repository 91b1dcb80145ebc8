import { describe, expect, it } from 'vitest';
import { EFFECTS, PICTURES_PER_SECOND, RAIN_FALLS_PER_ROUND, beatEasing, effectFor, effectKey, onBeat, particleStyle } from './heroEffects.js';
import { styleSheetText } from '../test/styleSheet.js';

describe('effect key', () => {
  it.each([
    ['b:space.jpg', 'space'],
    ['u:space.png', 'space'],
    ['b:forest.jpg', 'forest'],
    ['u:winter.png.png', 'winter.png'],
    ['u:a..png', 'a'],
    ['u:1765000000000-autumn.jpg', '1765000000000-autumn'],
    ['u:noext', 'noext'],
    ['x:space.jpg', 'x:space'],
  ])('%s gives %s', (id, key) => {
    expect(effectKey(id)).toBe(key);
  });

  it('names an effect only for the words of the table', () => {
    expect(effectFor(effectKey('b:space.jpg'))).toBe(EFFECTS.space);
    expect(effectFor(effectKey('u:winter.png.png'))).toBeNull();
    expect(effectFor(effectKey('u:1765000000000-photo.jpg'))).toBeNull();
    expect(effectFor('toString')).toBeNull();
    expect(effectFor(effectKey(null))).toBeNull();
  });

  it('holds at most 60 particles in any overlay', () => {
    for (const layers of Object.values(EFFECTS)) {
      const particles = layers.filter((l) => l.kind === 'particles').reduce((n, g) => n + g.count, 0);
      expect(particles).toBeLessThanOrEqual(60);
    }
  });
});

const particles = (key, n = 0) => EFFECTS[key].filter((l) => l.kind === 'particles')[n];

describe('particle placement', () => {
  it.each([
    ['space', 0, 0, { left: '13%', top: '7%', animationDelay: '0s', animationDuration: '2s' }],
    ['space', 0, 9, { left: '46%', top: '84%', animationDelay: '0.4s', animationDuration: '4.4s' }],
    // Rain: ten falls of 1.15 s (0.79 s in the storm) in a round; its delays of 1.26 s, 1.62 s
    // and 0.24 s on the nearest beat.
    ['city', 0, 7, { left: '18.5%', animationDelay: '1.266667s', animationDuration: '11.5s' }],
    ['city', 0, 39, { left: '97.5%', animationDelay: '1.633333s', animationDuration: '11.5s' }],
    ['storm', 0, 14, { left: '30%', animationDelay: '0.233333s', animationDuration: '7.9s' }],
    ['volcano', 0, 3, { left: '47%', animationDelay: '1.5s', animationDuration: '4.6s' }],
    ['canyon', 0, 4, { left: '41%', top: '92%', animationDelay: '4.8s', animationDuration: '10s', opacity: 0.6 }],
    ['mountains', 0, 7, { left: '9%', top: '24%', animationDelay: '5.6s', animationDuration: '18s' }],
    ['swamp', 1, 2, { left: '70%', animationDelay: '8s', animationDuration: '28s' }],
    ['winter', 0, 59, { left: '1.1%', animationDelay: '5.6s', animationDuration: '8s', width: '4px', height: '4px' }],
    ['birch', 0, 3, { left: '33%', animationDelay: '2.4s', animationDuration: '10.2s', background: '#9cc46a' }],
  ])('%s group %i particle %i', (key, n, i, style) => {
    const group = particles(key, n);
    expect(particleStyle(group.place, i)).toEqual(style);
  });

  it('lays the particles out the same on every render', () => {
    const group = particles('autumn');
    const once = Array.from({ length: group.count }, (_, i) => particleStyle(group.place, i));
    const again = Array.from({ length: group.count }, (_, i) => particleStyle(group.place, i));
    expect(again).toEqual(once);
  });
});

const seconds = (text) => Number(text.replace(/s$/, ''));
const wholeBeats = (s) => Math.abs(s * PICTURES_PER_SECOND - Math.round(s * PICTURES_PER_SECOND)) < 1e-4;

describe('the beat', () => {
  it('starts and ends every round of every particle on a beat, each at its own speed', () => {
    for (const [key, layers] of Object.entries(EFFECTS)) {
      for (const part of layers.filter((l) => l.kind !== 'layer')) {
        for (let i = 0; i < part.count; ++i) {
          const style = particleStyle(part.place, i);
          expect(wholeBeats(seconds(style.animationDelay)), `${key} ${i} delay`).toBe(true);
          expect(seconds(style.animationDuration), `${key} ${i} duration`).toBeCloseTo(part.place(i).duration, 9);
          expect(wholeBeats(seconds(style.animationDuration)), `${key} ${i} duration`).toBe(true);
        }
      }
    }
  });

  it.each([
    [0.4, 0.4],
    [1.26, 1.266667],
    [0.24, 0.233333],
    [0.18, 0.166667],
  ])('puts %s s on the beat as %s s', (s, beat) => {
    expect(onBeat(s)).toBe(beat);
  });

  it.each([
    [7000, 'steps(210)'],
    [3200, 'steps(96)'],
    [5500, 'steps(165)'],
    [20, 'steps(1)'],
  ])('steps a round of %s ms once a beat: %s', (ms, easing) => {
    expect(beatEasing(ms)).toBe(easing);
  });

  it("gives every animation of the style sheet's overlay layers a round of whole beats", () => {
    const sheet = styleSheetText();
    const layerClasses = [...new Set(Object.values(EFFECTS).flat().filter((l) => l.kind === 'layer').map((l) => l.className))];
    for (const className of layerClasses) {
      const rule = sheet.match(new RegExp(`\\.${className} \\{[^}]*animation: [\\w-]+ ([\\d.]+)s`));
      expect(wholeBeats(Number(rule[1])), className).toBe(true);
    }
  });

  it('holds as many falls in the rain\'s round as the table counts', () => {
    const fall = styleSheetText().match(/@keyframes fx-fall \{[\s\S]*?\n\}/)[0];
    const bottoms = fall.match(/([\d.]+%,?\s*)+\{\s*transform: translateY\(115vh\)/)[0].match(/[\d.]+%/g);
    expect(bottoms).toEqual(Array.from({ length: RAIN_FALLS_PER_ROUND }, (_, n) => `${(100 * (n + 1)) / RAIN_FALLS_PER_ROUND}%`));
  });
});
