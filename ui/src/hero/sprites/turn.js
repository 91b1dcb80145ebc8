// Turning a sprite's picture by a small angle about its centre, worked out here rather than by
// the canvas: the engine's software path samples a turned image slowly, pixel by pixel, while
// this loop is compiled. Sampling is bilinear, as the compositor's for a rotated layer.

// The picture's pixels (RGBA as a canvas gives them) with each colour premultiplied by its
// alpha, so that the sampling mixes no colour in from transparent pixels.
export function premultiplied(rgba) {
  const out = new Uint8ClampedArray(rgba.length);
  for (let i = 0; i < rgba.length; i += 4) {
    const alpha = rgba[i + 3];
    out[i] = (rgba[i] * alpha) / 255;
    out[i + 1] = (rgba[i + 1] * alpha) / 255;
    out[i + 2] = (rgba[i + 2] * alpha) / 255;
    out[i + 3] = alpha;
  }
  return out;
}

// One channel (at bit `shift`) of four neighbouring pixels mixed by weights in 1/65536ths.
const mix = (p00, p10, p01, p11, w00, w10, w01, w11, shift) =>
  ((p00 >>> shift) & 255) * w00 + ((p10 >>> shift) & 255) * w10 + ((p01 >>> shift) & 255) * w01 + ((p11 >>> shift) & 255) * w11;

// Writes into `out` (RGBA, as a canvas takes it) the premultiplied picture `source` of `width`
// × `height` turned by `degrees` clockwise about its centre; what comes from outside it is
// transparent. Pixels are read and written whole, four bytes at a time (little-endian, as
// every machine this runs on: alpha is the top byte).
export function turnInto(out, source, width, height, degrees) {
  const src = new Uint32Array(source.buffer, source.byteOffset, width * height);
  const dst = new Uint32Array(out.buffer, out.byteOffset, width * height);
  const pixel = (x, y) => (x < 0 || y < 0 || x >= width || y >= height ? 0 : src[y * width + x]);
  const radians = (degrees * Math.PI) / 180;
  const cos = Math.cos(radians);
  const sin = Math.sin(radians);
  const cx = width / 2;
  const cy = height / 2;
  let o = 0;
  for (let y = 0; y < height; y++) {
    const dy = y + 0.5 - cy;
    // The source point of the row's first pixel, and its step from one pixel to the next.
    let u = cos * (0.5 - cx) + sin * dy + cx - 0.5;
    let v = cos * dy - sin * (0.5 - cx) + cy - 0.5;
    for (let x = 0; x < width; x++, o++, u += cos, v -= sin) {
      const x0 = Math.floor(u);
      const y0 = Math.floor(v);
      let p00;
      let p10;
      let p01;
      let p11;
      if (x0 >= 0 && y0 >= 0 && x0 < width - 1 && y0 < height - 1) {
        const i = y0 * width + x0;
        p00 = src[i];
        p10 = src[i + 1];
        p01 = src[i + width];
        p11 = src[i + width + 1];
      } else {
        p00 = pixel(x0, y0);
        p10 = pixel(x0 + 1, y0);
        p01 = pixel(x0, y0 + 1);
        p11 = pixel(x0 + 1, y0 + 1);
      }
      if (p00 === p10 && p00 === p01 && p00 === p11 && (p00 === 0 || p00 >>> 24 === 255)) {
        dst[o] = p00; // the same four, transparent or opaque: as they are
        continue;
      }
      const fx = Math.round((u - x0) * 256);
      const fy = Math.round((v - y0) * 256);
      const w00 = (256 - fx) * (256 - fy);
      const w10 = fx * (256 - fy);
      const w01 = (256 - fx) * fy;
      const w11 = fx * fy;
      const alpha = mix(p00, p10, p01, p11, w00, w10, w01, w11, 24);
      if (alpha < 32768) {
        dst[o] = 0;
        continue;
      }
      if (((p00 | p10 | p01 | p11) & 0xffffff) === 0) {
        dst[o] = (Math.round(alpha / 65536) << 24) >>> 0; // black of some alpha: a shadow
        continue;
      }
      // Back from premultiplied, as the canvas takes its pixels.
      const scale = 255 / alpha;
      const r = Math.min(255, Math.round(mix(p00, p10, p01, p11, w00, w10, w01, w11, 0) * scale));
      const g = Math.min(255, Math.round(mix(p00, p10, p01, p11, w00, w10, w01, w11, 8) * scale));
      const b = Math.min(255, Math.round(mix(p00, p10, p01, p11, w00, w10, w01, w11, 16) * scale));
      dst[o] = ((Math.round(alpha / 65536) << 24) | (b << 16) | (g << 8) | r) >>> 0;
    }
  }
}
