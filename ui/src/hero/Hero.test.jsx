import { act, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import Hero from './Hero.jsx';
import { activateWindow, deactivateWindow, minimiseWindow } from '../test/windowFocus.js';

const SERVER = { id: 'create', name: 'Kelvaron Community', subtitle: '— Индустриальная сборка', version: '1.21.1' };

// A 2D context that records what is drawn, one list of fillRect colours per frame.
function recordingContexts() {
  const frames = [];
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function context() {
    const canvas = this;
    return {
      canvas,
      fillStyle: '',
      clearRect() {
        frames.push({ canvas: canvas.className, rects: [] });
      },
      fillRect(x, y, w, h) {
        frames.at(-1).rects.push([x, y, w, h, this.fillStyle]);
      },
    };
  });
  return frames;
}

const frame = () => act(() => vi.advanceTimersToNextFrame());

// The hero once its moving layers have joined it: two frames after its first.
function renderHero(props) {
  const view = render(<Hero server={SERVER} bgUrl={null} bgId={null} scene="heli" {...props} />);
  for (let n = 0; n < 3; ++n) frame();
  return view;
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('Hero', { timeout: 20000 }, () => {
  it('shows the server name and subtitle over its own colour without a picture', () => {
    recordingContexts();
    const { container, getByRole } = renderHero({});
    expect(getByRole('heading', { level: 1 })).toHaveTextContent('Kelvaron Community');
    expect(container.querySelector('.hero-sub')).toHaveTextContent('— Индустриальная сборка');
    expect(container.querySelector('.hero-bg')).toBeNull();
    expect(container.querySelector('.hero-shade')).not.toBeNull();
  });

  it('shows its picture, shade and heading at once and the moving layers two frames after its first', () => {
    recordingContexts();
    const { container } = render(
      <Hero server={SERVER} bgUrl="data:image/jpeg;base64,AAA" bgId="b:space.jpg" scene="heli" />,
    );
    const still = () => ['img.hero-bg', '.hero-shade', 'h1'].map((s) => container.querySelector(s) !== null);
    const moving = () => ['.fx-space', '.hero-scene canvas'].map((s) => container.querySelector(s) !== null);
    expect(still()).toEqual([true, true, true]);
    for (const drawn of ['the first', 'the second']) {
      frame();
      expect(moving(), `after ${drawn} frame`).toEqual([false, false]);
    }
    frame();
    expect(moving()).toEqual([true, true]);
    expect(still()).toEqual([true, true, true]);
  });

  it('keeps its moving layers when the picture, effect or scene changes', () => {
    recordingContexts();
    const { container, rerender } = renderHero({ bgId: 'b:space.jpg' });
    rerender(<Hero server={SERVER} bgUrl={null} bgId="b:city.jpg" scene="rocket" />);
    expect(container.querySelector('.fx')).toHaveClass('fx-city');
    expect(container.querySelector('.hero-scene canvas')).not.toBeNull();
  });

  it('mounts a new picture for each new address and drops the old one', () => {
    recordingContexts();
    const { container, rerender } = renderHero({ bgUrl: 'data:image/jpeg;base64,AAA' });
    const first = container.querySelector('img.hero-bg');
    expect(first).toHaveAttribute('alt', '');
    expect(first).toHaveAttribute('draggable', 'false');
    rerender(<Hero server={SERVER} bgUrl="data:image/jpeg;base64,BBB" bgId={null} scene="heli" />);
    const pictures = container.querySelectorAll('img.hero-bg');
    expect(pictures).toHaveLength(1);
    expect(pictures[0]).not.toBe(first);
    expect(pictures[0]).toHaveAttribute('src', 'data:image/jpeg;base64,BBB');
  });

  it('leaves out a picture that cannot be decoded, and shows the next one that can', () => {
    recordingContexts();
    const { container, rerender } = renderHero({ bgUrl: 'data:image/png;base64,', bgId: 'u:empty.png' });
    fireEvent.error(container.querySelector('img.hero-bg'));
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('.hero-shade')).not.toBeNull();
    rerender(<Hero server={SERVER} bgUrl="data:image/jpeg;base64,BBB" bgId="b:space.jpg" scene="heli" />);
    expect(container.querySelector('img.hero-bg')).toHaveAttribute('src', 'data:image/jpeg;base64,BBB');
  });

  it.each([
    ['b:space.jpg', 'fx-space', { 'fx-star': 24 }],
    ['b:forest.jpg', 'fx-forest', { 'fx-mist': 5 }],
    ['b:city.jpg', 'fx-city', { 'fx-windows': 1, 'fx-rain': 40, 'fx-fog': 1 }],
    ['u:swamp.png', 'fx-swamp', { 'fx-firefly': 20, 'fx-mist': 3 }],
  ])('puts the overlay of %s in place', (bgId, overlay, counts) => {
    recordingContexts();
    const { container } = renderHero({ bgId });
    const fx = container.querySelector('.fx');
    expect(fx).toHaveClass(overlay);
    for (const [className, n] of Object.entries(counts)) expect(fx.querySelectorAll(`:scope > .${className}`)).toHaveLength(n);
    expect(fx.children).toHaveLength(Object.values(counts).reduce((a, b) => a + b));
  });

  it('keeps the city overlay in its order: windows, rain, fog', () => {
    recordingContexts();
    const { container } = renderHero({ bgId: 'b:city.jpg' });
    const children = [...container.querySelector('.fx').children];
    expect(children[0]).toHaveClass('fx-windows');
    expect(children.at(-1)).toHaveClass('fx-fog');
  });

  it.each(['u:1765000000000-photo.jpg', 'u:winter.png.png', null])('shows no overlay for %s', (bgId) => {
    recordingContexts();
    const { container } = renderHero({ bgId });
    expect(container.querySelector('.fx')).toBeNull();
  });
});

