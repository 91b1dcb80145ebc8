import { useEffect, useRef } from 'react';
import { useWindowActive } from '../../lib/windowActivity.js';
import { TILT_TICK_MS, hoverTilt } from './hover.js';
import { drawFrame, drawShadowed, shadowMargin } from './pixelArt.js';

// A canvas of its own for one frame's rectangles, `cell` pixels a cell.
function frameCanvas(rects, cell, width, height) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d');
  if (ctx) drawFrame(ctx, rects, cell);
  return canvas;
}

// A frame with its shadow, on a canvas the size of the sprite's own: kept per frame, so that the
// blur is worked out once and not on every tilt.
function shadowedCanvas(rects, sprite) {
  const { cell, width, height, margin, shadow } = sprite;
  const canvas = document.createElement('canvas');
  canvas.width = width + 2 * margin;
  canvas.height = height + 2 * margin;
  const ctx = canvas.getContext('2d');
  if (ctx) drawShadowed(ctx, frameCanvas(rects, cell, width, height), margin, margin, shadow);
  return canvas;
}

// Shows the frame now due at the tilt now due, turned about the sprite's centre.
function show(at) {
  const { ctx } = at;
  const { width, height } = ctx.canvas;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, width, height);
  if (at.angle) {
    ctx.translate(width / 2, height / 2);
    ctx.rotate((at.angle * Math.PI) / 180);
    ctx.translate(-width / 2, -height / 2);
  }
  at.pictures[at.shown] ??= shadowedCanvas(at.frames[at.shown], at.sprite);
  ctx.drawImage(at.pictures[at.shown], 0, 0);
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
    playing.current = { ctx, step: 0, shown: 0, angle, frames, sprite, pictures: [] };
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
