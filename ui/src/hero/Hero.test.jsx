import { act, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import Hero from './Hero.jsx';
import { turnInto } from './sprites/turn.js';
import { activateWindow, deactivateWindow, minimiseWindow } from '../test/windowFocus.js';

// The sprite's turning, recorded: the tilt of every picture put on a tilted sprite's canvas.
vi.mock('./sprites/turn.js', async (original) => {
  const real = await original();
  return { ...real, turnInto: vi.fn() };
});

const SERVER = { id: 'create', name: 'Kelvaron Community', subtitle: '— Индустриальная сборка', version: '1.21.1' };

// 2D contexts that record what is drawn: `frames` holds the rectangles of every pixel-art frame
// drawn (one entry per clear of a canvas without a class: the frames' own canvases), `shadows`
// every picture drawn with a shadow, `shown` every picture put on the scene's canvas, `strokes`
// every line stroked.
function recordingContexts() {
  const drawn = { frames: [], shadows: [], shown: [], strokes: [] };
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function context() {
    const canvas = this;
    const onScene = () => canvas.className !== '';
    return {
      canvas,
      fillStyle: '',
      shadowColor: '',
      shadowBlur: 0,
      shadowOffsetX: 0,
      shadowOffsetY: 0,
      save() {},
      restore() {},
      clearRect() {
        if (!onScene()) drawn.frames.push({ rects: [] });
      },
      fillRect(x, y, w, h) {
        drawn.frames.at(-1).rects.push([x, y, w, h, this.fillStyle]);
      },
      drawImage(picture, left, top) {
        if (this.shadowBlur) {
          const { shadowColor: colour, shadowBlur: blur, shadowOffsetX: x, shadowOffsetY: y } = this;
          drawn.shadows.push({ on: canvas.className, left, top, colour, blur, x, y, size: [picture.width, picture.height] });
        }
        if (onScene()) drawn.shown.push(canvas.className);
      },
      getImageData(x, y, w, h) {
        return { data: new Uint8ClampedArray(w * h * 4) };
      },
      createImageData(w, h) {
        return { width: w, height: h, data: new Uint8ClampedArray(w * h * 4) };
      },
      putImageData() {
        drawn.shown.push(canvas.className);
      },
      setTransform() {},
      setLineDash(pattern) {
        this.dashes = pattern;
      },
      stroke(line) {
        const { strokeStyle: colour, globalAlpha: alpha, lineWidth: width, dashes, lineDashOffset: offset } = this;
        drawn.strokes.push({ on: canvas.className, line: line.d, colour, alpha, width, dashes, offset });
      },
    };
  });
  return drawn;
}

// The tilts the sprite has been turned to, in the order drawn.
const tilts = () => turnInto.mock.calls.map(([, , , , degrees]) => degrees);

// The hover as the style sheet plays it on the sprite's canvas: its progress is set by the test.
function hoverAt(progress) {
  const hover = { progress };
  const animation = { animationName: 'heli-hover', effect: { getComputedTiming: () => ({ progress: hover.progress }) } };
  HTMLCanvasElement.prototype.getAnimations = () => [animation];
  return hover;
}

// The dot's motion as the page starts it on its graphic: keyframes and timing recorded, its
// play state kept. The path is a straight line along x at y 14, 280 units long.
function dotMotion() {
  const motion = { keyframes: null, timing: null, state: 'running', cancelled: 0 };
  SVGElement.prototype.getTotalLength = () => 280;
  SVGElement.prototype.getPointAtLength = (at) => ({ x: at, y: 14 });
  SVGElement.prototype.animate = (keyframes, timing) => {
    Object.assign(motion, { keyframes, timing, state: 'running' });
    motion.clock = {
      currentTime: 0,
      pause: () => (motion.state = 'paused'),
      play: () => (motion.state = 'running'),
      cancel: () => ++motion.cancelled,
    };
    return motion.clock;
  };
  return motion;
}

