import { effectFor, effectKey, particleStyle } from '../lib/heroEffects.js';
import SwayingBands from './SwayingBands.jsx';

// The animated overlay that the background's name asks for; its look and all its motion are in
// the style sheet (the city's lit windows included).
export default function BackgroundEffects({ bgId }) {
  const key = effectKey(bgId);
  const layers = effectFor(key);
  if (!layers) return null;
  return (
    <div className={`fx fx-${key}`} aria-hidden="true">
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
