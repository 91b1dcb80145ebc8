import { act, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import Hero from './Hero.jsx';
import { turnInto } from './sprites/turn.js';
import { applyThemeColors, DEFAULT_THEME_COLORS, themeForCategory } from '../lib/themeColors.js';
import { activateWindow, deactivateWindow, minimiseWindow } from '../test/windowFocus.js';

// The sprite's turning, recorded: the tilt of every picture put on a tilted sprite's canvas.
vi.mock('./sprites/turn.js', async (original) => {
  const real = await original();
  return { ...real, turnInto: vi.fn() };
});

const SERVER = { id: 'create', name: 'Kelvaron Community', subtitle: '— Индустриальная сборка', version: '1.21.1' };

// 2D contexts that record what is drawn: `frames` holds the rectangles of every pixel-art frame
// drawn (one entry for each canvas without a class that is cleared and then filled: the frames'
// own canvases), `shadows` every picture drawn with a shadow, `shown` every picture put on the
// scene's canvas, `strokes` every line stroked, `copies` every part of a picture copied onto a
// canvas without a class, `tints` every canvas filled in a colour where it is drawn. A picture
// read back has drawn the pixels that `drawn.covered(x, y)` names (none unless a test sets it);
// a pixel filled in place reads back as its colour.
function recordingContexts() {
  const drawn = { frames: [], shadows: [], shown: [], strokes: [], copies: [], tints: [], covered: () => false };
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
        this.cleared = !onScene();
      },
      fillRect(x, y, w, h) {
        if (this.globalCompositeOperation === 'source-in') return void drawn.tints.push({ on: canvas, colour: this.fillStyle });
        if (this.globalCompositeOperation === 'copy') return void (this.filled = this.fillStyle);
        if (this.cleared) drawn.frames.push({ rects: [] });
        this.cleared = false;
        drawn.frames.at(-1).rects.push([x, y, w, h, this.fillStyle]);
      },
      drawImage(picture, ...place) {
        if (this.shadowBlur) {
          const { shadowColor: colour, shadowBlur: blur, shadowOffsetX: x, shadowOffsetY: y } = this;
          drawn.shadows.push({ on: canvas.className, left: place[0], top: place[1], colour, blur, x, y, size: [picture.width, picture.height] });
        }
        if (onScene()) drawn.shown.push(canvas.className);
        else if (place.length === 8) drawn.copies.push({ from: picture, to: canvas, place });
      },
      getImageData(left, top, w, h) {
        if (this.filled) return { data: colourBytes(this.filled) };
        const data = new Uint8ClampedArray(w * h * 4);
        for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) if (drawn.covered(left + x, top + y)) data[(y * w + x) * 4 + 3] = 255;
        return { data };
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
        drawn.strokes.push({ on: canvas, line: line.d, colour, alpha, width, dashes, offset });
      },
    };
  });
  return drawn;
}

// A colour's bytes as a canvas gives them back: "#rrggbb" or "rgba(r, g, b, a)".
function colourBytes(colour) {
  const hex = /^#(..)(..)(..)$/.exec(colour);
  if (hex) return Uint8ClampedArray.from([...hex.slice(1).map((part) => parseInt(part, 16)), 255]);
  const [red, green, blue, alpha] = /^rgba\((.*)\)$/.exec(colour)[1].split(',').map(Number);
  return Uint8ClampedArray.from([red, green, blue, Math.round(alpha * 255)]);
}

// The tilts the sprite has been turned to, in the order drawn.
const tilts = () => turnInto.mock.calls.map(([, , , , degrees]) => degrees);

