import { useLayoutEffect, useState } from 'react';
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

const samePlace = (a, b) => a && a.bottom === b.bottom && a.maxWidth === b.maxWidth;

// The short message of the root. `playBar` (a ref, empty on the login screen) is the bar whose
// buttons it must never cover; it is measured again after every render of the root (the bar's
// buttons come and go with the launch and the update), on every resize of the window and when the
// bar's parts change their widths.
export default function Toast({ text, playBar }) {
  const [place, setPlace] = useState(null);
  useLayoutEffect(() => {
    const bar = playBar?.current ?? null;
    const measure = () => {
      const next = toastPlace({ width: window.innerWidth, height: window.innerHeight }, bar && playBarBoxes(bar));
      setPlace((shown) => (samePlace(shown, next) ? shown : next));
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
    <div className="toast" role="status" style={place ?? undefined}>
      {text}
    </div>
  );
}
