import { effectFor, effectKey, particleStyle } from './heroEffects.js';

// The five lit windows of the city overlay, in percent of their area.
const CITY_WINDOWS = [
  [10, 20],
  [40, 45],
  [70, 15],
  [25, 70],
  [85, 60],
];

function Layer({ className }) {
  if (className !== 'fx-windows') return <div className={className} />;
  return (
    <div className={className}>
      {CITY_WINDOWS.map(([left, top]) => (
        <span key={`${left}-${top}`} style={{ left: `${left}%`, top: `${top}%` }} />
      ))}
    </div>
  );
}

// The animated overlay that the background's name asks for; all motion is in the style sheet.
export default function BackgroundEffects({ bgId }) {
  const key = effectKey(bgId);
  const layers = effectFor(key);
  if (!layers) return null;
  return (
    <div className={`fx fx-${key}`} aria-hidden="true">
      {layers.map((part, n) =>
        part.kind === 'layer' ? (
          <Layer key={n} className={part.className} />
        ) : (
          Array.from({ length: part.count }, (_, i) => (
            <span key={`${n}-${i}`} className={part.className} style={particleStyle(part.place, i)} />
          ))
        ),
      )}
    </div>
  );
}
