import { describe, expect, it } from 'vitest';
import { fakeCssSupports } from './cssSupports.js';

// The page tests lean on these answers; the real engine gives the same (tests/e2e/page_state).
describe('the stand-in for CSS.supports', () => {
  it.each([
    ['#0a0c0f', true],
    ['rgba(47, 111, 237, 0.14)', true],
    ['Orange', true],
    ['var(--accent)', true],
    ['var( --accent , #fff)', true],
    ['rgb(var(--r) 0 0)', true],
    ['env(safe-area-inset-top)', true],
    ['v\\61r(--accent)', true],
    ['\\76 ar(--accent)', true],
    ['var(accent)', false],
    ['xvar(--accent)', false],
    ['url(http://asset.localhost/bg.png)', false],
    ['\\75 rl(http://127.0.0.1/)', false],
    ['image-set("http://asset.localhost/panel.png" 1x)', false],
    ['linear-gradient(red, blue)', false],
    ['not a colour', false],
  ])('%j as a colour: %s', (value, expected) => {
    expect(fakeCssSupports('color', value)).toBe(expected);
  });
});
