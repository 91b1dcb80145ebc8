import { useEffect, useRef } from 'react';
import { useWindowActive } from '../../lib/windowActivity.js';
import { glideKeyframes } from './glide.js';
import { tiltOf } from './hover.js';
import { pausableClock } from './pausableClock.js';
import { drawFrame, drawShadowed, shadowMargin } from './pixelArt.js';
import { premultiplied, turnInto } from './turn.js';

// A blank canvas off the page and its 2D context (null where there is none).
function offPageCanvas(width, height) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return { canvas, ctx: canvas.getContext('2d') };
}

// A canvas of its own for one frame's rectangles, `cell` pixels a cell.
function frameCanvas(rects, cell, width, height) {
  const { canvas, ctx } = offPageCanvas(width, height);
  if (ctx) drawFrame(ctx, rects, cell);
  return canvas;
}

// A frame drawn with its shadow onto `ctx`, the sprite `margin` pixels in from its corner.
function drawWithShadow(ctx, rects, { cell, width, height, margin, shadow }) {
  drawShadowed(ctx, frameCanvas(rects, cell, width, height), margin, margin, shadow);
}

// A frame with its shadow as premultiplied pixels, kept per frame: the blur is worked out once
// and not on every tilt.
function shadowedPixels(rects, sprite, width, height) {
  const { ctx } = offPageCanvas(width, height);
  if (!ctx) return new Uint8ClampedArray(width * height * 4);
  drawWithShadow(ctx, rects, sprite);
  return premultiplied(ctx.getImageData(0, 0, width, height).data);
}

// Shows the frame now due, at the tilt now due for a tilted sprite.
function show(at) {
  const { ctx, sprite } = at;
  const { width, height } = ctx.canvas;
  const rects = at.frames[at.shown];
  if (!at.tilted) {
    ctx.clearRect(0, 0, width, height);
    drawWithShadow(ctx, rects, sprite);
    return;
  }
  at.pixels[at.shown] ??= shadowedPixels(rects, sprite, width, height);
  at.image ??= ctx.createImageData(width, height);
  turnInto(at.image.data, at.pixels[at.shown], width, height, at.angle);
  ctx.putImageData(at.image, 0, 0);
}

// How often the sprite looks at the frame and tilt due: 30 times a second, one timer for both.
const TICK_MS = 1000 / 30;

// Brings the sprite to the frame and tilt now due; redraws only when either has changed. A sprite
// with frames of its own takes the tilt along when its frame changes (some 5–7 times a second), so
// that one redraw serves both: each redraw costs the engine a frame of the page and a raster.
function follow(at, { sequence, interval, tilted }) {
  const frame = sequence ? sequence[Math.floor(at.clock.read() / interval) % sequence.length] : at.shown;
  if (sequence && frame === at.shown) return;
  const angle = tilted ? tiltOf(at.glide) : at.angle;
  if (frame === at.shown && angle === at.angle) return;
  at.shown = frame;
  at.angle = angle;
  show(at);
}

// A canvas that draws `frames` (lists of rectangles) on a grid of `cell` pixels. With a
// `sequence`, the sprite steps through it every `interval` ms (each step names the frame to
// show) by a clock of its own. The canvas is larger than the sprite by its `shadow`'s room
// ({ x, y, blur, colour }) on every side; each frame is drawn with its shadow once. A `glide`
// moves the canvas in whole pixels, composited; a `tilted` sprite follows its glide's tilt. The
// canvas is redrawn only when the frame or the tilt has changed. All of it holds while the window
// is inactive and goes on from there.
export default function PixelSprite({ width, height, cell, frames, sequence, interval, className, shadow, glide, tilted }) {
  const margin = shadowMargin(shadow);
  const canvas = useRef(null);
  const gliding = useRef(null);
  const playing = useRef(null);
  const active = useWindowActive();

  useEffect(() => {
    if (!glide || !canvas.current?.animate) return undefined;
    const motion = canvas.current.animate(glideKeyframes(glide), { id: glide.name, duration: glide.cycleMs, iterations: Infinity });
    gliding.current = motion;
    return () => {
      motion.cancel();
      gliding.current = null;
    };
  }, [glide]);

  useEffect(() => {
    const ctx = canvas.current?.getContext('2d') ?? null;
    if (!ctx) {
      playing.current = null;
      return;
    }
    const sprite = { cell, width, height, margin, shadow };
    const motion = tilted ? gliding.current : null;
    const angle = tiltOf(motion);
    playing.current = { ctx, clock: pausableClock(), shown: sequence?.[0] ?? 0, glide: motion, angle, frames, sprite, tilted, pixels: [] };
    show(playing.current);
  }, [frames, cell, width, height, margin, shadow, sequence, glide, tilted]);

  useEffect(() => {
    if (active) gliding.current?.play();
    else gliding.current?.pause();
    const at = playing.current;
    if (!at || !active || !(sequence || tilted)) return undefined;
    at.clock.run();
    const timer = setInterval(() => follow(at, { sequence, interval, tilted }), TICK_MS);
    return () => {
      clearInterval(timer);
      at.clock.hold();
    };
  }, [frames, cell, width, height, margin, shadow, sequence, interval, glide, tilted, active]);

  return (
    <canvas
      ref={canvas}
      className={className}
      width={width + 2 * margin}
      height={height + 2 * margin}
      aria-hidden="true"
    />
  );
}