// The animations the page starts, each with its element, keyframes and timing, keeping its play
// state; a test sets the progress a glide reports.
function startedAnimations(progress = 0) {
  const all = [];
  Element.prototype.animate = function animate(keyframes, timing) {
    const animation = { element: this, keyframes, timing, progress, state: 'running', cancelled: 0 };
    all.push(animation);
    animation.handle = {
      effect: { getComputedTiming: () => ({ progress: animation.progress }) },
      startTime: null,
      currentTime: 0,
      pause: () => (animation.state = 'paused'),
      play: () => (animation.state = 'running'),
      cancel: () => ++animation.cancelled,
    };
    return animation.handle;
  };
  return {
    all,
    get glide() {
      return all.findLast((animation) => animation.element.matches('.heli, .train'));
    },
    get dot() {
      return all.findLast((animation) => animation.element.matches('.traj-dot'));
    },
    get strips() {
      return all.filter((animation) => animation.element.closest('.traj-cell'));
    },
  };
}

// The path's geometry as the engine gives it: a straight line along x at y 14, 280 units long,
// within bounds of 700 × 250 units; and lines from path data.
function pathGeometry() {
  SVGElement.prototype.getTotalLength = () => 280;
  SVGElement.prototype.getPointAtLength = (at) => ({ x: at, y: 14 });
  SVGElement.prototype.getBBox = () => ({ x: -30, y: 60, width: 700, height: 250 });
  globalThis.Path2D = class {
    constructor(d) {
      this.d = d;
    }
  };
}

// A screen of `ratio` device px a px, whose ratio a test changes as a move to another screen
// would: the page's queries on the ratio hear of it.
function setPixelRatio(ratio) {
  let heard = [];
  Object.defineProperty(window, 'devicePixelRatio', { configurable: true, writable: true, value: ratio });
  window.matchMedia = (media) => ({
    media,
    addEventListener: (_, listener) => heard.push(listener),
    removeEventListener: (_, listener) => (heard = heard.filter((other) => other !== listener)),
  });
  return {
    change(next) {
      window.devicePixelRatio = next;
      [...heard].forEach((listener) => listener());
    },
  };
}

// Lets `ms` go by on the page's clocks, its timers firing as they fall due.
const pass = (ms) => act(() => vi.advanceTimersByTime(ms));

const frame = () => act(() => vi.advanceTimersToNextFrame());

