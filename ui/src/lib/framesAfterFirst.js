import { useEffect, useState } from 'react';

// False until `frames` more frames have been drawn after the component's first, then true: what
// can wait that long joins the view after its first frame instead of holding that frame up.
export function useFramesAfterFirst(frames) {
  const [passed, setPassed] = useState(false);
  useEffect(() => {
    let left = frames + 1; // the first callback comes before the first frame is drawn
    let id = requestAnimationFrame(function tick() {
      left -= 1;
      if (left === 0) setPassed(true);
      else id = requestAnimationFrame(tick);
    });
    return () => cancelAnimationFrame(id);
  }, [frames]);
  return passed;
}
