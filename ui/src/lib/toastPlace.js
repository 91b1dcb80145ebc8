// Where the toast stands. Its place is centred, 26 px above the window's bottom, where it would lie
// over the play bar: there it takes at most the width that leaves the bar's server block and its
// actions free, and its text wraps upward. Where that room is too narrow to read (a narrow window,
// the update button or the progress beside the play button), it stands above the play bar.

export const TOAST_BOTTOM = 26;
// Between the toast and what it keeps free.
export const TOAST_CLEARANCE = 12;
// Below this the text would wrap into a column of a few words a line.
export const TOAST_LEAST_WIDTH = 260;
// Its widest on the login screen, where no bar is beside it.
const WINDOW_MARGIN = 28;

// The width of a centred box that keeps `clearance` from `left` and `right`.
const centredRoom = (centre, left, right, clearance) => 2 * (Math.min(centre - left, right - centre) - clearance);

// `view`: the window's inner width and height. `bar`: the play bar's box and `free`, the stretch
// between its server block's right edge and its leftmost action's left edge; null without a bar.
// Gives the toast's distance from the window's bottom and its greatest width, in CSS pixels.
export function toastPlace(view, bar) {
  const widest = view.width - 2 * WINDOW_MARGIN;
  if (!bar) return { bottom: TOAST_BOTTOM, maxWidth: widest };
  const centre = view.width / 2;
  const beside = centredRoom(centre, bar.free.left, bar.free.right, TOAST_CLEARANCE);
  if (beside >= TOAST_LEAST_WIDTH) return { bottom: TOAST_BOTTOM, maxWidth: Math.min(beside, widest) };
  return {
    bottom: view.height - bar.top + TOAST_CLEARANCE,
    maxWidth: Math.min(centredRoom(centre, bar.left, bar.right, TOAST_CLEARANCE), widest),
  };
}
