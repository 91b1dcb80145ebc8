// The cells of a `size` px grid over a picture of `width` × `height` in which any pixel is drawn,
// given its alpha channel (one byte a pixel, every fourth of RGBA): their corners, row by row.
export function drawnCells(rgba, width, height, size) {
  const columns = Math.ceil(width / size);
  const drawn = new Set();
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      if (rgba[(y * width + x) * 4 + 3] !== 0) drawn.add(Math.floor(y / size) * columns + Math.floor(x / size));
    }
  }
  return [...drawn].sort((a, b) => a - b).map((cell) => ({ x: (cell % columns) * size, y: Math.floor(cell / columns) * size }));
}
