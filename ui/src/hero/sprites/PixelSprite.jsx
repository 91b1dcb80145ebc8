import { useEffect, useRef } from 'react';
import { drawFrame } from './pixelArt.js';

// A canvas that draws `frames` (lists of rectangles) on a grid of `cell` pixels. With a
// `sequence`, a timer of `interval` ms steps through it (each step names the frame to show)
// and redraws only when the frame changes; the timer stops when the sprite leaves the page.
export default function PixelSprite({ width, height, cell, frames, sequence, interval, className }) {
  const canvas = useRef(null);

  useEffect(() => {
    const ctx = canvas.current?.getContext('2d');
    if (!ctx) return undefined;
    let shown = 0;
    drawFrame(ctx, frames[shown], cell);
    if (!sequence) return undefined;
    let step = 0;
    const timer = setInterval(() => {
      step = (step + 1) % sequence.length;
      if (sequence[step] === shown) return;
      shown = sequence[step];
      drawFrame(ctx, frames[shown], cell);
    }, interval);
    return () => clearInterval(timer);
  }, [frames, sequence, interval, cell]);

  return <canvas ref={canvas} className={className} width={width} height={height} aria-hidden="true" />;
}
