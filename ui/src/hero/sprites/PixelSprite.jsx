import { useEffect, useRef } from 'react';
import { useWindowActive } from '../../lib/windowActivity.js';
import { drawFrame } from './pixelArt.js';

// A canvas that draws `frames` (lists of rectangles) on a grid of `cell` pixels. With a
// `sequence`, a timer of `interval` ms steps through it (each step names the frame to show)
// and redraws only when the frame changes. The timer stops while the window is inactive and
// goes on from the same step afterwards; it ends when the sprite leaves the page.
export default function PixelSprite({ width, height, cell, frames, sequence, interval, className }) {
  const canvas = useRef(null);
  const playing = useRef({ ctx: null, step: 0, shown: 0 });
  const active = useWindowActive();

  useEffect(() => {
    const ctx = canvas.current?.getContext('2d') ?? null;
    playing.current = { ctx, step: 0, shown: 0 };
    if (ctx) drawFrame(ctx, frames[0], cell);
  }, [frames, cell]);

  useEffect(() => {
    if (!playing.current.ctx || !sequence || !active) return undefined;
    const timer = setInterval(() => {
      const at = playing.current;
      at.step = (at.step + 1) % sequence.length;
      if (sequence[at.step] === at.shown) return;
      at.shown = sequence[at.step];
      drawFrame(at.ctx, frames[at.shown], cell);
    }, interval);
    return () => clearInterval(timer);
  }, [frames, sequence, interval, cell, active]);

  return <canvas ref={canvas} className={className} width={width} height={height} aria-hidden="true" />;
}
