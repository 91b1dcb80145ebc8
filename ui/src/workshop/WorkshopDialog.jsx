// The Workshop of colour themes: the local catalogue with likes and installs, the player's own
// works, and the editor that applies, publishes, exports and resets the player's theme.
// `onApply` and `onReset` change only the root's copy of the settings; the commands store.
import { useEffect, useState } from 'react';
import { Download, Heart, Plus, Search, WandSparkles } from 'lucide-react';
import Modal from '../dialogs/Modal.jsx';
import ThemeEditor from './ThemeEditor.jsx';
import ThemePreview from './ThemePreview.jsx';
import WorkshopGallery from './WorkshopGallery.jsx';
import { api } from '../lib/bridge.js';
import { useOneAtATime } from '../lib/useOneAtATime.js';
import {
  ALL_CATEGORIES,
  editorStart,
  errorText,
  galleryFor,
  publishedItem,
  themeWithCategory,
  WORKSHOP_CATEGORIES,
} from '../lib/workshopModel.js';

// A command as a promise, also when the bridge throws at once (no shell API).
const attempt = (command) => {
  try {
    return Promise.resolve(command());
  } catch (error) {
    return Promise.reject(error);
  }
};
const ignore = () => {};

const NOTE =
  'Опубликованная работа появится у всех игроков каталога Workshop. Экспорт .kvstyle — файл для передачи вручную.';

function Tabs({ tab, onTab, search, onSearch }) {
  const tabButton = (id, icon, label) => (
    <button type="button" className={`ws-tab${tab === id ? ' active' : ''}`} onClick={() => onTab(id)}>
      {icon} {label}
    </button>
  );
  return (
    <div className="ws-tabs">
      {tabButton('browse', <Download size={13} />, 'Обзор')}
      {tabButton('mine', <Heart size={13} />, 'Мои работы')}
      {tabButton('editor', <WandSparkles size={13} />, 'Создать')}
      {tab !== 'editor' && (
        <label className="ws-search">
          <Search size={13} />
          <input
            type="text"
            aria-label="Поиск"
            placeholder="Поиск…"
            value={search}
            onChange={(e) => onSearch(e.target.value)}
          />
        </label>
      )}
    </div>
  );
}

function CategoryRow({ filter, onFilter, count }) {
  return (
    <div className="ws-cats">
      {WORKSHOP_CATEGORIES.map((c) => (
        <button type="button" key={c} className={`ws-cat${filter === c ? ' active' : ''}`} onClick={() => onFilter(c)}>
          {c}
        </button>
      ))}
      <span className="ws-count">{count} работ</span>
    </div>
  );
}

// A success is announced when the reader is free, a refusal at once, in the error colour.
const Status = ({ status }) =>
  status &&
  (status.refused ? (
    <div key="refused" className="ws-status err" role="alert">
      {status.text}
    </div>
  ) : (
    <div key="done" className="ws-status" role="status">
      {status.text}
    </div>
  ));
const done = (text) => ({ text, refused: false });
const refused = (error) => ({ text: errorText(error), refused: true });

export default function WorkshopDialog({ current, nickname, onApply, onReset, onListChange, onClose }) {
  const [tab, setTab] = useState('browse');
  const [items, setItems] = useState([]);
  const [backgrounds, setBackgrounds] = useState([]);
  const [search, setSearch] = useState('');
  const [filter, setFilter] = useState(ALL_CATEGORIES);
  const [editor, setEditor] = useState(() => editorStart(current, nickname));
  const [status, setStatus] = useState(null);

  const refreshItems = () => attempt(api.workshop.list).then(setItems);

  useEffect(() => {
    refreshItems().catch(ignore);
    attempt(api.backgrounds.list).then(setBackgrounds, ignore);
  }, []);

  const like = (item) => attempt(() => api.workshop.like(item.id)).then(setItems, ignore);

  const install = (item) =>
    attempt(() => api.workshop.install(item.id))
      .then((reply) => {
        onApply(reply.theme);
        setStatus(done(`«${item.title}» установлена`));
        return refreshItems();
      })
      .catch(ignore);

  const uninstall = (item) =>
    attempt(() => api.workshop.uninstall(item.id))
      .then(() => {
        onReset();
        return refreshItems();
      })
      .catch(ignore);

  const editTheme = (key, value) => setEditor((e) => ({ ...e, theme: { ...e.theme, [key]: value } }));
  const setCategory = (category) => setEditor((e) => ({ ...e, category }));

  const addBackground = () =>
    attempt(api.backgrounds.add)
      .then((entry) => {
        if (!entry) return undefined;
        return attempt(api.backgrounds.list).then((list) => {
          setBackgrounds(list);
          onListChange?.(list);
          editTheme('bgId', entry.id);
        });
      })
      .catch((error) => setStatus(refused(error)));

  const apply = () => {
    const theme = themeWithCategory(editor.theme, editor.category);
    attempt(() => api.theme.set(theme))
      .then(() => {
        onApply(theme);
        setStatus(done('Тема применена локально'));
      })
      .catch(ignore);
  };

  // A quick second press would publish the same work twice.
  const publish = useOneAtATime(() =>
    attempt(() => api.workshop.publish(publishedItem(editor.theme, editor.category, nickname)))
      .then((stored) =>
        refreshItems().then(() => {
          setStatus(done(`«${stored.title}» опубликована`));
          setTab('mine');
        }),
      )
      .catch(ignore),
  );

  // Writes the stored theme, not the editor's unsaved values; only a failure is shown, and a new
  // attempt takes the text of the last one away.
  const exportTheme = () => {
    setStatus(null);
    return attempt(api.theme.export).catch((error) => setStatus(refused(error)));
  };

  const reset = () =>
    attempt(api.theme.reset)
      .then(() => {
        onReset();
        setStatus(done('Сброшено'));
      })
      .catch(ignore);

  const gallery = galleryFor(tab, items, { search, filter, nickname });

  return (
    <Modal title="Workshop — стилистики лаунчера" onClose={onClose} xwide>
      <Tabs tab={tab} onTab={setTab} search={search} onSearch={setSearch} />
      {tab === 'editor' ? (
        <div className="ws-layout">
          <ThemeEditor
            theme={editor.theme}
            category={editor.category}
            nickname={nickname}
            backgrounds={backgrounds}
            onChange={editTheme}
            onCategory={setCategory}
            onAddBackground={addBackground}
          />
          <div className="ws-side">
            <ThemePreview theme={editor.theme} backgrounds={backgrounds} />
            <div className="ws-actions">
              <button type="button" className="mini-btn primary" onClick={apply}>
                Применить
              </button>
              <button type="button" className="mini-btn" onClick={publish}>
                <Plus size={13} style={{ verticalAlign: '-2px' }} /> Опубликовать
              </button>
              <button type="button" className="mini-btn" onClick={exportTheme}>
                Экспорт .kvstyle
              </button>
              <button type="button" className="mini-btn" onClick={reset}>
                Сброс
              </button>
            </div>
            <Status status={status} />
            <p className="ws-note">{NOTE}</p>
          </div>
        </div>
      ) : (
        <>
          {tab === 'browse' && <CategoryRow filter={filter} onFilter={setFilter} count={gallery.length} />}
          <WorkshopGallery tab={tab} items={gallery} onLike={like} onInstall={install} onUninstall={uninstall} />
          <Status status={status} />
        </>
      )}
    </Modal>
  );
}
