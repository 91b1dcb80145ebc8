// Pixel-art frames: rectangles on a grid of square cells, each [x, y, w, h, colour] in cells.

// Clears the canvas and draws the rectangles in their order.
export function drawFrame(ctx, rects, cell) {
  ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
  for (const [x, y, w, h, colour] of rects) {
    ctx.fillStyle = colour;
    ctx.fillRect(x * cell, y * cell, w * cell, h * cell);
  }
}

// Gives every rectangle of a table its colour from the palette, or the colour itself when the
// palette has no such name.
export const paint = (palette, rects) =>
  rects.map(([x, y, w, h, colour]) => [x, y, w, h, palette[colour] ?? colour]);

// The room a shadow needs on every side of the sprite: its offset and the blur's reach (three
// standard deviations, half the blur each), with a little to spare for the tilt; even, so that
// the sprite's centre stays on a whole pixel.
export function shadowMargin({ x, y, blur }) {
  const margin = Math.ceil(Math.max(Math.abs(x), Math.abs(y)) + 1.5 * blur) + 4;
  return margin + (margin % 2);
}

// Draws `picture` (a canvas) at (left, top) with the shadow cast by its whole outline, once:
// the same Gaussian as a CSS drop-shadow of that blur.
export function drawShadowed(ctx, picture, left, top, { x, y, blur, colour }) {
  ctx.save();
  ctx.shadowColor = colour;
  ctx.shadowBlur = blur;
  ctx.shadowOffsetX = x;
  ctx.shadowOffsetY = y;
  ctx.drawImage(picture, left, top);
  ctx.restore();
}

// The shadow under a hovering vehicle, and the lower one under the train on its rails.
export const HOVER_SHADOW = { x: 0, y: 18, blur: 40, colour: 'rgba(0, 0, 0, 0.6)' };
export const RAIL_SHADOW = { x: 0, y: 16, blur: 36, colour: 'rgba(0, 0, 0, 0.6)' };
