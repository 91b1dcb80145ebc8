// The particle overlays of the hero: which one a background gets, and where each particle sits.
// Placement and timing come from the particle's index alone, so every render lays them out alike.

// The key of a background id: its file name without the "b:"/"u:" prefix, cut to the stem the
// background list uses for categories (up to the last dot, less any dots left at the end).
export function effectKey(bgId) {
  if (!bgId) return null;
  const name = bgId.startsWith('u:') || bgId.startsWith('b:') ? bgId.slice(2) : bgId;
  const dot = name.lastIndexOf('.');
  const stem = dot >= 0 ? name.slice(0, dot) : name;
  return stem.replace(/\.+$/, '');
}

const mod = (a, b) => a % b;
// Keeps float noise such as 0.5399999999999999 out of the inline styles.
const round = (x) => Math.round(x * 1000) / 1000;

// One group of particles: its class, how many, and the formulas of the placement table.
// left/top in percent of the overlay, delay/duration in seconds; extra gives other inline styles.
const group = (className, count, place) => ({ kind: 'particles', className, count, place });
const layer = (className) => ({ kind: 'layer', className });
// Particles drawn as rows that slide sideways (the aurora's leaning bands), placed like a group.
const bands = (className, count, place) => ({ ...group(className, count, place), kind: 'bands' });

// Every motion of an overlay changes its picture on one beat, 30 times a second: each animation
// steps through its round in whole thirtieths of a second (its path and ease sampled there), and
// delays and rounds last whole thirtieths, so that all of them change on the same frames. The
// engine then makes 30 frames a second instead of 60, and each frame costs the whole window's
// compositing in software. At most about 30 px a step (the rain), most well under 10.
export const PICTURES_PER_SECOND = 30;

// Seconds moved to the nearest whole beat, to a microsecond.
export const onBeat = (seconds) => Math.round((Math.round(seconds * PICTURES_PER_SECOND) / PICTURES_PER_SECOND) * 1e6) / 1e6;

// The timing of a round lasting durationMs on the beat: one step a beat.
export const beatEasing = (durationMs) => `steps(${Math.max(1, Math.round((durationMs * PICTURES_PER_SECOND) / 1000))})`;

// A rain drop falls this many times in one round of its animation (the style sheet's `fx-fall`
// holds as many falls), each fall taking the drop's own duration. The engine wakes the page's
// thread at the end of every round of every particle, and fifty quick drops would wake it about
// 75 times a second; ten falls also make every drop's round whole beats long.
export const RAIN_FALLS_PER_ROUND = 10;
const rain = (count, place) =>
  group('fx-rain', count, (i) => {
    const fall = place(i);
    return { ...fall, duration: RAIN_FALLS_PER_ROUND * fall.duration };
  });

