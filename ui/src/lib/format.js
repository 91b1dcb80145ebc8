// Texts of the play bar's progress line. Byte counts are whole numbers; the divisors are powers
// of two, so the rounding below is exact integer arithmetic (a half goes up).

const UNITS = [
  { size: 1073741824, decimals: 2, word: 'ГБ' },
  { size: 1048576, decimals: 1, word: 'МБ' },
  { size: 1024, decimals: 0, word: 'КБ' },
];

function scaled(count, size, decimals) {
  const factor = 10 ** decimals;
  const rounded = Math.floor((count * factor + size / 2) / size);
  if (decimals === 0) return String(rounded);
  const fraction = String(rounded % factor).padStart(decimals, '0');
  return `${Math.floor(rounded / factor)}.${fraction}`;
}

export function formatBytes(count) {
  for (const { size, decimals, word } of UNITS) {
    if (count >= size) return `${scaled(count, size, decimals)} ${word}`;
  }
  return `${count} Б`;
}

export const formatSpeed = (bytesPerSecond) => `${formatBytes(bytesPerSecond)}/с`;

export function progressPercent(done, total) {
  const d = done || 0;
  const t = total || 0;
  if (t === 0) return 0;
  return Math.min(100, Math.floor((200 * d + t) / (2 * t)));
}

// Above this total the byte counts join the line.
const SIZES_SHOWN_ABOVE = 16777216;

export const LINE_SEPARATOR = ' · ';

// The parts of the progress line, in order; the line is these joined by LINE_SEPARATOR.
export function progressParts({ done, total, speed }) {
  const parts = [`${progressPercent(done, total)}%`];
  if (speed > 0) parts.push(formatSpeed(speed));
  if (total > SIZES_SHOWN_ABOVE) parts.push(`${formatBytes(done)} / ${formatBytes(total)}`);
  return parts;
}

export const progressLine = (progress) => progressParts(progress).join(LINE_SEPARATOR);
