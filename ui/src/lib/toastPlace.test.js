import { describe, expect, it } from 'vitest';
import { TOAST_BOTTOM, TOAST_CLEARANCE, TOAST_LEAST_WIDTH, TOAST_LINES_BESIDE, toastPlace } from './toastPlace.js';

// A play bar from x 72 to 966 (or `right`) whose top is 96 above the window's bottom, its server block ending at
// `infoRight` and its leftmost action starting at `actionsLeft`.
const bar = (height, infoRight, actionsLeft, right = 966) => ({
  top: height - 96,
  left: 72,
  right,
  free: { left: infoRight, right: actionsLeft },
});

// The toast's padding and border across; the room beside the actions of the 1440 px window's bar.
const FRAME = 34;
const BESIDE = 2 * (1005 - 720 - TOAST_CLEARANCE);

describe('toast place', () => {
  it.each([
    // window, server block's right, actions' left: distance from the bottom, greatest width
    ['the login screen: no bar', [980, 620], null, { bottom: TOAST_BOTTOM, maxWidth: 924 }],
    ['room beside the actions: centred over the bar, as wide as that room', [1440, 900, 250, 1005], 'bar', { bottom: TOAST_BOTTOM, maxWidth: 2 * (1005 - 720 - TOAST_CLEARANCE) }],
    ['the server block nearer the centre than the actions', [1440, 900, 400, 1300], 'bar', { bottom: TOAST_BOTTOM, maxWidth: 2 * (720 - 400 - TOAST_CLEARANCE) }],
    ['a wide window: no wider than the window allows', [1920, 1080, 0, 1920, 1920], 'bar', { bottom: TOAST_BOTTOM, maxWidth: 1920 - 56 }],
    ['room just wide enough to read', [1000, 620, 0, 500 + TOAST_LEAST_WIDTH / 2 + TOAST_CLEARANCE], 'bar', { bottom: TOAST_BOTTOM, maxWidth: TOAST_LEAST_WIDTH }],
    ['a little less: above the bar', [1000, 620, 0, 500 + TOAST_LEAST_WIDTH / 2 + TOAST_CLEARANCE - 1], 'bar', { bottom: 96 + TOAST_CLEARANCE, maxWidth: 2 * (500 - 72 - TOAST_CLEARANCE) }],
    ['the smallest window: the actions reach past the centre', [980, 620, 250, 545], 'bar', { bottom: 96 + TOAST_CLEARANCE, maxWidth: 2 * (490 - 72 - TOAST_CLEARANCE) }],
    ['the update button over the centre', [1160, 720, 250, 520, 1146], 'bar', { bottom: 96 + TOAST_CLEARANCE, maxWidth: 2 * (580 - 72 - TOAST_CLEARANCE) }],
    // A text as long as the room beside takes in its lines, then one pixel longer.
    ['a text that fills its lines beside', [1440, 900, 250, 1005, 1424], 'bar', { bottom: TOAST_BOTTOM, maxWidth: BESIDE }, FRAME + TOAST_LINES_BESIDE * (BESIDE - FRAME)],
    ['a longer text: above the bar, as wide as the bar allows', [1440, 900, 250, 1005, 1424], 'bar', { bottom: 96 + TOAST_CLEARANCE, maxWidth: 2 * (720 - 72 - TOAST_CLEARANCE) }, FRAME + TOAST_LINES_BESIDE * (BESIDE - FRAME) + 1],
  ])('%s', (_, [width, height, infoRight, actionsLeft, right], hasBar, place, line = 0) => {
    const text = { line, frame: FRAME };
    expect(toastPlace({ width, height }, hasBar && bar(height, infoRight, actionsLeft, right), text)).toEqual(place);
  });
});
