// The Workshop editor's column: name, author, category, the background choice and every colour.
import { ImagePlus } from 'lucide-react';
import PictureOrPlaceholder from '../dialogs/PictureOrPlaceholder.jsx';
import { assetUrl } from '../lib/bridge.js';
import { safeHexColor, shownColors } from '../lib/themeColors.js';
import { ACCENT_SOFT_FIELD, authorName, THEME_CATEGORIES, THEME_COLOR_FIELDS } from '../lib/workshopModel.js';

const COLOR_ROWS = [...THEME_COLOR_FIELDS, ACCENT_SOFT_FIELD];
// The text of the picker's add tile, which does the same.
const ADD_TEXT = 'Добавить фон';

// Named by its picture's alternative text or its label; the check mark says nothing more.
function BackgroundTile({ active, onClick, children }) {
  return (
    <button type="button" className={`ws-bg-tile${active ? ' active' : ''}`} aria-pressed={active} onClick={onClick}>
      {children}
      <b className="ws-bg-check" aria-hidden="true">
        ✓
      </b>
    </button>
  );
}

function BackgroundChoice({ theme, backgrounds, onChange, onAdd }) {
  return (
    <div className="ws-bg-block">
      <div className="ws-bg-title">Фон лаунчера</div>
      <div className="ws-bg-list">
        <BackgroundTile active={theme.bgId == null} onClick={() => onChange('bgId', null)}>
          <i style={{ background: shownColors(theme).bg }} />
          <span>Цвет</span>
        </BackgroundTile>
        {backgrounds.map((entry) => (
          <BackgroundTile key={entry.id} active={theme.bgId === entry.id} onClick={() => onChange('bgId', entry.id)}>
            {/* A picture that does not decode leaves the tile empty but for its name, as the picker's card. */}
            <PictureOrPlaceholder src={assetUrl(entry.file)} alt={entry.name} placeholder={<span>{entry.name}</span>} />
          </BackgroundTile>
        ))}
        <button type="button" className="ws-bg-add" aria-label={ADD_TEXT} title={ADD_TEXT} onClick={onAdd}>
          <ImagePlus size={16} />
        </button>
      </div>
    </div>
  );
}

// `onChange(key, value)` replaces one key of the theme being edited.
export default function ThemeEditor({ theme, category, nickname, backgrounds, onChange, onCategory, onAddBackground }) {
  return (
    <div className="ws-editor">
      <div className="ws-row">
        <label className="ws-field">
          <span>Название</span>
          <input type="text" value={theme.name} onChange={(e) => onChange('name', e.target.value)} />
        </label>
        <label className="ws-field">
          <span>Автор</span>
          <input type="text" value={authorName(nickname)} readOnly disabled />
        </label>
      </div>
      <label className="ws-field">
        <span>Категория</span>
        <select value={category} onChange={(e) => onCategory(e.target.value)}>
          {THEME_CATEGORIES.map((c) => (
            <option key={c} value={c}>
              {c}
            </option>
          ))}
        </select>
      </label>
      <BackgroundChoice theme={theme} backgrounds={backgrounds} onChange={onChange} onAdd={onAddBackground} />
      <div className="ws-colors">
        {COLOR_ROWS.map(({ key, label }) => (
          <label key={key} className="ws-color">
            <input type="color" value={safeHexColor(theme[key])} onChange={(e) => onChange(key, e.target.value)} />
            <span>{label}</span>
          </label>
        ))}
      </div>
    </div>
  );
}
