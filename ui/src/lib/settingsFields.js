// The settings dialog's value formats.

// "Память JVM: " caption: megabytes as gigabytes with one decimal.
export const memoryCaption = (memoryMb) => `${(memoryMb / 1024).toFixed(1)} ГБ`;

export const MEMORY_RANGE = { min: 2048, max: 16384, step: 512 };

export const RESOLUTIONS = ['1280x720', '1600x900', '1920x1080', '2560x1440'].map((value) => ({
  value,
  label: value.replace('x', ' × '),
}));

// The listed entry that the stored resolution names, or "" when it names none: then no entry is
// shown as chosen, so that choosing any of them is a change.
export function resolutionChoice({ resolutionW, resolutionH }) {
  const value = `${resolutionW}x${resolutionH}`;
  return RESOLUTIONS.some((entry) => entry.value === value) ? value : '';
}

export function resolutionPatch(value) {
  const [resolutionW, resolutionH] = value.split('x').map(Number);
  return { resolutionW, resolutionH };
}