// The hero once its moving layers have joined it, two frames after its first, and the task
// after that has run: the path's dashes are drawn in tasks of their own (on the test's clock,
// which stands still while a task runs, all in that one).
function renderHero(props) {
  const view = render(<Hero server={SERVER} bgUrl={null} bgId={null} scene="heli" {...props} />);
  for (let n = 0; n < 3; ++n) frame();
  pass(1);
  return view;
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  turnInto.mockClear();
  delete Element.prototype.animate;
  for (const name of ['getTotalLength', 'getPointAtLength', 'getBBox']) delete SVGElement.prototype[name];
  delete globalThis.Path2D;
  delete window.matchMedia;
  Object.defineProperty(window, 'devicePixelRatio', { configurable: true, writable: true, value: 1 });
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
    expect(container.querySelector('.traj path#traj-path')).toHaveAttribute('d');
    expect(container.querySelector('.traj-dashes')).toHaveAttribute('aria-hidden', 'true');
    expect(container.querySelector('svg.traj-dot circle')).toHaveAttribute('r', '5');
    expect(container.querySelector('.heli, .train')).toBeNull();
  });

  it.each([
    ['heli', 'heli', 320, 260, { blur: 40, y: 18 }, 82, 'heli-hover', 'translateY', 5000],
    ['train', 'train', 380, 220, { blur: 36, y: 16 }, 74, 'train-slide', 'translateX', 14000],
    ['airship', 'heli', 320, 200, { blur: 40, y: 18 }, 82, 'heli-hover', 'translateY', 5000],
    ['rocket', 'heli', 240, 280, { blur: 40, y: 18 }, 82, 'heli-hover', 'translateY', 5000],
  ])('draws %s with its shadow, on a canvas with room for the shadow, gliding in whole pixels', (scene, className, width, height, shadow, margin, name, axis, cycle) => {
    const animations = startedAnimations(0.25);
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
    expect(animations.glide.timing).toEqual({ id: name, duration: cycle, iterations: Infinity });
    expect(animations.glide.keyframes[1].transform).toMatch(new RegExp(`^translate\\(-50%, -50%\\) ${axis}\\(-?\\d+px\\)$`));
  });

  it('draws the helicopter frame by frame: rectangles in cells, the rotor changing every 180 ms, each frame drawn once', () => {
    startedAnimations(0.25);
    const drawn = recordingContexts();
    renderHero({ scene: 'heli' });
    expect(drawn.frames[0].rects[0]).toEqual([12, 120, 72, 24, '#3d4f5c']);
    expect(drawn.frames[0].rects.at(-1)).toEqual([48, 48, 264, 12, '#26313a']);
    pass(170);
    expect(drawn.shown).toHaveLength(1); // frame 0 still: no redraw
    pass(40);
    expect(drawn.shown).toHaveLength(2);
    expect(drawn.frames[1].rects.at(-1)).toEqual([144, 36, 48, 24, '#26313a']);
    pass(530); // 740 ms: frames 0, 1, 0 and 1 again since
    expect(drawn.shown).toHaveLength(5);
    expect(drawn.frames).toHaveLength(2); // frames and their shadows kept, not drawn again
    expect(drawn.shadows).toHaveLength(2);
    expect(tilts()).toEqual([0, 0, 0, 0, 0]);
  });

  it('follows the glide\'s tilt, eased from -1° to 1° and back, each time its frame changes: one redraw for both', () => {
    const animations = startedAnimations(0);
    const drawn = recordingContexts();
    renderHero({ scene: 'airship' });
    expect(tilts()).toEqual([-1]);
    animations.glide.progress = 0.25;
    pass(200);
    expect(drawn.shown).toHaveLength(1); // the tilt has moved on, the frame not: nothing drawn
    pass(40); // the propeller's next frame, 220 ms on, at the tilt now due
    expect(tilts()).toEqual([-1, 0]);
    // An eighth of the rise, eased: not yet far from -1°; then a step of 0.1° on, ...
    for (const progress of [0.0625, 0.2602, 0.5, 0.75]) {
      animations.glide.progress = progress;
      pass(230); // the next frame's change, looked at on the timer's next beat
    }
    expect(tilts()).toEqual([-1, 0, -0.9, 0.1, 1, 0]);
    expect(drawn.shown).toHaveLength(6);
    expect(turnInto.mock.calls[0].slice(2, 4)).toEqual([484, 364]);
  });

  it('draws the train once, untilted', () => {
    startedAnimations(0);
    const drawn = recordingContexts();
    renderHero({ scene: 'train' });
    pass(5000);
    expect(drawn.frames).toHaveLength(1);
    expect(drawn.frames[0].rects).toHaveLength(18);
    expect(drawn.shown).toEqual(['train']);
    expect(tilts()).toEqual([]);
  });

  it('redraws the sprite on one timer, and leaves none and no animation behind when it goes', () => {
    const animations = startedAnimations(0);
    const drawn = recordingContexts();
    pathGeometry();
    const { rerender, unmount } = renderHero({ scene: 'heli' });
    const heli = animations.glide;
    expect(vi.getTimerCount()).toBe(1);
    rerender(<Hero server={SERVER} bgUrl={null} bgId={null} scene="rocket" />);
    expect(heli.cancelled).toBe(1);
    expect(vi.getTimerCount()).toBe(1);
    const before = drawn.frames.length;
    pass(180); // the rocket's flame: a new frame every 140 ms, looked at on the next beat
    expect(drawn.frames.length).toBe(before + 1);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
    expect(animations.glide.cancelled).toBe(1);
  });

  it('draws nothing and starts no timer without a 2D context', () => {
    startedAnimations(0);
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    pathGeometry();
    const { container } = renderHero({ scene: 'rocket' });
    expect(container.querySelector('canvas.heli')).not.toBeNull();
    expect(vi.getTimerCount()).toBe(0);
  });
});


