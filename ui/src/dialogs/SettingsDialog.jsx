import { useState } from 'react';
import { api } from '../lib/bridge.js';
import Modal from './Modal.jsx';
import ToggleSwitch from './ToggleSwitch.jsx';
import UpdateBlock from './UpdateBlock.jsx';
import VersionText from './VersionText.jsx';
import { MEMORY_RANGE, RESOLUTIONS, memoryCaption, resolutionChoice, resolutionPatch } from '../lib/settingsFields.js';

// Every change goes out at once as a partial settings object; the dialog shows it before the
// native side answers.
export default function SettingsDialog({ settings, onChange, onClose }) {
  const [shown, setShown] = useState(settings);
  const change = (patch) => {
    setShown((current) => ({ ...current, ...patch }));
    onChange(patch);
  };
  const resolution = resolutionChoice(shown);

  return (
    <Modal title="Настройки" wide onClose={onClose}>
      <div className="settings-grid">
        <section>
          <h3>Аккаунт</h3>
          <label className="field">
            <span>Никнейм</span>
            <input type="text" value={shown.nickname || '—'} readOnly disabled />
          </label>
        </section>
        <section>
          <h3>Игра</h3>
          <label className="field">
            <span>
              Память JVM: <b>{memoryCaption(shown.memoryMb)}</b>
            </span>
            <input
              type="range"
              {...MEMORY_RANGE}
              value={shown.memoryMb}
              onChange={(event) => change({ memoryMb: Number(event.target.value) })}
            />
          </label>
          <label className="field">
            <span>Разрешение</span>
            <select value={resolution} onChange={(event) => change(resolutionPatch(event.target.value))}>
              {resolution === '' && <option value="" disabled hidden />}
              {RESOLUTIONS.map(({ value, label }) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
          </label>
          <div className="row">
            <span>Полный экран</span>
            <ToggleSwitch on={shown.fullscreen} onClick={() => change({ fullscreen: !shown.fullscreen })} />
          </div>
        </section>
        <section />
        <section>
          <h3>Лаунчер</h3>
          <div className="row">
            <span>Сворачивать при запуске игры</span>
            <ToggleSwitch on={shown.closeOnPlay} onClick={() => change({ closeOnPlay: !shown.closeOnPlay })} />
          </div>
          <button type="button" className="ghost-btn" onClick={() => api.app.openGameDir().catch(() => {})}>
            Открыть папку игры
          </button>
          <UpdateBlock />
          <p className="hint">
            Версия лаунчера <VersionText />
          </p>
        </section>
      </div>
    </Modal>
  );
}
