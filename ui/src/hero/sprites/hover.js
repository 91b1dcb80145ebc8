import { easeInOut } from '../../lib/easeInOut.js';

// The hover's tilt, drawn into the sprite's own picture: a rotated layer would cost the
// compositor a slow path on every frame, while the hover's rise and fall stays a composited
// translation (its glide). The tilt goes from -1° to 1° over the first half of the hover's cycle
// and back over the second, each half eased in and out as the rise is.

const HOVER_TILT_DEG = 1;
// Steps of 1/10° (0.1°): the far edge of the widest sprite (160 px from its centre) moves 0.28 px a
// step, too little to be seen as a step.
const TILT_STEPS_PER_DEG = 10;

// The tilt in degrees at `progress` (0 to 1) through the hover's cycle, in whole steps.
function tiltAt(progress) {
  const rising = progress < 0.5;
  const eased = easeInOut(rising ? progress * 2 : progress * 2 - 1);
  const angle = HOVER_TILT_DEG * (rising ? 2 * eased - 1 : 1 - 2 * eased);
  return Math.round(angle * TILT_STEPS_PER_DEG) / TILT_STEPS_PER_DEG || 0;
}

// The tilt that goes with the hover's glide as it stands now (held while it is paused); 0 without
// one.
export function tiltOf(glide) {
  const progress = glide?.effect?.getComputedTiming().progress;
  return progress == null ? 0 : tiltAt(progress);
}