describe('the flight path', { timeout: 20000 }, () => {
  // The path's bounds, 700 × 250 units at 560/640 and 400/360 px a unit, 4 px to spare on every
  // side: 621 × 286 px. Drawn in two of its 64 px cells: the first, and the third of the second row.
  function renderPath({ covered = (x, y) => (x === 5 && y === 5) || (x === 130 && y === 70) } = {}) {
    const animations = startedAnimations();
    const drawn = recordingContexts();
    pathGeometry();
    drawn.covered = covered;
    const view = renderHero({ scene: 'train' });
    return { ...view, animations, drawn };
  }

  it('draws its dashes once, at each of their 45 steps, into strips for the cells the path crosses', () => {
    const { container, drawn } = renderPath();
    const dashes = container.querySelector('.traj-dashes');
    expect([dashes.style.left, dashes.style.top, dashes.style.width, dashes.style.height]).toEqual(['-71px', '22px', '621px', '286px']);
    const line = { line: expect.stringMatching(/^M -30 300 C/), alpha: 0.6, width: 2.5 };
    // The whole line first, to find the cells it crosses; then the dashes, 0.4 units on at each step.
    expect(drawn.strokes).toHaveLength(46);
    expect(drawn.strokes[0]).toMatchObject({ ...line, dashes: [], offset: 0 });
    drawn.strokes.slice(1).forEach((stroke, step) => expect(stroke).toMatchObject({ ...line, dashes: [8, 10], offset: expect.closeTo(-0.4 * step, 9) }));

    const cells = [...dashes.querySelectorAll('.traj-cell')];
    expect(cells.map((cell) => [cell.style.left, cell.style.top, cell.style.width, cell.style.height])).toEqual([['0px', '0px', '64px', '64px'], ['128px', '64px', '64px', '64px']]);
    const strips = cells.map((cell) => cell.querySelector('canvas'));
    strips.forEach((strip) => {
      expect([strip.width, strip.height, strip.style.width, strip.style.height]).toEqual([64, 2970, '64px', '2970px']);
    });
    // Each step's picture of each cell, one under the other in its strip with 2 px left empty under each.
    expect(drawn.copies).toHaveLength(90);
    const scratch = drawn.strokes[0].on;
    expect(drawn.copies[0]).toEqual({ from: scratch, to: strips[0], place: [0, 0, 64, 64, 0, 0, 64, 64] });
    expect(drawn.copies[89]).toEqual({ from: scratch, to: strips[1], place: [128, 64, 64, 64, 0, 44 * 66, 64, 64] });
  });

  it('slides every strip through its 45 pictures every 1.5 s and moves the dot round the path every 7 s, both 30 steps a second', () => {
    const { animations } = renderPath();
    expect(animations.strips).toHaveLength(2);
    animations.strips.forEach((strip) => {
      expect(strip.keyframes).toEqual([{ transform: 'translateY(0)' }, { transform: 'translateY(-2970px)' }]);
      expect(strip.timing).toEqual({ id: 'dashmove', duration: 1500, iterations: Infinity, easing: 'steps(45)' });
    });
    const { dot } = animations;
    expect(dot.timing).toEqual({ duration: 7000, iterations: Infinity, easing: 'steps(210)' });
    // 28 units are the graphic's whole size: the point in percent of it, less half to centre it.
    expect(dot.keyframes).toHaveLength(121);
    expect(dot.keyframes[0]).toEqual({ transform: 'translate(-50.000%, 0.000%)' });
    expect(dot.keyframes[60]).toEqual({ transform: 'translate(450.000%, 0.000%)' });
    expect(dot.keyframes[120]).toEqual({ transform: 'translate(950.000%, 0.000%)' });
    expect(dot.element.parentElement).toBe(animations.strips[0].element.closest('.hero-scene'));
  });

  // Pixels drawn at device px (5, 5) and (200, 100): at a ratio of 1.5 in the cells of 96 device
  // px at (0, 0) and (192, 96), at 2 in those of 128 at (0, 0) and (128, 0).
  it.each([
    [1.5, [['0px', '0px'], ['128px', '64px']], '64px', [96, 98 * 45, '2940px']],
    [2, [['0px', '0px'], ['64px', '0px']], '64px', [128, 130 * 45, '2925px']],
  ])('at %s device px a px, stands its cells where the path is, in whole device px', (ratio, places, side, [width, height, slide]) => {
    setPixelRatio(ratio);
    const { container, animations, drawn } = renderPath({ covered: (x, y) => (x === 5 && y === 5) || (x === 200 && y === 100) });
    expect(drawn.strokes[0].on).toMatchObject({ width: Math.round(621 * ratio), height: Math.round(286 * ratio) });
    const cells = [...container.querySelectorAll('.traj-cell')];
    expect(cells.map((cell) => [cell.style.left, cell.style.top])).toEqual(places);
    cells.forEach((cell) => {
      expect([cell.style.width, cell.style.height]).toEqual([side, side]);
      const strip = cell.querySelector('canvas');
      expect([strip.width, strip.height, strip.style.width, strip.style.height]).toEqual([width, height, side, slide]);
    });
    animations.strips.forEach((strip) => expect(strip.keyframes[1]).toEqual({ transform: `translateY(-${slide})` }));
  });

  it('draws its strips again when the device pixel ratio changes, in place of the last ones and in the current colour', () => {
    const screen = setPixelRatio(1);
    document.documentElement.style.setProperty('--cyan', '#e0a45c');
    const { container, animations, drawn } = renderPath();
    const first = [...animations.strips];
    act(() => screen.change(2));
    expect(container.querySelectorAll('.traj-cell canvas')).toHaveLength(2); // the last ones, until the new are whole
    pass(1);
    expect(drawn.strokes).toHaveLength(2 * 46);
    expect(drawn.strokes[46].on).toMatchObject({ width: 1242, height: 572 });
    expect(first.map((strip) => strip.cancelled)).toEqual([1, 1]);
    const strips = [...container.querySelectorAll('.traj-cell canvas')];
    expect(strips.map((strip) => strip.width)).toEqual([128, 128]);
    expect(animations.strips.slice(2).map((strip) => [strip.element, strip.cancelled])).toEqual(strips.map((strip) => [strip, 0]));
    expect(drawn.tints.filter((tint) => strips.includes(tint.on)).map((tint) => tint.colour)).toEqual(['rgb(224, 164, 92)', 'rgb(224, 164, 92)']);
  });

  it('tints its dashes in the theme\'s --cyan before they show, and again whenever it changes', async () => {
    applyThemeColors(DEFAULT_THEME_COLORS);
    const { container, drawn } = renderPath();
    const dashes = container.querySelector('.traj-dashes');
    const strips = [...container.querySelectorAll('.traj-cell canvas')];
    const tints = () => strips.map((strip) => drawn.tints.filter((tint) => tint.on === strip).map((tint) => tint.colour));
    expect(tints()).toEqual([['rgb(53, 182, 217)'], ['rgb(53, 182, 217)']]);
    // A background of another category, a theme with a colour of its own, then the first again.
    const themes = [
      [themeForCategory('Пустоши'), 'rgb(224, 164, 92)', ''],
      [{ ...DEFAULT_THEME_COLORS, cyan: 'rgba(255, 0, 0, 0.5)' }, 'rgb(255, 0, 0)', '0.502'],
      [DEFAULT_THEME_COLORS, 'rgb(53, 182, 217)', ''],
    ];
    for (const [theme, colour, opacity] of themes) {
      await act(async () => applyThemeColors(theme, () => true));
      expect(tints().map((colours) => colours.at(-1))).toEqual([colour, colour]);
      expect(Number(dashes.style.opacity || 1)).toBeCloseTo(Number(opacity || 1), 3);
    }
    // Other properties of the root leave the dashes as they are.
    await act(async () => document.documentElement.style.setProperty('--accent', '#123456'));
    expect(tints().map((colours) => colours.length)).toEqual([4, 4]);
    expect(drawn.strokes).toHaveLength(46);
  });

  it('draws its strips in slices, each a task of its own, and shows them once whole on the dot\'s beat', () => {
    let now = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => (now += 3));
    const { container, animations, drawn } = renderPath();
    expect(container.querySelector('.traj-cell')).toBeNull();
    const firstSlice = drawn.strokes.length;
    expect(firstSlice).toBeGreaterThan(0);
    expect(firstSlice).toBeLessThan(46);
    animations.dot.handle.startTime = 250;
    // A task put off by 0 ms runs 1 ms later on the test's clock once the clock is running.
    pass(1);
    expect(drawn.strokes.length).toBeGreaterThan(firstSlice);
    for (let slice = 0; slice < 46 && !container.querySelector('.traj-cell'); slice++) pass(1);
    expect(drawn.strokes).toHaveLength(46);
    expect(animations.strips.map((strip) => strip.handle.startTime)).toEqual([250, 250]);
  });

  it('holds its dashes and dot while the window is inactive, and leaves nothing behind when it goes', () => {
    const { container, animations, rerender } = renderPath();
    const path = [...animations.strips, animations.dot];
    act(() => deactivateWindow());
    expect(path.map((animation) => animation.state)).toEqual(['paused', 'paused', 'paused']);
    act(() => activateWindow());
    expect(path.map((animation) => animation.state)).toEqual(['running', 'running', 'running']);
    rerender(<Hero server={SERVER} bgUrl={null} bgId={null} scene="none" />);
    expect(path.map((animation) => animation.cancelled)).toEqual([1, 1, 1]);
    expect(container.querySelector('.traj-cell')).toBeNull();
  });
});

