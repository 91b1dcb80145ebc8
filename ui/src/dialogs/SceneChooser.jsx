import { SCENES } from '../lib/backgroundList.js';

// The vehicle over the hero; the mark follows the stored scene.
export default function SceneChooser({ scene, onScene }) {
  return (
    <div className="scene-picker">
      <span className="scene-label">Сцена</span>
      <div className="scene-seg" role="group" aria-label="Сцена">
        {SCENES.map(([value, label]) => (
          <button
            key={value}
            type="button"
            className={scene === value ? 'scene-opt active' : 'scene-opt'}
            aria-pressed={scene === value}
            onClick={() => onScene(value)}
          >
            {label}
          </button>
        ))}
      </div>
    </div>
  );
}
