import { useId, useState } from 'react';
import { api } from '../lib/bridge.js';
import Modal from './Modal.jsx';
import ToggleSwitch from './ToggleSwitch.jsx';
import UpdateBlock from './UpdateBlock.jsx';
import VersionText from './VersionText.jsx';
import { MEMORY_RANGE, RESOLUTIONS, memoryCaption, resolutionChoice, resolutionPatch } from '../lib/settingsFields.js';

// A setting's text and its switch, which the text names.
function SwitchRow({ label, on, onClick }) {
  const labelId = useId();
  return (
    <div className="row">
      <span id={labelId}>{label}</span>
      <ToggleSwitch on={on} onClick={onClick} labelledBy={labelId} />
    </div>
  );
}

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
          <SwitchRow label="Полный экран" on={shown.fullscreen} onClick={() => change({ fullscreen: !shown.fullscreen })} />
        </section>
        <section />
        <section>
          <h3>Лаунчер</h3>
          <SwitchRow
            label="Сворачивать при запуске игры"
            on={shown.closeOnPlay}
            onClick={() => change({ closeOnPlay: !shown.closeOnPlay })}
          />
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
