import { useEffect, useId, useRef, useState } from 'react';
import { api } from '../lib/bridge.js';
import { ALL_TAB, categoryTabs, currentAfterRemoval, entriesOfTab, joinedEntries } from '../lib/backgroundList.js';
import { errorText } from '../lib/workshopModel.js';
import Modal from './Modal.jsx';
import PictureOrPlaceholder from './PictureOrPlaceholder.jsx';
import SceneChooser from './SceneChooser.jsx';

function PlusMark() {
  return (
    <svg width="22" height="22" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.7" aria-hidden="true">
      <path d="M12 5v14M5 12h14" />
    </svg>
  );
}

// Each button is named by its text and the picture's name, as both stand on the card.
function Card({ entry, preview, current, onChoose, onRemove }) {
  const nameId = useId();
  const removeId = useId();
  const chooseId = useId();
  return (
    <div className={current ? 'bg-card active' : 'bg-card'}>
      <PictureOrPlaceholder src={preview} alt={entry.name} placeholder={<div className="bg-thumb-loading" />} />
      <div className="bg-card-foot">
        <span className="bg-card-name" id={nameId}>
          {entry.name}
        </span>
        <div className="bg-card-actions">
          {!entry.builtin && (
            <button type="button" className="mini-btn" id={removeId} aria-labelledby={`${removeId} ${nameId}`} onClick={onRemove}>
              Удалить
            </button>
          )}
          <button type="button" className="mini-btn primary" id={chooseId} aria-labelledby={`${chooseId} ${nameId}`} onClick={onChoose}>
            {current ? 'Выбран' : 'Выбрать'}
          </button>
        </div>
      </div>
    </div>
  );
}

// A rejected command leaves the dialog as it was.
const ignore = () => {};

// `onListChange` hears of each list that an added or removed picture brings, so that the hero
// can show a new picture at once.
export default function BackgroundPicker({ currentId, scene, onApply, onScene, onListChange, onClose }) {
  const [list, setList] = useState([]);
  const [tab, setTab] = useState(ALL_TAB);
  const [previews, setPreviews] = useState({});
  const [addError, setAddError] = useState(null);
  const listNow = useRef(list);
  const live = useRef(true);

  const showList = (next) => {
    listNow.current = next;
    setList(next);
  };

  // All at once; each picture appears as its answer comes.
  const readPreviews = (entries) => {
    for (const entry of entries) {
      api.backgrounds.readPreview(entry.file).then((url) => {
        if (live.current && url != null) setPreviews((known) => ({ ...known, [entry.id]: url }));
      }, ignore);
    }
  };

  useEffect(() => {
    live.current = true;
    api.backgrounds.list().then((entries) => {
      if (!live.current) return;
      showList(entries);
      readPreviews(entries);
    }, ignore);
    return () => {
      live.current = false;
    };
  }, []);

  const remove = (entry) => {
    api.backgrounds.remove(entry.id).then((next) => {
      if (!live.current) return;
      showList(next);
      onListChange?.(next);
      const current = currentAfterRemoval(next, entry.id, currentId);
      if (current !== undefined) onApply(current);
    }, ignore);
  };

  // A picture the native side refuses (too large to show) says why; the list stays as it was.
  const add = async () => {
    let added;
    let next;
    setAddError(null);
    try {
      added = await api.backgrounds.add();
      next = await api.backgrounds.list();
    } catch (error) {
      if (live.current) setAddError(errorText(error));
      return;
    }
    if (!live.current) return;
    const joined = joinedEntries(listNow.current, next);
    showList(next);
    onListChange?.(next);
    readPreviews(joined);
    if (added) onApply(added.id);
  };

  return (
    <Modal title="Фон лаунчера" wide onClose={onClose}>
      <SceneChooser scene={scene} onScene={onScene} />
      <div className="cat-tabs">
        {categoryTabs(list).map((category) => (
          <button
            key={category}
            type="button"
            className={category === tab ? 'cat-tab active' : 'cat-tab'}
            onClick={() => setTab(category)}
          >
            {category}
          </button>
        ))}
      </div>
      <div className="bg-grid">
        {entriesOfTab(list, tab).map((entry) => (
          <Card
            key={entry.id}
            entry={entry}
            preview={previews[entry.id]}
            current={entry.id === currentId}
            onChoose={() => onApply(entry.id)}
            onRemove={() => remove(entry)}
          />
        ))}
        <button type="button" className="bg-add" onClick={add}>
          <PlusMark />
          <span>Добавить фон</span>
        </button>
        {addError && (
          <div className="form-error bg-add-error" role="alert" ref={(el) => el?.scrollIntoView?.({ block: 'nearest' })}>
            {addError}
          </div>
        )}
      </div>
    </Modal>
  );
}
