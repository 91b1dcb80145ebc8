import { act, render } from '@testing-library/react';
import { useRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import PlayBar from './PlayBar.jsx';
import Toast from './Toast.jsx';

const noop = () => {};
const PREPARING = { stage: 'Библиотеки', done: 1, total: 4, speed: 0 };

// The play bar of a 1160 × 720 window, laid out as the style sheet lays it: its top 96 px above the
// window's bottom, its server block ending at 250; its leftmost action starts at `firstAction`
// (the progress and the update button stand left of the window's centre, the play button right of
// it). The toast is as narrow as its text allows.
let firstAction;
const box = (left, top, right, bottom) => ({ left, top, right, bottom, width: right - left, height: bottom - top });
function layout() {
  if (this.matches('.playbar')) return box(72, 624, 1146, 706);
  if (this.matches('.playbar-info')) return box(88, 640, 250, 690);
  if (this.matches('.progress-wrap')) return box(470, 650, 720, 680);
  if (this.matches('.update-btn')) return box(520, 644, 700, 684);
  if (this.matches('.play-btn')) return box(firstAction, 639, firstAction + 230, 691);
  return box(0, 0, 0, 0);
}

// The bar's parts report a change of their sizes to every observer that watches them.
const observers = new Set();
class WatchingResizeObserver {
  constructor(callback) {
    this.callback = callback;
    this.watched = new Set();
    observers.add(this);
  }
  observe(element) {
    this.watched.add(element);
  }
  disconnect() {
    observers.delete(this);
  }
}
const partsResized = (selector) => {
  const part = document.querySelector(selector);
  for (const observer of [...observers]) if (observer.watched.has(part)) observer.callback([]);
};

beforeEach(() => {
  firstAction = 800;
  vi.stubGlobal('innerWidth', 1160);
  vi.stubGlobal('innerHeight', 720);
  vi.stubGlobal('ResizeObserver', WatchingResizeObserver);
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(layout);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  observers.clear();
});

// The root's play bar and its toast, the text staying the same while the bar changes.
function Root({ state = 'idle', updateReady = false }) {
  const bar = useRef(null);
  return (
    <>
      <PlayBar
        ref={bar}
        serverName="Create"
        version="1.21.1"
        state={state}
        progress={state === 'working' ? PREPARING : null}
        onPlay={noop}
        onSettings={noop}
        onBackgrounds={noop}
        onWorkshop={noop}
        updateReady={updateReady}
        onApplyUpdate={noop}
      />
      <Toast text="Не удалось скачать Java" playBar={bar} />
    </>
  );
}

const toastPlace = () => {
  const { bottom, maxWidth } = document.querySelector('.toast').style;
  return { bottom, maxWidth };
};
// Beside the play button: centred between the server block and the button, 12 px from each.
const BESIDE = { bottom: '26px', maxWidth: `${2 * (800 - 580 - 12)}px` };
// Above the bar, 12 px over its top, as wide as the bar less 12 px at each side.
const ABOVE = { bottom: `${720 - 624 + 12}px`, maxWidth: `${2 * (580 - 72 - 12)}px` };

describe('toast beside the play bar', () => {
  it.each([
    ['the update button appears', ABOVE, ({ rerender }) => rerender(<Root updateReady />)],
    ['the progress appears', ABOVE, ({ rerender }) => rerender(<Root state="working" />)],
    [
      'the play button moves left, the root not rendering',
      ABOVE,
      () => {
        firstAction = 600;
        partsResized('.play-btn');
      },
    ],
    [
      'the window narrows: the centre nearer the server block',
      { bottom: '26px', maxWidth: `${2 * (490 - 250 - 12)}px` },
      () => {
        vi.stubGlobal('innerWidth', 980);
        window.dispatchEvent(new Event('resize'));
      },
    ],
  ])('moves when, while it is shown, %s', (_, place, change) => {
    const view = render(<Root />);
    expect(toastPlace()).toEqual(BESIDE);
    act(() => change(view));
    expect(toastPlace()).toEqual(place);
  });
});
