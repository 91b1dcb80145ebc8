import { describe, expect, it } from 'vitest';
import { formatBytes, formatSpeed, progressLine, progressPercent } from './format.js';

describe('byte and speed texts', () => {
  it.each([
    [formatBytes, 0, '0 Б'],
    [formatBytes, 1023, '1023 Б'],
    [formatBytes, 1024, '1 КБ'],
    [formatBytes, 1536, '2 КБ'],
    [formatBytes, 1048575, '1024 КБ'],
    [formatBytes, 1048576, '1.0 МБ'],
    [formatBytes, 1073741823, '1024.0 МБ'],
    [formatBytes, 1073741824, '1.00 ГБ'],
    [formatBytes, 1610612736, '1.50 ГБ'],
    // halves go up: 1.125 ГБ, 2.5 КБ
    [formatBytes, 1207959552, '1.13 ГБ'],
    [formatBytes, 2560, '3 КБ'],
    [formatSpeed, 2097152, '2.0 МБ/с'],
    [formatSpeed, 512, '512 Б/с'],
  ])('%o of %d is %s', (format, value, text) => {
    expect(format(value)).toBe(text);
  });
});

describe('progress percentage', () => {
  it.each([
    [0, 0, 0],
    [1, 3, 33],
    [2, 3, 67],
    [7, 8, 88],
    [5, 4, 100],
    [1, 200, 1], // 0.5 goes up
    [undefined, 10, 0],
    [3, undefined, 0],
  ])('(%s, %s) gives %d', (done, total, percent) => {
    expect(progressPercent(done, total)).toBe(percent);
  });
});

describe('progress line', () => {
  it.each([
    [{ done: 0, total: 1, speed: 0 }, '0%'],
    [{ done: 3, total: 12, speed: 2097152 }, '25% · 2.0 МБ/с'],
    [{ done: 8388608, total: 16777216, speed: 0 }, '50%'],
    [{ done: 8388608, total: 16777217, speed: 1024 }, '50% · 1 КБ/с · 8.0 МБ / 16.0 МБ'],
  ])('%o reads %s', (progress, line) => {
    expect(progressLine(progress)).toBe(line);
  });
});
