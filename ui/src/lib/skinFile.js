// The checks and reads of a skin picture chosen or dropped in the profile dialog.

export const SKIN_SIZE_ERROR = 'Нужен PNG-скин 64×64 (или 64×32)';

// No real skin comes near this: 64 × 64 pixels of 16-bit RGBA stored uncompressed, with every
// chunk a paint program adds, stay far under it. A larger file is refused before it is read,
// as the native side refuses to store or serve one (the same bound lives in skins.hpp).
export const SKIN_MAX_BYTES = 1024 * 1024;

export const isSkinFileSize = (bytes) => bytes <= SKIN_MAX_BYTES;

// A Minecraft skin is 64 wide and 64 (or, in the old layout, 32) high.
export const isSkinSize = (width, height) => width === 64 && (height === 64 || height === 32);

// The size of the picture at `url`; one that does not load (no picture) gives 0 × 0. The page's
// policy lets pictures load from "data:" addresses but not from object URLs, so the file is read
// as a "data:" URL first and measured from that.
export function pictureSize(url) {
  return new Promise((resolve) => {
    const img = new Image();
    const done = () => resolve({ width: img.naturalWidth || 0, height: img.naturalHeight || 0 });
    img.onload = done;
    img.onerror = done;
    img.src = url;
  });
}

export function readDataUrl(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}
