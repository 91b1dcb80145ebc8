import { useId, useRef, useState } from 'react';
import { api } from '../lib/bridge.js';
import Modal from './Modal.jsx';
import SkinView3D from './SkinView3D.jsx';
import { SKIN_SIZE_ERROR, isSkinFileSize, isSkinSize, pictureSize, readDataUrl } from '../lib/skinFile.js';

const MODELS = [
  ['classic', 'Classic'],
  ['slim', 'Slim'],
];

function UploadMark() {
  return (
    <svg width="20" height="20" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.7" aria-hidden="true">
      <path d="M12 16V4.5M7.5 9 12 4.5 16.5 9" />
      <path d="M4.5 15v3.5a1.5 1.5 0 0 0 1.5 1.5h12a1.5 1.5 0 0 0 1.5-1.5V15" />
    </svg>
  );
}

// A failed skin command shows nothing and hands nothing on.
const ignore = () => {};

export default function ProfileDialog({ skin, nickname, onChange, onClose }) {
  const [model, setModel] = useState(skin?.model ?? 'classic');
  const [dragging, setDragging] = useState(false);
  const [error, setError] = useState(null);
  const fileField = useRef(null);
  // The upload takes the model chosen when its picture has been read, not when it was dropped.
  const modelNow = useRef(model);
  modelNow.current = model;

  const fieldCaption = useId();
  const zoneText = useId();

  // Each action replaces the refusal of the last file, so what is shown belongs to the last one.
  const chooseModel = (next) => {
    setError(null);
    setModel(next);
    api.skin.setModel(next).then(onChange, ignore);
  };

  const takeFile = async (file) => {
    setError(null);
    if (!isSkinFileSize(file.size)) {
      setError(SKIN_SIZE_ERROR);
      return;
    }
    const dataUrl = await readDataUrl(file).catch(() => '');
    const { width, height } = await pictureSize(dataUrl);
    if (!isSkinSize(width, height)) {
      setError(SKIN_SIZE_ERROR);
      return;
    }
    api.skin.set(dataUrl, modelNow.current).then(onChange, ignore);
  };

  const reset = () => {
    setError(null);
    api.skin.reset().then((reply) => {
      onChange(reply);
      if (reply) setModel(reply.model);
    }, ignore);
  };

  const drop = (event) => {
    event.preventDefault();
    setDragging(false);
    const file = event.dataTransfer?.files?.[0];
    if (file) takeFile(file);
  };

  const openChooser = () => fileField.current?.click();

  // The zone is a button to the keyboard too: Enter and Space open the chooser.
  const zoneKey = (event) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    openChooser();
  };

  const chosen = (event) => {
    const file = event.target.files?.[0];
    event.target.value = ''; // the same file may be chosen again
    if (file) takeFile(file);
  };

  return (
    <Modal title="Профиль" onClose={onClose}>
      <div className="skin-layout">
        <div className="skin-preview">
          {skin ? <SkinView3D base64={skin.pngBase64} model={model} size={210} /> : <div className="skin-empty">скин не задан</div>}
          <div className="skin-name">
            <b>{nickname}</b>
            <span>Kelvaron Community</span>
          </div>
        </div>
        <div className="skin-side">
          <div className="field-label">Тип модели</div>
          <div className="segmented">
            {MODELS.map(([value, label]) => (
              <button key={value} type="button" className={model === value ? 'on' : undefined} onClick={() => chooseModel(value)}>
                {label}
              </button>
            ))}
          </div>
          <div className="field-label" id={fieldCaption}>
            Файл скина
          </div>
          <div
            className={`dropzone${dragging ? ' drag' : ''}`}
            role="button"
            tabIndex={0}
            aria-labelledby={`${fieldCaption} ${zoneText}`}
            onKeyDown={zoneKey}
            onDragOver={(event) => {
              event.preventDefault();
              setDragging(true);
            }}
            onDragLeave={() => setDragging(false)}
            onDrop={drop}
            onClick={openChooser}
          >
            <UploadMark />
            <span id={zoneText}>Перетащите PNG или нажмите</span>
            <input
              ref={fileField}
              type="file"
              accept="image/png"
              hidden
              onClick={(event) => event.stopPropagation()}
              onChange={chosen}
            />
          </div>
          {error && <div className="form-error">{error}</div>}
          <button type="button" className="ghost-btn" onClick={reset}>
            Сбросить к стандартному
          </button>
        </div>
      </div>
    </Modal>
  );
}
