// Where the toast stands. Its place is centred, 26 px above the window's bottom, where it would lie
// over the play bar: there it takes at most the width that leaves the bar's server block and its
// actions free, and its text wraps upward. Where that room is too narrow to read (a narrow window,
// the update button or the progress beside the play button), or its text would take more than two
// lines there, it stands above the play bar, as wide as the bar allows.

export const TOAST_BOTTOM = 26;
// Between the toast and what it keeps free.
export const TOAST_CLEARANCE = 12;
// Below this the text would wrap into a column of a few words a line.
export const TOAST_LEAST_WIDTH = 260;
// The most lines its text may take beside the bar's actions.
export const TOAST_LINES_BESIDE = 2;
// Its widest on the login screen, where no bar is beside it.
const WINDOW_MARGIN = 28;

// The width of a centred box that keeps `clearance` from `left` and `right`.
const centredRoom = (centre, left, right, clearance) => 2 * (Math.min(centre - left, right - centre) - clearance);

// `view`: the window's inner width and height. `bar`: the play bar's box and `free`, the stretch
// between its server block's right edge and its leftmost action's left edge; null without a bar.
// `text`: the toast's width with its whole text on one line (`line`) and what its padding and
// border take of that width (`frame`).
// Gives the toast's distance from the window's bottom and its greatest width, in CSS pixels.
export function toastPlace(view, bar, text = { line: 0, frame: 0 }) {
  const widest = view.width - 2 * WINDOW_MARGIN;
  if (!bar) return { bottom: TOAST_BOTTOM, maxWidth: widest };
  const centre = view.width / 2;
  const beside = Math.min(centredRoom(centre, bar.free.left, bar.free.right, TOAST_CLEARANCE), widest);
  const linesBeside = (text.line - text.frame) / (beside - text.frame);
  if (beside >= TOAST_LEAST_WIDTH && linesBeside <= TOAST_LINES_BESIDE) return { bottom: TOAST_BOTTOM, maxWidth: beside };
  return {
    bottom: view.height - bar.top + TOAST_CLEARANCE,
    maxWidth: Math.min(centredRoom(centre, bar.left, bar.right, TOAST_CLEARANCE), widest),
  };
}
