import { useEffect, useRef } from 'react';
import { drawnCells } from './dashCells.js';

const TRAJ_PATH = 'M -30 300 C 180 60, 380 40, 520 180 S 660 330, 680 280';
// The path's units: a 640 × 360 box stretched over 560 × 400 px, 40 px up and left of the scene.
const UNITS = { width: 640, height: 360 };
const BOX = { left: -40, top: -40, width: 560, height: 400 };
const SCALE = { x: BOX.width / UNITS.width, y: BOX.height / UNITS.height };

// The dashes, in the path's units: 8 drawn and 10 left out, 2.5 wide, at 0.6 of the path's
// colour. They move 36 units every 3 s in steps of 1/30 s, so their pattern comes round (18
// units) every 1.5 s in 45 steps.
const DASHES = { pattern: [8, 10], width: 2.5, opacity: 0.6, roundMs: 1500, steps: 45 };
const DASH_ROUND = DASHES.pattern[0] + DASHES.pattern[1];

// The dashes' motion is the compositor's, not a redraw by the page on every step: the path's
// bounds are cut into cells of this many px, and each cell the path crosses holds a strip of its
// part of the dashes at each of the 45 steps, one under the other, which a stepped animation
// slides through. The strips are drawn once, when the path appears.
const CELL = 64;

// The dot's own graphic is this many of the path's units square (the dot and its glow), so that
// a translation in percent of its size is one in the path's units. It goes round the path every
// 7 s in steps of 1/30 s, on the same beat as the dashes.
const DOT_BOX = 28;
const DOT = { lapMs: 7000, stops: 120, steps: 210 };

// The dot's way along the path at an even pace, as points between which it moves in straight
// lines (far shorter than the path's bends): a transform the compositor plays on its own.
function dotKeyframes(path) {
  const length = path.getTotalLength();
  const share = (units) => ((units / DOT_BOX - 0.5) * 100).toFixed(3);
  return Array.from({ length: DOT.stops + 1 }, (_, n) => {
    const { x, y } = path.getPointAtLength((length * n) / DOT.stops);
    return { transform: `translate(${share(x)}%, ${share(y)}%)` };
  });
}

// The path's bounds in px from the scene's corner, a few px to spare for the stroke.
function pathArea(path) {
  const bounds = path.getBBox();
  const spare = 4;
  const left = Math.floor(BOX.left + bounds.x * SCALE.x) - spare;
  const top = Math.floor(BOX.top + bounds.y * SCALE.y) - spare;
  const width = Math.ceil(bounds.width * SCALE.x) + 2 * spare;
  const height = Math.ceil(bounds.height * SCALE.y) + 2 * spare;
  return { left, top, width, height };
}

// A canvas of the path's area at `ratio` device px a px and what draws the dashes on it at a
// step (the whole line for null); null without a 2D context.
function dashPainter(area, ratio, colour) {
  const canvas = document.createElement('canvas');
  canvas.width = Math.round(area.width * ratio);
  canvas.height = Math.round(area.height * ratio);
  const ctx = canvas.getContext('2d');
  if (!ctx || typeof Path2D === 'undefined') return null;
  const line = new Path2D(TRAJ_PATH);
  const paint = (step) => {
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    ctx.setTransform(ratio * SCALE.x, 0, 0, ratio * SCALE.y, ratio * (BOX.left - area.left), ratio * (BOX.top - area.top));
    ctx.strokeStyle = colour;
    ctx.globalAlpha = DASHES.opacity;
    ctx.lineWidth = DASHES.width;
    ctx.setLineDash(step === null ? [] : DASHES.pattern);
    ctx.lineDashOffset = step === null ? 0 : (-DASH_ROUND * step) / DASHES.steps;
    ctx.stroke(line);
  };
  return { canvas, ctx, paint };
}

// The strips of the cells the path crosses, drawn: each a canvas of CELL px across and the 45
// steps' pictures of its cell one under the other. Empty without a 2D context.
function dashStrips(area, ratio, colour) {
  const painter = dashPainter(area, ratio, colour);
  if (!painter) return [];
  const { canvas, ctx, paint } = painter;
  paint(null);
  const side = Math.round(CELL * ratio);
  const cells = drawnCells(ctx.getImageData(0, 0, canvas.width, canvas.height).data, canvas.width, canvas.height, side);
  const strips = cells.map(({ x, y }) => {
    const strip = document.createElement('canvas');
    strip.width = side;
    strip.height = side * DASHES.steps;
    return { x, y, strip, ctx: strip.getContext('2d') };
  });
  for (let step = 0; step < DASHES.steps; step++) {
    paint(step);
    for (const { x, y, ctx: stripCtx } of strips) stripCtx?.drawImage(canvas, x, y, side, side, 0, step * side, side, side);
  }
  return strips.map(({ x, y, strip }) => ({ left: x / ratio, top: y / ratio, strip }));
}

// Puts the strips in their cells under `host` and starts their slide; gives back the animations.
function showStrips(host, strips) {
  const slide = [{ transform: 'translateY(0)' }, { transform: `translateY(${-CELL * DASHES.steps}px)` }];
  const timing = { id: 'dashmove', duration: DASHES.roundMs, iterations: Infinity, easing: `steps(${DASHES.steps})` };
  return strips.map(({ left, top, strip }) => {
    const cell = document.createElement('div');
    cell.className = 'traj-cell';
    Object.assign(cell.style, { left: `${left}px`, top: `${top}px`, width: `${CELL}px`, height: `${CELL}px` });
    Object.assign(strip.style, { width: `${CELL}px`, height: `${CELL * DASHES.steps}px` });
    cell.append(strip);
    host.append(cell);
    return strip.animate(slide, timing);
  });
}

// The path's dashes and its travelling dot, both moved by the compositor in steps of 1/30 s;
// they hold while the window is inactive.
export default function FlightPath({ paused }) {
  const path = useRef(null);
  const dashes = useRef(null);
  const dot = useRef(null);
  const moving = useRef([]);

  useEffect(() => {
    const line = path.current;
    const host = dashes.current;
    if (!line?.getBBox || !line.getTotalLength || !dot.current.animate) return undefined;
    const area = pathArea(line);
    Object.assign(host.style, { left: `${area.left}px`, top: `${area.top}px`, width: `${area.width}px`, height: `${area.height}px` });
    const strips = dashStrips(area, window.devicePixelRatio || 1, getComputedStyle(host).color);
    // Started in one go, so that the dashes and the dot step on the same beat.
    const animations = [
      ...showStrips(host, strips),
      dot.current.animate(dotKeyframes(line), { duration: DOT.lapMs, iterations: Infinity, easing: `steps(${DOT.steps})` }),
    ];
    moving.current = animations;
    return () => {
      animations.forEach((animation) => animation.cancel());
      host.replaceChildren();
      moving.current = [];
    };
  }, []);

  useEffect(() => {
    moving.current.forEach((animation) => (paused ? animation.pause() : animation.play()));
  }, [paused]);

  return (
    <>
      <svg className="traj" viewBox={`0 0 ${UNITS.width} ${UNITS.height}`} preserveAspectRatio="none" aria-hidden="true">
        <path ref={path} id="traj-path" d={TRAJ_PATH} />
      </svg>
      <div ref={dashes} className="traj-dashes" aria-hidden="true" />
      <svg ref={dot} className="traj-dot" viewBox={`${-DOT_BOX / 2} ${-DOT_BOX / 2} ${DOT_BOX} ${DOT_BOX}`} preserveAspectRatio="none" aria-hidden="true">
        <circle r="5" />
      </svg>
    </>
  );
}