// The path's bounds as the engine gives them, and lines from path data.
function pathGeometry() {
  SVGElement.prototype.getBBox = () => ({ x: -30, y: 60, width: 700, height: 250 });
  globalThis.Path2D = class {
    constructor(d) {
      this.d = d;
    }
  };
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
  turnInto.mockClear();
  delete HTMLCanvasElement.prototype.getAnimations;
  for (const name of ['getTotalLength', 'getPointAtLength', 'animate', 'getBBox']) delete SVGElement.prototype[name];
  delete globalThis.Path2D;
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
  it('shows nothing for "none" and the path with its dot alone for an unknown scene', () => {
    recordingContexts();
    const { container, rerender } = renderHero({ scene: 'none' });
    expect(container.querySelector('.hero-scene')).toBeNull();
    rerender(<Hero server={SERVER} bgUrl={null} bgId={null} scene="boat" />);
    expect(container.querySelector('.traj path')).toHaveAttribute('d');
    expect(container.querySelector('svg.traj-dot circle')).toHaveAttribute('r', '5');
    expect(container.querySelector('canvas.traj-dashes')).not.toBeNull();
    expect(container.querySelector('.heli, .train')).toBeNull();
  });

  it.each([
    ['heli', 'heli', 320, 260, { blur: 40, y: 18 }, 82],
    ['train', 'train', 380, 220, { blur: 36, y: 16 }, 74],
    ['airship', 'heli', 320, 200, { blur: 40, y: 18 }, 82],
    ['rocket', 'heli', 240, 280, { blur: 40, y: 18 }, 82],
  ])('draws %s with its shadow, on a canvas with room for the shadow', (scene, className, width, height, shadow, margin) => {
    hoverAt(0.25);
    const drawn = recordingContexts();
    const { container } = renderHero({ scene });
    const canvas = container.querySelector('.hero-scene canvas');
    expect(canvas).toHaveClass(className);
    expect([canvas.width, canvas.height]).toEqual([width + 2 * margin, height + 2 * margin]);
    expect(canvas).toHaveAttribute('aria-hidden', 'true');
    expect(drawn.frames).toHaveLength(1);
    // The shadow is drawn once, cast by the whole frame (not by each rectangle), the sprite in the middle.
    expect(drawn.shadows).toEqual([
      { on: scene === 'train' ? 'train' : '', left: margin, top: margin, colour: 'rgba(0, 0, 0, 0.6)', x: 0, ...shadow, size: [width, height] },
    ]);
    expect(drawn.shown).toEqual([className]);
  });

  it('draws the helicopter frame by frame: rectangles in cells, the rotor changing every 180 ms, each frame drawn once', () => {
    hoverAt(0.25);
    const drawn = recordingContexts();
    renderHero({ scene: 'heli' });
    expect(drawn.frames[0].rects[0]).toEqual([12, 120, 72, 24, '#3d4f5c']);
    expect(drawn.frames[0].rects.at(-1)).toEqual([48, 48, 264, 12, '#26313a']);
    act(() => vi.advanceTimersByTime(90));
    expect(drawn.shown).toHaveLength(1); // count 1 still shows frame 0: no redraw
    act(() => vi.advanceTimersByTime(90));
    expect(drawn.shown).toHaveLength(2);
    expect(drawn.frames[1].rects.at(-1)).toEqual([144, 36, 48, 24, '#26313a']);
    act(() => vi.advanceTimersByTime(540));
    expect(drawn.shown).toHaveLength(5);
    expect(drawn.frames).toHaveLength(2); // frames and their shadows kept, not drawn again
    expect(drawn.shadows).toHaveLength(2);
    expect(tilts()).toEqual([0, 0, 0, 0, 0]);
  });

  it('follows the hover\'s tilt: eased from -1° to 1° and back, redrawn only when its step changes', () => {
    const hover = hoverAt(0);
    const drawn = recordingContexts();
    renderHero({ scene: 'airship' });
    expect(tilts()).toEqual([-1]);
    act(() => vi.advanceTimersByTime(33));
    expect(drawn.shown).toHaveLength(1); // the same tilt: nothing drawn
    hover.progress = 0.0625; // an eighth of the rise: eased, not yet far from -1°
    act(() => vi.advanceTimersByTime(33));
    hover.progress = 0.25;
    act(() => vi.advanceTimersByTime(33));
    hover.progress = 0.2601; // a step of 0.1° on
    act(() => vi.advanceTimersByTime(33));
    hover.progress = 0.2602; // within the same step
    act(() => vi.advanceTimersByTime(33));
    hover.progress = 0.5;
    act(() => vi.advanceTimersByTime(33));
    hover.progress = 0.75;
    act(() => vi.advanceTimersByTime(33));
    expect(tilts()).toEqual([-1, -0.9, 0, 0.1, 1, 0]);
    expect(drawn.shown).toHaveLength(6);
    expect(turnInto.mock.calls[0].slice(2, 4)).toEqual([484, 364]);
  });

  it('draws the train once, untilted', () => {
    hoverAt(0);
    const drawn = recordingContexts();
    renderHero({ scene: 'train' });
    act(() => vi.advanceTimersByTime(5000));
    expect(drawn.frames).toHaveLength(1);
    expect(drawn.frames[0].rects).toHaveLength(18);
    expect(drawn.shown).toEqual(['train']);
    expect(tilts()).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('stops the helicopter\'s timers and starts the rocket\'s when the scene changes', () => {
    recordingContexts();
    const started = vi.spyOn(globalThis, 'setInterval');
    const stopped = vi.spyOn(globalThis, 'clearInterval');
    const { rerender, unmount } = renderHero({ scene: 'heli' });
    expect(started.mock.calls.map(([, ms]) => ms)).toEqual([90, 33]);
    const heliTimers = started.mock.results.map((result) => result.value);
    rerender(<Hero server={SERVER} bgUrl={null} bgId={null} scene="rocket" />);
    expect(stopped.mock.calls.map(([id]) => id)).toEqual(heliTimers);
    expect(started.mock.calls.map(([, ms]) => ms)).toEqual([90, 33, 140, 33]);
    expect(vi.getTimerCount()).toBe(2);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('draws nothing and starts no timer without a 2D context', () => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    const { container } = renderHero({ scene: 'rocket' });
    expect(container.querySelector('canvas')).not.toBeNull();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('moves the dot along the path on its own graphic, at an even pace, round every 7 s', () => {
    recordingContexts();
    const motion = dotMotion();
    const { rerender } = renderHero({ scene: 'heli' });
    expect(motion.timing).toEqual({ duration: 7000, iterations: Infinity });
    // 28 units are the graphic's whole size: the point in percent of it, less half to centre it.
    expect(motion.keyframes).toHaveLength(121);
    expect(motion.keyframes[0]).toEqual({ transform: 'translate(-50.000%, 0.000%)' });
    expect(motion.keyframes[60]).toEqual({ transform: 'translate(450.000%, 0.000%)' });
    expect(motion.keyframes[120]).toEqual({ transform: 'translate(950.000%, 0.000%)' });
    rerender(<Hero server={SERVER} bgUrl={null} bgId={null} scene="none" />);
    expect(motion.cancelled).toBe(1);
  });
});

describe('the flight path', { timeout: 20000 }, () => {
  it('draws its dashes on a canvas the size of its bounds, moving them by the dot\'s clock in 90 steps every 3 s', () => {
    const drawn = recordingContexts();
    const dot = dotMotion();
    pathGeometry();
    const { container } = renderHero({ scene: 'train' });
    const canvas = container.querySelector('canvas.traj-dashes');
    // 700 × 250 units at 560/640 and 400/360 px a unit, 4 px to spare on every side.
    expect([canvas.width, canvas.height]).toEqual([621, 286]);
    expect([canvas.style.left, canvas.style.top]).toEqual(['-71px', '22px']);
    const line = { on: 'traj-dashes', line: expect.stringMatching(/^M -30 300 C/), alpha: 0.6, width: 2.5, dashes: [8, 10] };
    expect(drawn.strokes).toEqual([{ ...line, colour: expect.any(String), offset: -0 }]);

    for (const ms of [1000, 1020, 3100, 2999]) {
      dot.clock.currentTime = ms;
      act(() => vi.advanceTimersByTime(34));
    }
    // 1020 ms is still the 30th step: no redraw.
    expect(drawn.strokes.map((stroke) => stroke.offset)).toEqual([-0, -12, -1.2, -35.6]);
    drawn.strokes.forEach((stroke) => expect(stroke).toMatchObject(line));

    act(() => deactivateWindow());
    expect(dot.state).toBe('paused');
    expect(vi.getTimerCount()).toBe(0);
    act(() => activateWindow());
    dot.clock.currentTime = 0;
    act(() => vi.advanceTimersByTime(34));
    expect(drawn.strokes.at(-1).offset).toBe(-0);
  });
});

describe('while the window is inactive or minimised', { timeout: 20000 }, () => {
  it.each([
    ['another window is activated', deactivateWindow],
    ['the window is minimised', minimiseWindow],
  ])('holds every motion when %s and goes on from where it stopped', (_, leave) => {
    const hover = hoverAt(0.25);
    const drawn = recordingContexts();
    const dot = dotMotion();
    const { container } = renderHero({ scene: 'heli', bgId: 'b:space.jpg' });
    const hero = container.querySelector('.hero');
    expect(hero).not.toHaveClass('hero-paused');
    expect(dot.state).toBe('running');
    act(() => vi.advanceTimersByTime(90)); // count 1: frame 0 still

    act(() => leave());
    expect(hero).toHaveClass('hero-paused');
    expect(dot.state).toBe('paused');
    expect(vi.getTimerCount()).toBe(0);
    hover.progress = 0.3; // not looked at while inactive
    act(() => vi.advanceTimersByTime(5000));
    expect(drawn.shown).toHaveLength(1);

    act(() => activateWindow());
    expect(hero).not.toHaveClass('hero-paused');
    expect(dot.state).toBe('running');
    act(() => vi.advanceTimersByTime(90)); // count 2: frame 1, as if never stopped
    expect(drawn.frames).toHaveLength(2);
    expect(drawn.frames[1].rects.at(-1)).toEqual([144, 36, 48, 24, '#26313a']);
    expect(tilts()).toEqual([0, 0.3, 0.3]); // the tilt's tick catches up with the hover, then the frame's redraw
  });

  it('shows a scene chosen meanwhile still, and starts it on activation', () => {
    hoverAt(0);
    const drawn = recordingContexts();
    const dot = dotMotion();
    const { container, rerender } = renderHero({ scene: 'none' });
    act(() => deactivateWindow());
    rerender(<Hero server={SERVER} bgUrl={null} bgId={null} scene="rocket" />);
    expect(container.querySelector('.hero-scene canvas')).not.toBeNull();
    expect(drawn.shown).toHaveLength(1);
    expect(dot.state).toBe('paused');
    expect(vi.getTimerCount()).toBe(0);

    act(() => activateWindow());
    expect(dot.state).toBe('running');
    act(() => vi.advanceTimersByTime(140));
    expect(drawn.frames).toHaveLength(2);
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
