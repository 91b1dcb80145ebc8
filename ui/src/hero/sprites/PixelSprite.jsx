import { useEffect, useRef } from 'react';
import { useWindowActive } from '../../lib/windowActivity.js';
import { TILT_TICK_MS, hoverTilt } from './hover.js';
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

// A canvas that draws `frames` (lists of rectangles) on a grid of `cell` pixels. With a
// `sequence`, a timer of `interval` ms steps through it (each step names the frame to show)
// and redraws only when the frame changes. The canvas is larger than the sprite by its
// `shadow`'s room ({ x, y, blur, colour }) on every side; each frame is drawn with its shadow
// once. A `tilted` sprite follows its hover's tilt, redrawn only when the tilt's step changes.
// The timers stop while the window is inactive and go on from the same step afterwards; they
// end when the sprite leaves the page.
export default function PixelSprite({ width, height, cell, frames, sequence, interval, className, shadow, tilted }) {
  const margin = shadowMargin(shadow);
  const canvas = useRef(null);
  const playing = useRef(null);
  const active = useWindowActive();

  useEffect(() => {
    const ctx = canvas.current?.getContext('2d') ?? null;
    if (!ctx) {
      playing.current = null;
      return;
    }
    const sprite = { cell, width, height, margin, shadow };
    const angle = tilted ? hoverTilt(canvas.current) : 0;
    playing.current = { ctx, step: 0, shown: 0, angle, tilted, frames, sprite, pixels: [] };
    show(playing.current);
  }, [frames, cell, width, height, margin, shadow, tilted]);

  useEffect(() => {
    const at = playing.current;
    if (!at || !active) return undefined;
    const timers = [];
    if (sequence) {
      timers.push(
        setInterval(() => {
          at.step = (at.step + 1) % sequence.length;
          if (sequence[at.step] === at.shown) return;
          at.shown = sequence[at.step];
          if (tilted) at.angle = hoverTilt(canvas.current);
          show(at);
        }, interval),
      );
    }
    if (tilted) {
      timers.push(
        setInterval(() => {
          const angle = hoverTilt(canvas.current);
          if (angle === at.angle) return;
          at.angle = angle;
          show(at);
        }, TILT_TICK_MS),
      );
    }
    return () => timers.forEach((timer) => clearInterval(timer));
  }, [frames, cell, width, height, margin, shadow, sequence, interval, tilted, active]);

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
