// The checks and reads of a skin picture chosen or dropped in the profile dialog.

export const SKIN_SIZE_ERROR = 'Нужен PNG-скин 64×64 (или 64×32)';

// A Minecraft skin is 64 wide and 64 (or, in the old layout, 32) high.
export const isSkinSize = (width, height) => width === 64 && (height === 64 || height === 32);

// The picture's size, read through a temporary object URL; a file that is no picture gives 0 × 0.
export function pictureSize(file) {
  return new Promise((resolve) => {
    const url = URL.createObjectURL(file);
    const img = new Image();
    const done = () => {
      URL.revokeObjectURL(url);
      resolve({ width: img.naturalWidth || 0, height: img.naturalHeight || 0 });
    };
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