describe('scene', { timeout: 20000 }, () => {
  it('shows nothing for "none" and the path alone for an unknown scene', () => {
    recordingContexts();
    const { container, rerender } = renderHero({ scene: 'none' });
    expect(container.querySelector('.hero-scene')).toBeNull();
    rerender(<Hero server={SERVER} bgUrl={null} bgId={null} scene="boat" />);
    expect(container.querySelector('#traj-path')).not.toBeNull();
    expect(container.querySelector('.traj-dot mpath')).toHaveAttribute('href', '#traj-path');
    expect(container.querySelector('canvas')).toBeNull();
  });

  it.each([
    ['heli', 'heli', 320, 260],
    ['train', 'train', 380, 220],
    ['airship', 'heli', 320, 200],
    ['rocket', 'heli', 240, 280],
  ])('draws %s on its own canvas', (scene, className, width, height) => {
    const frames = recordingContexts();
    const { container } = renderHero({ scene });
    const canvas = container.querySelector('.hero-scene canvas');
    expect(canvas).toHaveClass(className);
    expect([canvas.width, canvas.height]).toEqual([width, height]);
    expect(canvas).toHaveAttribute('aria-hidden', 'true');
    expect(frames).toHaveLength(1);
  });

  it('draws the helicopter frame by frame: rectangles in cells, the rotor changing every 180 ms', () => {
    const frames = recordingContexts();
    renderHero({ scene: 'heli' });
    expect(frames[0].rects[0]).toEqual([12, 120, 72, 24, '#3d4f5c']);
    expect(frames[0].rects.at(-1)).toEqual([48, 48, 264, 12, '#26313a']);
    act(() => vi.advanceTimersByTime(90));
    expect(frames).toHaveLength(1); // count 1 still shows frame 0: no redraw
    act(() => vi.advanceTimersByTime(90));
    expect(frames).toHaveLength(2);
    expect(frames[1].rects.at(-1)).toEqual([144, 36, 48, 24, '#26313a']);
    act(() => vi.advanceTimersByTime(360));
    expect(frames).toHaveLength(4);
    expect(frames.map((f) => f.rects.length)).toEqual([18, 18, 18, 18]);
  });

  it('draws the train once', () => {
    const frames = recordingContexts();
    renderHero({ scene: 'train' });
    act(() => vi.advanceTimersByTime(5000));
    expect(frames).toHaveLength(1);
    expect(frames[0].rects).toHaveLength(18);
  });

  it('stops the helicopter\'s timer and starts the rocket\'s when the scene changes', () => {
    recordingContexts();
    const started = vi.spyOn(globalThis, 'setInterval');
    const stopped = vi.spyOn(globalThis, 'clearInterval');
    const { rerender, unmount } = renderHero({ scene: 'heli' });
    expect(started.mock.calls.map(([, ms]) => ms)).toEqual([90]);
    const heliTimer = started.mock.results[0].value;
    rerender(<Hero server={SERVER} bgUrl={null} bgId={null} scene="rocket" />);
    expect(stopped.mock.calls.map(([id]) => id)).toEqual([heliTimer]);
    expect(started.mock.calls.map(([, ms]) => ms)).toEqual([90, 140]);
    expect(vi.getTimerCount()).toBe(1);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('draws nothing and starts no timer without a 2D context', () => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    const { container } = renderHero({ scene: 'rocket' });
    expect(container.querySelector('canvas')).not.toBeNull();
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('while the window is inactive or minimised', { timeout: 20000 }, () => {
  // The graphic's own clock, which jsdom lacks: records whether it runs.
  function graphicClock() {
    const clock = { paused: false };
    SVGSVGElement.prototype.pauseAnimations = () => {
      clock.paused = true;
    };
    SVGSVGElement.prototype.unpauseAnimations = () => {
      clock.paused = false;
    };
    return clock;
  }
  afterEach(() => {
    delete SVGSVGElement.prototype.pauseAnimations;
    delete SVGSVGElement.prototype.unpauseAnimations;
  });

  it.each([
    ['another window is activated', deactivateWindow],
    ['the window is minimised', minimiseWindow],
  ])('holds every motion when %s and goes on from where it stopped', (_, leave) => {
    const frames = recordingContexts();
    const clock = graphicClock();
    const { container } = renderHero({ scene: 'heli', bgId: 'b:space.jpg' });
    const hero = container.querySelector('.hero');
    expect(hero).not.toHaveClass('hero-paused');
    act(() => vi.advanceTimersByTime(90)); // count 1: frame 0 still

    act(() => leave());
    expect(hero).toHaveClass('hero-paused');
    expect(clock.paused).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
    act(() => vi.advanceTimersByTime(5000));
    expect(frames).toHaveLength(1);

    act(() => activateWindow());
    expect(hero).not.toHaveClass('hero-paused');
    expect(clock.paused).toBe(false);
    act(() => vi.advanceTimersByTime(90)); // count 2: frame 1, as if never stopped
    expect(frames).toHaveLength(2);
    expect(frames[1].rects.at(-1)).toEqual([144, 36, 48, 24, '#26313a']);
  });

  it('shows a scene chosen meanwhile still, and starts it on activation', () => {
    const frames = recordingContexts();
    const clock = graphicClock();
    const { container, rerender } = renderHero({ scene: 'none' });
    act(() => deactivateWindow());
    rerender(<Hero server={SERVER} bgUrl={null} bgId={null} scene="rocket" />);
    expect(container.querySelector('.hero-scene canvas')).not.toBeNull();
    expect(frames).toHaveLength(1);
    expect(clock.paused).toBe(true);
    expect(vi.getTimerCount()).toBe(0);

    act(() => activateWindow());
    expect(clock.paused).toBe(false);
    act(() => vi.advanceTimersByTime(140));
    expect(frames).toHaveLength(2);
  });

  it('stays still while the window is shown again but not yet active', () => {
    recordingContexts();
    const { container } = renderHero({ scene: 'heli' });
    act(() => minimiseWindow());
    act(() => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'visible' });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    expect(container.querySelector('.hero')).toHaveClass('hero-paused');
    expect(vi.getTimerCount()).toBe(0);
  });
});
