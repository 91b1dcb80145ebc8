import { useLayoutEffect, useRef } from 'react';
import { beatEasing, effectFor, effectKey, particleStyle } from '../lib/heroEffects.js';
import SwayingBands from './SwayingBands.jsx';

// Puts every animation of the overlay on the beat: the style sheet gives each its keyframes and
// ease, the page the steps of its whole round (one a beat), before the first frame shows them.
// The hero gives each effect key an overlay of its own, so that all its animations start together.
function useStepsOnBeat(ref) {
  useLayoutEffect(() => {
    for (const animation of ref.current?.getAnimations({ subtree: true }) ?? []) {
      animation.effect.updateTiming({ easing: beatEasing(animation.effect.getTiming().duration) });
    }
  }, [ref]);
}

// The animated overlay that the background's name asks for; its look and all its motion are in
// the style sheet (the city's lit windows included).
export default function BackgroundEffects({ bgId }) {
  const overlay = useRef(null);
  useStepsOnBeat(overlay);
  const key = effectKey(bgId);
  const layers = effectFor(key);
  if (!layers) return null;
  return (
    <div ref={overlay} className={`fx fx-${key}`} aria-hidden="true">
      {layers.map((part, n) =>
        part.kind === 'layer' ? (
          <div key={n} className={part.className} />
        ) : part.kind === 'bands' ? (
          <SwayingBands key={n} part={part} />
        ) : (
          Array.from({ length: part.count }, (_, i) => (
            <span key={`${n}-${i}`} className={part.className} style={particleStyle(part.place, i)} />
          ))
        ),
      )}
    </div>
  );
}
