import { easeInOut } from '../../lib/easeInOut.js';

// The vehicles' rise and fall and the train's slide, eased in and out, taken in whole pixels. A
// sprite drawn without smoothing shows a move of a fraction of a pixel as no move at all, yet the
// engine would make a frame for it sixty times a second: held from one whole pixel to the next,
// the motion makes a frame only when the picture moves.

// The hover: 14 px up over the first half of 5 s, and down again.
export const HOVER = { name: 'heli-hover', axis: 'Y', from: 0, to: -14, cycleMs: 5000 };
// The train's slide: 8 % of its own 380 px either side of its place, over 14 s there and back.
export const SLIDE = { name: 'train-slide', axis: 'X', from: -30.4, to: 30.4, cycleMs: 14000 };

// The progress through an eased half (0 to 1) at which the eased share reaches `share`.
function progressAt(share) {
  let lo = 0;
  let hi = 1;
  for (let n = 0; n < 40; n++) {
    const mid = (lo + hi) / 2;
    if (easeInOut(mid) < share) lo = mid;
    else hi = mid;
  }
  return (lo + hi) / 2;
}

// The keyframes of a glide's cycle: from `from` to `to` px along `axis` over the first half and
// back over the second, each whole-pixel place held (step-end) until the eased motion reaches
// the next half pixel.
export function glideKeyframes({ axis, from, to }) {
  const place = (px) => ({ transform: `translate(-50%, -50%) translate${axis}(${px}px)`, easing: 'step-end' });
  const direction = Math.sign(to - from);
  const first = Math.round(from);
  const last = Math.round(to);
  const there = [];
  for (let px = first + direction; px !== last + direction; px += direction) {
    there.push({ share: (px - direction / 2 - from) / (to - from), px });
  }
  const keyframes = [{ offset: 0, ...place(first) }];
  for (const { share, px } of there) keyframes.push({ offset: progressAt(share) / 2, ...place(px) });
  for (const { share, px } of there.reverse()) keyframes.push({ offset: 1 - progressAt(share) / 2, ...place(px - direction) });
  keyframes.push({ offset: 1, ...place(first) });
  return keyframes;
}
