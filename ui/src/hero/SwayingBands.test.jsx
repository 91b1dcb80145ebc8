import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import BackgroundEffects from './BackgroundEffects.jsx';
import Hero from './Hero.jsx';
import { bandRows } from '../lib/bandRows.js';
import { styleSheetText } from '../test/styleSheet.js';
import { activateWindow, deactivateWindow } from '../test/windowFocus.js';

// The bands' height as the engine would lay it out, and the observers watching it.
let bandHeight;
let observers;
class WatchingResizeObserver {
  constructor(callback) {
    this.callback = callback;
    observers.push(this);
  }
  observe() {}
  disconnect() {
    observers = observers.filter((o) => o !== this);
  }
}
function resize(height) {
  bandHeight = height;
  act(() => observers.forEach((o) => o.callback([])));
}

beforeEach(() => {
  bandHeight = 331;
  observers = [];
  vi.stubGlobal('ResizeObserver', WatchingResizeObserver);
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function rect() {
    return { top: 0, left: 0, width: 130, height: this.classList.contains('fx-band') ? bandHeight : 0 };
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const bands = (container) => [...container.querySelectorAll('.fx-aurora > .fx-band')];
const rowsOf = (band) => [...band.querySelectorAll(':scope > .fx-band-row')];
// What a row shows and how it moves, as its inline style gives it.
const rowStyle = (row) => {
  const glow = row.querySelector('.fx-band-glow');
  return {
    top: row.style.top,
    height: row.style.height,
    from: row.style.getPropertyValue('--sway-from'),
    span: row.style.getPropertyValue('--sway-span'),
    rest: row.style.getPropertyValue('--sway-rest'),
    glowTop: glow.style.top,
    glowHeight: glow.style.height,
  };
};
const expected = (height) =>
  bandRows(height).map((row) => ({
    top: `${row.top}px`,
    height: `${row.height}px`,
    from: `${row.from}px`,
    span: `${row.span}px`,
    rest: `${row.rest}px`,
    glowTop: `${-row.top}px`,
    glowHeight: `${height}px`,
  }));

describe('aurora bands', () => {
  it("cut each band into rows that slide by the measured band's shear, and follow a resize in the same rows", () => {
    const { container } = render(<BackgroundEffects bgId="u:aurora.jpg" />);
    expect(bands(container)).toHaveLength(4);
    for (const band of bands(container)) expect(rowsOf(band).map(rowStyle)).toEqual(expected(331));

    const before = bands(container).flatMap(rowsOf);
    resize(562);
    for (const band of bands(container)) expect(rowsOf(band).map(rowStyle)).toEqual(expected(562));
    // New rows would start their motion anew, out of step with the rest of their band.
    expect(bands(container).flatMap(rowsOf)).toEqual(before);
    before.forEach((row, n) => expect(row).toBe(bands(container).flatMap(rowsOf)[n]));
  });

  it("give every row its band's place, delay, duration and steps", () => {
    const { container } = render(<BackgroundEffects bgId="u:aurora.jpg" />);
    const timing = bands(container).map((band) => {
      const rows = rowsOf(band).map((row) => [row.style.animationDelay, row.style.animationDuration, row.style.animationTimingFunction]);
      expect(new Set(rows.map(String)).size).toBe(1);
      return [band.style.left, ...rows[0]];
    });
    expect(timing).toEqual([
      ['12%', '0s', '7s', 'steps(14)'],
      ['34%', '1.3s', '8.5s', 'steps(17)'],
      ['56%', '2.6s', '10s', 'steps(20)'],
      ['78%', '3.9s', '11.5s', 'steps(23)'],
    ]);
  });

  it('hold still with the rest of the hero while the window is inactive', () => {
    const sheet = document.createElement('style');
    sheet.textContent = styleSheetText();
    document.head.append(sheet);
    vi.useFakeTimers();
    try {
      const { container } = render(<Hero server={{ name: 'Kelvaron' }} bgUrl={null} bgId="u:aurora.jpg" scene="none" />);
      for (let n = 0; n < 3; ++n) act(() => vi.advanceTimersToNextFrame());
      const rows = bands(container).flatMap(rowsOf);
      // The shorthand's running state is not spelt out in this DOM; a pause is.
      const held = () => rows.map((row) => getComputedStyle(row).animationPlayState === 'paused');
      expect(rows).toHaveLength(4 * bandRows(0).length);
      expect(new Set(held())).toEqual(new Set([false]));
      act(() => deactivateWindow());
      expect(new Set(held())).toEqual(new Set([true]));
      act(() => activateWindow());
      expect(new Set(held())).toEqual(new Set([false]));
    } finally {
      sheet.remove();
    }
  });
});
