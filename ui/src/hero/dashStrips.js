import { drawnCells } from './dashCells.js';

// The dashes, in the path's units: 8 drawn and 10 left out, 2.5 wide, at 0.6 of the path's
// colour. They move 36 units every 3 s in steps of 1/30 s, so their pattern comes round (18
// units) every 1.5 s in 45 steps.
export const DASHES = { pattern: [8, 10], width: 2.5, opacity: 0.6, roundMs: 1500, steps: 45 };
const DASH_ROUND = DASHES.pattern[0] + DASHES.pattern[1];

// The dashes' motion is the compositor's, not a redraw by the page on every step: the path's
// bounds are cut into cells of about this many px (a whole number of device px), and each cell
// the path crosses holds a strip of its part of the dashes at each of the 45 steps, one under the
// other, which a stepped animation slides through.
const CELL = 64;

// Device px left empty under each step's picture in a strip: where the compositor places a cell
// between device px, the row it samples beyond the cell's edge is empty, not the next picture's.
const GAP = 2;

// The strips are drawn a few steps at a time, each slice of the work at most about this long, so
// that the page's thread is never held for long.
const SLICE_MS = 8;

// A canvas of the path's area at `ratio` device px a px and what strokes the path on it at a
// step (the whole line for null), in white: the strips are tinted afterwards. `line` gives the
// path's data, its scale in px a unit and its origin in px from the area's corner. Null without
// a 2D context.
function dashPainter(line, area, ratio) {
  const canvas = document.createElement('canvas');
  canvas.width = Math.round(area.width * ratio);
  canvas.height = Math.round(area.height * ratio);
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  if (!ctx || typeof Path2D === 'undefined') return null;
  const shape = new Path2D(line.d);
  const paint = (step) => {
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    ctx.setTransform(ratio * line.scale.x, 0, 0, ratio * line.scale.y, ratio * line.origin.x, ratio * line.origin.y);
    ctx.strokeStyle = '#ffffff';
    ctx.globalAlpha = DASHES.opacity;
    ctx.lineWidth = DASHES.width;
    ctx.setLineDash(step === null ? [] : DASHES.pattern);
    ctx.lineDashOffset = step === null ? 0 : (-DASH_ROUND * step) / DASHES.steps;
    ctx.stroke(shape);
  };
  return { canvas, ctx, paint };
}

// The drawing of the strips of the cells the path crosses, a step or a cell's copy at a time:
// each strip a canvas of a cell's width and the 45 steps' pictures of its cell one under the
// other. Its result: the strips with their cells' places and sizes in device px.
function* stripDrawing(line, area, ratio) {
  const painter = dashPainter(line, area, ratio);
  if (!painter) return [];
  const { canvas, ctx, paint } = painter;
  paint(null);
  const side = Math.round(CELL * ratio);
  const pitch = side + GAP;
  const cells = drawnCells(ctx.getImageData(0, 0, canvas.width, canvas.height).data, canvas.width, canvas.height, side);
  yield;
  const strips = cells.map(({ x, y }) => {
    const strip = document.createElement('canvas');
    strip.width = side;
    strip.height = pitch * DASHES.steps;
    return { x, y, side, pitch, strip, ctx: strip.getContext('2d') };
  });
  yield;
  for (let step = 0; step < DASHES.steps; step++) {
    paint(step);
    yield;
    for (const { x, y, ctx: stripCtx } of strips) {
      stripCtx?.drawImage(canvas, x, y, side, side, 0, step * pitch, side, side);
      yield;
    }
  }
  return strips;
}

// Draws the strips of the path's dashes (see stripDrawing) in slices, each a task of its own
// after the caller's, and hands them to `done`. Gives back what stops the drawing.
export function drawDashStrips(line, area, ratio, done) {
  const drawing = stripDrawing(line, area, ratio);
  let timer = setTimeout(slice, 0);
  function slice() {
    const end = performance.now() + SLICE_MS;
    let next;
    do next = drawing.next();
    while (!next.done && performance.now() < end);
    if (next.done) done(next.value);
    else timer = setTimeout(slice, 0);
  }
  return () => clearTimeout(timer);
}

// A colour as the engine draws it: its opaque part, and its alpha from 0 to 1.
export function colourParts(colour) {
  const probe = document.createElement('canvas');
  probe.width = 1;
  probe.height = 1;
  const ctx = probe.getContext('2d', { willReadFrequently: true });
  if (!ctx) return { opaque: colour, alpha: 1 };
  ctx.globalCompositeOperation = 'copy';
  ctx.fillStyle = colour;
  ctx.fillRect(0, 0, 1, 1);
  const [red, green, blue, alpha] = ctx.getImageData(0, 0, 1, 1).data;
  return { opaque: `rgb(${red}, ${green}, ${blue})`, alpha: alpha / 255 };
}

// Gives the strips' dashes the opaque `colour`, whatever colour they had: the pixels keep their
// coverage, so a strip can be tinted again and again.
export function tintStrips(strips, colour) {
  for (const { strip, ctx } of strips) {
    if (!ctx) continue;
    ctx.globalCompositeOperation = 'source-in';
    ctx.fillStyle = colour;
    ctx.fillRect(0, 0, strip.width, strip.height);
    ctx.globalCompositeOperation = 'source-over';
  }
}
