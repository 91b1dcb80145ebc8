import { useEffect, useRef } from 'react';

const TRAJ_PATH = 'M -30 300 C 180 60, 380 40, 520 180 S 660 330, 680 280';
// The path's units: a 640 × 360 box stretched over 560 × 400 px, 40 px up and left of the scene.
const UNITS = { width: 640, height: 360 };
const BOX = { left: -40, top: -40, width: 560, height: 400 };
const SCALE = { x: BOX.width / UNITS.width, y: BOX.height / UNITS.height };

// The dashes, in the path's units: 8 drawn and 10 left out, 2.5 wide, at 0.6 of the path's
// colour; they move 36 units every 3 s in 90 steps. 30 steps a second look as even as every
// frame, and each is one stroke on a canvas of their own: not a repaint of the page's layers.
const DASHES = { pattern: [8, 10], width: 2.5, opacity: 0.6, travel: 36, lapMs: 3000, steps: 90 };
const DASH_TICK_MS = DASHES.lapMs / DASHES.steps;

// The dot's own graphic is this many of the path's units square (the dot and its glow), so that
// a translation in percent of its size is one in the path's units.
const DOT_BOX = 28;
const DOT_LAP_MS = 7000;
const DOT_STOPS = 120;

// The dot's way along the path at an even pace, as points between which it moves in straight
// lines (far shorter than the path's bends): a transform the compositor plays on its own.
function dotKeyframes(path) {
  const length = path.getTotalLength();
  const share = (units) => ((units / DOT_BOX - 0.5) * 100).toFixed(3);
  return Array.from({ length: DOT_STOPS + 1 }, (_, n) => {
    const { x, y } = path.getPointAtLength((length * n) / DOT_STOPS);
    return { transform: `translate(${share(x)}%, ${share(y)}%)` };
  });
}

// The dashes' step at `ms` on the path's clock.
export const dashStep = (ms) => Math.floor(((ms % DASHES.lapMs) / DASHES.lapMs) * DASHES.steps);

// Sizes the canvas to the path's bounds (a few pixels to spare for the stroke) and gives back
// what drawing on it needs; null without a 2D context.
function dashCanvas(canvas, path) {
  const ctx = canvas.getContext('2d');
  if (!ctx || typeof Path2D === 'undefined') return null;
  const bounds = path.getBBox();
  const spare = 4;
  const left = Math.floor(BOX.left + bounds.x * SCALE.x) - spare;
  const top = Math.floor(BOX.top + bounds.y * SCALE.y) - spare;
  const width = Math.ceil(bounds.width * SCALE.x) + 2 * spare;
  const height = Math.ceil(bounds.height * SCALE.y) + 2 * spare;
  const ratio = window.devicePixelRatio || 1;
  Object.assign(canvas.style, { left: `${left}px`, top: `${top}px`, width: `${width}px`, height: `${height}px` });
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  const colour = getComputedStyle(canvas).color;
  const line = new Path2D(TRAJ_PATH);
  return (step) => {
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    ctx.setTransform(ratio * SCALE.x, 0, 0, ratio * SCALE.y, ratio * (BOX.left - left), ratio * (BOX.top - top));
    ctx.strokeStyle = colour;
    ctx.globalAlpha = DASHES.opacity;
    ctx.lineWidth = DASHES.width;
    ctx.setLineDash(DASHES.pattern);
    ctx.lineDashOffset = (-DASHES.travel * step) / DASHES.steps;
    ctx.stroke(line);
  };
}

// The path's dashes and its travelling dot. The dot's motion is the path's clock: the dashes
// follow it, and both hold while the window is inactive.
export default function FlightPath({ paused }) {
  const path = useRef(null);
  const dashes = useRef(null);
  const dot = useRef(null);
  const travel = useRef(null);
  const drawing = useRef(null);

  useEffect(() => {
    if (!path.current?.getTotalLength || !dot.current?.animate) return undefined;
    const motion = dot.current.animate(dotKeyframes(path.current), { duration: DOT_LAP_MS, iterations: Infinity });
    travel.current = motion;
    return () => {
      motion.cancel();
      travel.current = null;
    };
  }, []);

  useEffect(() => {
    const draw = path.current?.getBBox ? dashCanvas(dashes.current, path.current) : null;
    drawing.current = draw && { draw, shown: 0 };
    draw?.(0);
  }, []);

  useEffect(() => {
    if (paused) travel.current?.pause();
    else travel.current?.play();
    const at = drawing.current;
    if (paused || !at || !travel.current) return undefined;
    const timer = setInterval(() => {
      const step = dashStep(travel.current.currentTime ?? 0);
      if (step === at.shown) return;
      at.shown = step;
      at.draw(step);
    }, DASH_TICK_MS);
    return () => clearInterval(timer);
  }, [paused]);

  return (
    <>
      <svg className="traj" viewBox={`0 0 ${UNITS.width} ${UNITS.height}`} preserveAspectRatio="none" aria-hidden="true">
        <path ref={path} d={TRAJ_PATH} />
      </svg>
      <canvas ref={dashes} className="traj-dashes" aria-hidden="true" />
      <svg ref={dot} className="traj-dot" viewBox={`${-DOT_BOX / 2} ${-DOT_BOX / 2} ${DOT_BOX} ${DOT_BOX}`} preserveAspectRatio="none" aria-hidden="true">
        <circle r="5" />
      </svg>
    </>
  );
}