describe('while the window is inactive or minimised', { timeout: 20000 }, () => {
  it.each([
    ['another window is activated', deactivateWindow],
    ['the window is minimised', minimiseWindow],
  ])('holds every motion when %s and goes on from where it stopped', (_, leave) => {
    const animations = startedAnimations(0.25);
    const drawn = recordingContexts();
    pathGeometry();
    const { container } = renderHero({ scene: 'heli', bgId: 'b:space.jpg' });
    const hero = container.querySelector('.hero');
    const { glide, dot } = animations;
    expect(hero).not.toHaveClass('hero-paused');
    expect([glide.state, dot.state]).toEqual(['running', 'running']);
    pass(110); // frame 0 still

    act(() => leave());
    expect(hero).toHaveClass('hero-paused');
    expect([glide.state, dot.state]).toEqual(['paused', 'paused']);
    expect(vi.getTimerCount()).toBe(0);
    glide.progress = 0.3; // not looked at while inactive
    pass(5000);
    expect(drawn.shown).toHaveLength(1);

    act(() => activateWindow());
    expect(hero).not.toHaveClass('hero-paused');
    expect([glide.state, dot.state]).toEqual(['running', 'running']);
    pass(34); // the same frame: the tilt waits for the next
    expect(tilts()).toEqual([0]);
    pass(70); // 180 ms on the sprite's own clock: frame 1, as if never stopped, at the glide's tilt
    expect(drawn.frames).toHaveLength(2);
    expect(drawn.frames[1].rects.at(-1)).toEqual([144, 36, 48, 24, '#26313a']);
    expect(tilts()).toEqual([0, 0.3]);
  });

  it('shows a scene chosen meanwhile still, and starts it on activation', () => {
    const animations = startedAnimations(0);
    const drawn = recordingContexts();
    pathGeometry();
    const { container, rerender } = renderHero({ scene: 'none' });
    act(() => deactivateWindow());
    rerender(<Hero server={SERVER} bgUrl={null} bgId={null} scene="rocket" />);
    pass(1); // the path's dashes drawn
    expect(container.querySelector('.hero-scene canvas')).not.toBeNull();
    expect(drawn.shown).toHaveLength(1);
    expect([animations.glide.state, animations.dot.state]).toEqual(['paused', 'paused']);
    expect(vi.getTimerCount()).toBe(0);

    act(() => activateWindow());
    expect([animations.glide.state, animations.dot.state]).toEqual(['running', 'running']);
    pass(180);
    expect(drawn.frames).toHaveLength(2);
  });

  it('stays still while the window is shown again but not yet active', () => {
    startedAnimations(0);
    recordingContexts();
    pathGeometry();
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
