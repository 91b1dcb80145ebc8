import { useLayoutEffect, useRef, useState } from 'react';
import { toastPlace } from '../lib/toastPlace.js';

// The play bar's box, and the stretch between its server block and its leftmost action.
function playBarBoxes(bar) {
  const { top, left, right } = bar.getBoundingClientRect();
  const info = bar.querySelector('.playbar-info');
  const firstAction = bar.querySelector('.playbar-actions')?.firstElementChild;
  return {
    top,
    left,
    right,
    free: {
      left: info ? info.getBoundingClientRect().right : left,
      right: firstAction ? firstAction.getBoundingClientRect().left : right,
    },
  };
}

const FRAME_SIDES = ['paddingLeft', 'paddingRight', 'borderLeftWidth', 'borderRightWidth'];

// The toast's width with its whole text on one line, and what its padding and border take of it.
function oneLine(toast) {
  const { maxWidth } = toast.style;
  toast.style.maxWidth = 'none';
  const line = toast.getBoundingClientRect().width;
  toast.style.maxWidth = maxWidth;
  const style = getComputedStyle(toast);
  return { line, frame: FRAME_SIDES.reduce((sum, side) => sum + (parseFloat(style[side]) || 0), 0) };
}

// Whether the style sheet's few lines leave some of the text out.
const isCut = (text) => text.scrollHeight > text.clientHeight + 1;

const samePlace = (a, b) => a && a.bottom === b.bottom && a.maxWidth === b.maxWidth;

// The short message of the root. `playBar` (a ref, empty on the login screen) is the bar whose
// buttons it must never cover; it is measured again after every render of the root (the bar's
// buttons come and go with the launch and the update), on every resize of the window and when the
// bar's parts change their widths. A text too long for its few lines is cut short and keeps its
// whole as the title, which the pointer shows. A `held` toast is in the page but not shown: a dialog
// is open, and nothing may lie over it.
export default function Toast({ text, held = false, playBar }) {
  const [place, setPlace] = useState(null);
  const [cut, setCut] = useState(false);
  const box = useRef(null);
  const words = useRef(null);
  useLayoutEffect(() => {
    const bar = playBar?.current ?? null;
    const measure = () => {
      const view = { width: window.innerWidth, height: window.innerHeight };
      const next = toastPlace(view, bar && playBarBoxes(bar), oneLine(box.current));
      setPlace((shown) => (samePlace(shown, next) ? shown : next));
      setCut(isCut(words.current));
    };
    measure();
    window.addEventListener('resize', measure);
    const resized = new ResizeObserver(measure);
    if (bar) for (const part of bar.querySelectorAll('.playbar-info, .playbar-actions > *')) resized.observe(part);
    return () => {
      window.removeEventListener('resize', measure);
      resized.disconnect();
    };
  });
  return (
    <div
      ref={box}
      className={cut ? 'toast cut' : 'toast'}
      role="status"
      hidden={held}
      style={place ?? undefined}
      title={cut ? text : undefined}
    >
      <span ref={words} className="toast-text">
        {text}
      </span>
    </div>
  );
}
