// Small pictures of the launcher drawn in a theme's own colours: one on every Workshop card,
// one as the editor's live preview, each drawn only in the theme's texts that are colours.
import { shownColors } from '../lib/themeColors.js';

const box = (t) => ({ background: t.chip, borderColor: t.line2 });
const titleStrip = (t) => ({ background: t.panel, borderBottom: `1px solid ${t.line}` });
const sideColumn = (t) => ({ background: t.panel, borderRight: `1px solid ${t.line}` });
const activeSquare = (t) => ({ background: t.accentSoft, borderColor: t.accent });
const playStrip = (t) => ({ background: t.panel2, borderTop: `1px solid ${t.line}` });
const playButton = (t) => ({ background: t.accent, boxShadow: `0 6px 18px ${t.accentSoft}` });

function SideSquares({ theme }) {
  return (
    <>
      <i className="on" style={activeSquare(theme)} />
      <i style={box(theme)} />
      <i style={box(theme)} />
    </>
  );
}

// A work's card: its title and author on the stage, its counters in the play strip.
export function CardMiniature({ item }) {
  const t = shownColors(item.theme);
  return (
    <div className="ws-mini in-card">
      <div className="ws-mini-title" style={titleStrip(t)}>
        <i style={{ background: t.accent }} />
        <b style={{ color: t.cyan }}>Kelvaron</b>
        <span style={box(t)}>— □ ×</span>
      </div>
      <div className="ws-mini-body">
        <div className="ws-mini-side" style={sideColumn(t)}>
          <SideSquares theme={t} />
        </div>
        <div className="ws-mini-hero">
          <b>{item.title}</b>
          <span style={{ color: t.cyan }}>{item.author}</span>
        </div>
      </div>
      <div className="ws-mini-play" style={playStrip(t)}>
        <div className="ws-mini-srv">
          <b>Стиль лаунчера</b>
          <span style={{ color: t.line3 }}>
            {item.downloads} загрузок • <i className="ok" /> {item.likes}
          </span>
        </div>
        <div className="ws-mini-btn" style={playButton(t)}>
          ИГРАТЬ
        </div>
      </div>
    </div>
  );
}

// The editor's preview: the window's frame, sidebar and play bar in the theme being edited.
export function LauncherMiniature({ theme }) {
  const t = shownColors(theme);
  return (
    <div className="ws-mini">
      <div className="ws-mini-title" style={titleStrip(t)}>
        <div className="ws-mini-winbtns" style={{ borderColor: t.line2 }}>
          <i style={box(t)} />
          <i style={box(t)} />
          <i style={box(t)} />
        </div>
      </div>
      <div className="ws-mini-body">
        <div className="ws-mini-side" style={sideColumn(t)}>
          <SideSquares theme={t} />
          <i className="gap" />
          <i className="avatar" style={box(t)} />
          <i className="logout" style={box(t)} />
        </div>
      </div>
      <div className="ws-mini-play" style={playStrip(t)}>
        <i className="srv" style={box(t)}>
          <i style={{ background: t.accent }} />
        </i>
        <div className="ws-mini-srv">
          <b>Create</b>
          <span style={{ color: t.line3 }}>
            Версия 1.21.1 • <i className="ok" /> Онлайн
          </span>
        </div>
        <div className="ws-mini-btn" style={playButton(t)}>
          ИГРАТЬ
        </div>
        <div className="ws-mini-icons">
          <i style={box(t)} />
          <i style={box(t)} />
          <i style={box(t)} />
        </div>
      </div>
    </div>
  );
}
