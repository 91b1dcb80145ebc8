import { describe, expect, it } from 'vitest';
import { EFFECTS, effectFor, effectKey, particleStyle } from './heroEffects.js';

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
    // Rain: eight falls of 1.15 s (0.79 s in the storm) in a round.
    ['city', 0, 7, { left: '18.5%', animationDelay: '1.26s', animationDuration: '9.2s' }],
    ['city', 0, 39, { left: '97.5%', animationDelay: '1.62s', animationDuration: '9.2s' }],
    ['storm', 0, 14, { left: '30%', animationDelay: '0.24s', animationDuration: '6.32s' }],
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
