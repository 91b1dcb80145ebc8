// The settings dialog's value formats.

// "Память JVM: " caption: megabytes as gigabytes with one decimal.
export const memoryCaption = (memoryMb) => `${(memoryMb / 1024).toFixed(1)} ГБ`;

export const MEMORY_RANGE = { min: 2048, max: 16384, step: 512 };

export const RESOLUTIONS = ['1280x720', '1600x900', '1920x1080', '2560x1440'].map((value) => ({
  value,
  label: value.replace('x', ' × '),
}));

export const resolutionValue = ({ resolutionW, resolutionH }) => `${resolutionW}x${resolutionH}`;

export function resolutionPatch(value) {
  const [resolutionW, resolutionH] = value.split('x').map(Number);
  return { resolutionW, resolutionH };
}