export const EFFECTS = {
  space: [group('fx-star', 24, (i) => ({ left: mod(37 * i + 13, 100), top: mod(53 * i + 7, 100), delay: 0.4 * mod(i, 8), duration: 2 + 0.6 * mod(i, 5) }))],
  city: [
    layer('fx-windows'),
    rain(40, (i) => ({ left: mod(2.5 * i + mod(i, 3), 100), delay: 0.18 * mod(i, 10), duration: 0.7 + 0.15 * mod(i, 4) })),
    layer('fx-fog'),
  ],
  volcano: [
    layer('fx-glow-pulse'),
    group('fx-spark', 18, (i) => ({ left: 42 + mod(7 * i, 16), delay: 0.5 * mod(i, 6), duration: 2.5 + 0.7 * mod(i, 4) })),
  ],
  aurora: [bands('fx-band', 4, (i) => ({ left: 12 + 22 * i, delay: 1.3 * i, duration: 7 + 1.5 * i }))],
  autumn: [group('fx-leaf', 22, (i) => ({ left: mod(4.5 * i + mod(i, 5), 100), delay: 0.9 * mod(i, 8), duration: 5 + 1.2 * mod(i, 5) }))],
  desert: [
    layer('fx-heat'),
    group('fx-dust', 14, (i) => ({ left: mod(7.3 * i + mod(i, 4), 100), top: 55 + 7 * mod(i, 6), delay: 0.9 * mod(i, 7), duration: 6 + 1.5 * mod(i, 4) })),
  ],
  canyon: [
    group('fx-dust', 10, (i) => ({
      left: mod(10 * i + mod(i, 3), 100),
      top: 60 + 8 * mod(i, 5),
      delay: 1.2 * mod(i, 5),
      duration: 8 + 2 * mod(i, 3),
      extra: { opacity: round(0.4 + 0.2 * mod(i, 3)) },
    })),
  ],
  ruins: [group('fx-mote', 16, (i) => ({ left: mod(6.4 * i + mod(i, 5), 100), top: 25 + 8 * mod(i, 9), delay: 0.7 * mod(i, 8), duration: 5 + 1.2 * mod(i, 5) }))],
  storm: [
    layer('fx-flash'),
    rain(50, (i) => ({ left: mod(2 * i + mod(i, 4), 100), delay: 0.12 * mod(i, 12), duration: 0.55 + 0.12 * mod(i, 3) })),
  ],
  forest: [
    group('fx-mist', 5, (i) => ({ left: 5 + 20 * i, delay: 3.5 * i, duration: 16 + 3 * i, extra: { opacity: round(0.5 + 0.15 * mod(i, 3)) } })),
  ],
  meadow: [group('fx-petal', 12, (i) => ({ left: mod(8.3 * i + mod(i, 3), 100), delay: 1.1 * mod(i, 7), duration: 7 + 1.5 * mod(i, 4) }))],
  lake: [group('fx-shimmer', 14, (i) => ({ left: mod(7.5 * i, 100), top: 55 + 8 * mod(i, 5), delay: 0.6 * mod(i, 6), duration: 2.5 + mod(i, 3) }))],
  mountains: [group('fx-bird', 18, (i) => ({ left: mod(13 * i + 8, 90), top: 12 + 6 * mod(i, 5), delay: 0.8 * mod(i, 9), duration: 14 + 2 * mod(i, 5) }))],
  sunrise: [group('fx-bird', 7, (i) => ({ left: 20 + 9 * i, top: 18 + 7 * mod(i, 4), delay: 1.2 * i, duration: 11 + i }))],
  swamp: [
    group('fx-firefly', 20, (i) => ({ left: mod(5.2 * i + mod(i, 4), 100), top: 30 + 8 * mod(i, 8), delay: 0.5 * mod(i, 10), duration: 3 + 0.8 * mod(i, 5) })),
    group('fx-mist', 3, (i) => ({ left: 10 + 30 * i, delay: 4 * i, duration: 20 + 4 * i })),
  ],
  winter: [
    group('fx-snow', 60, (i) => {
      const size = `${2 + mod(i, 3)}px`;
      return { left: mod(1.7 * i + 0.4 * mod(i, 3), 100), delay: 0.4 * mod(i, 15), duration: 4 + mod(i, 5), extra: { width: size, height: size } };
    }),
  ],
  birch: [
    group('fx-leaf', 10, (i) => ({ left: mod(10 * i + mod(i, 5), 100), delay: 0.8 * mod(i, 9), duration: 6 + 1.4 * mod(i, 5), extra: { background: '#9cc46a' } })),
  ],
};

// The inline style of particle i of a group, its timing on the beat.
export function particleStyle(place, i) {
  const { left, top, delay, duration, extra } = place(i);
  const style = { left: `${round(left)}%` };
  if (top !== undefined) style.top = `${round(top)}%`;
  style.animationDelay = `${onBeat(delay)}s`;
  style.animationDuration = `${onBeat(duration)}s`;
  return extra ? { ...style, ...extra } : style;
}

// The layers of an effect key, or null when the key has none.
export function effectFor(key) {
  return Object.hasOwn(EFFECTS, key ?? '') ? EFFECTS[key] : null;
}
