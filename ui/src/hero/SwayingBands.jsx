import { useLayoutEffect, useRef, useState } from 'react';
import { bandRows, swaySteps } from '../lib/bandRows.js';
import { particleStyle } from '../lib/heroEffects.js';

// A band's height is a share of the hero's, so the rows' slides follow the window's size.
function useHeight(ref) {
  const [height, setHeight] = useState(0);
  useLayoutEffect(() => {
    const element = ref.current;
    const measure = () => setHeight(Math.round(element.getBoundingClientRect().height));
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref]);
  return height;
}

// The aurora's leaning bands, each drawn as rows that only slide sideways (see bandRows). A row
// shows its slice of the whole blurred band, which the engine draws once per size, and carries the
// band's timing and its fading, which the rows, not overlapping, can each take on their own.
export default function SwayingBands({ part }) {
  const first = useRef(null);
  const height = useHeight(first);
  const rows = bandRows(height);
  return Array.from({ length: part.count }, (_, i) => {
    const { left, animationDelay, animationDuration } = particleStyle(part.place, i);
    const animationTimingFunction = `steps(${swaySteps(part.place(i).duration)})`;
    return (
      <span key={i} ref={i === 0 ? first : undefined} className={part.className} style={{ left }}>
        {rows.map((row, r) => (
          <span
            key={r}
            className={`${part.className}-row`}
            style={{
              top: row.top,
              height: row.height,
              '--sway-from': `${row.from}px`,
              '--sway-span': `${row.span}px`,
              '--sway-rest': `${row.rest}px`,
              animationDelay,
              animationDuration,
              animationTimingFunction,
            }}
          >
            <span className={`${part.className}-glow`} style={{ top: -row.top, height }} />
          </span>
        ))}
      </span>
    );
  });
}
