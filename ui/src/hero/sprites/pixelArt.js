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
