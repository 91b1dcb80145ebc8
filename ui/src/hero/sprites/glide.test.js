import { describe, expect, it } from 'vitest';
import { HOVER, SLIDE, glideKeyframes } from './glide.js';
import { easeInOut } from '../../lib/easeInOut.js';

// Where the style sheet's ease-in-out there-and-back puts the sprite at `progress` through the cycle.
function easedPlace({ from, to }, progress) {
  const half = progress < 0.5 ? progress * 2 : 2 - progress * 2;
  return from + (to - from) * easeInOut(half);
}

// The place the keyframes hold at `progress`: every keyframe holds until the next.
function heldPlace(keyframes, progress) {
  const held = keyframes.filter((keyframe) => keyframe.offset <= progress).at(-1);
  return Number(held.transform.match(/translate[XY]\((-?[\d.]+)px\)$/)[1]);
}

describe('a glide in whole pixels', () => {
  it.each([
    ['the hover', HOVER, 'translateY', 30],
    ['the train\'s slide', SLIDE, 'translateX', 122],
  ])('holds %s at the whole pixel nearest its eased place all through the cycle', (_, glide, axis, count) => {
    const keyframes = glideKeyframes(glide);
    expect(keyframes).toHaveLength(count);
    expect(keyframes[0]).toEqual({ offset: 0, transform: `translate(-50%, -50%) ${axis}(${Math.round(glide.from)}px)`, easing: 'step-end' });
    expect(keyframes.at(-1)).toMatchObject({ offset: 1, transform: keyframes[0].transform });
    keyframes.slice(1).forEach((keyframe, n) => {
      expect(keyframe.offset).toBeGreaterThan(keyframes[n].offset);
      expect(keyframe.easing).toBe('step-end');
    });
    for (let n = 0; n < 1000; n++) {
      const progress = (n + 0.5) / 1000;
      expect(Math.abs(heldPlace(keyframes, progress) - easedPlace(glide, progress)), `at ${progress}`).toBeLessThanOrEqual(0.5 + 1e-6);
    }
  });
});
