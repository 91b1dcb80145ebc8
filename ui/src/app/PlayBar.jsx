import { Image, Palette, Server, Settings } from 'lucide-react';
import { Fragment, forwardRef } from 'react';
import { LINE_SEPARATOR, progressParts, progressPercent } from '../lib/format.js';
import { useWindowActive } from '../lib/windowActivity.js';

const PLAY_TEXT = { idle: 'ИГРАТЬ', working: 'ЗАГРУЗКА…', running: 'В ИГРЕ' };
const BETA_STYLE = { color: '#2dd4bf', fontSize: 11, fontWeight: 700, marginLeft: 4 };

function ProgressBlock({ progress }) {
  return (
    <div className="progress-wrap">
      <div className="progress-text">
        <span>{progress.stage}</span>
        <span className="progress-line">
          {/* Each part stays whole; a narrow bar breaks the line between parts only. */}
          {progressParts(progress).map((part, index) => (
            <Fragment key={index}>
              {index > 0 && LINE_SEPARATOR}
              <span>{part}</span>
            </Fragment>
          ))}
        </span>
      </div>
      <div className="progress-bar">
        <i style={{ width: `${progressPercent(progress.done, progress.total)}%` }} />
      </div>
    </div>
  );
}

// The strip under the hero: the server on the left; progress, update, Play and the dialog
// buttons on the right. Everything it shows comes from the root, which also measures it (`ref`)
// to keep the toast off its buttons.
const PlayBar = forwardRef(function PlayBar(
  {
    serverName,
    version,
    state,
    progress,
    onPlay,
    onSettings,
    onBackgrounds,
    onWorkshop,
    updateReady,
    onApplyUpdate,
  },
  ref,
) {
  const working = state === 'working';
  const running = state === 'running';
  const playClass = `play-btn${working ? ' busy' : ''}${running ? ' live' : ''}`;
  // The update button's pulse holds while the window is inactive, like the hero's motion.
  const updateClass = useWindowActive() ? 'update-btn' : 'update-btn update-held';
  return (
    <footer className="playbar" ref={ref}>
      <div className="playbar-info">
        <b className="playbar-server">
          <Server size={15} strokeWidth={1.8} />
          {serverName}
        </b>
        <div className="playbar-meta">
          <span>
            Версия {version} <span style={BETA_STYLE}>BETA</span>
          </span>
          <i className="dot ok" />
          <span>Онлайн</span>
        </div>
      </div>
      <div className="playbar-actions">
        {working && progress && <ProgressBlock progress={progress} />}
        {updateReady && (
          <button type="button" className={updateClass} onClick={onApplyUpdate}>
            Установить обновление
          </button>
        )}
        <button type="button" className={playClass} disabled={working || running} onClick={onPlay} elementtiming="play">
          {PLAY_TEXT[state] ?? PLAY_TEXT.idle}
        </button>
        <button type="button" className="icon-btn" title="Сменить фон" onClick={onBackgrounds}>
          <Image size={18} strokeWidth={1.7} />
        </button>
        <button type="button" className="icon-btn" title="Workshop — темы оформления" onClick={onWorkshop}>
          <Palette size={18} strokeWidth={1.7} />
        </button>
        <button type="button" className="icon-btn" title="Настройки" onClick={onSettings}>
          <Settings size={18} strokeWidth={1.7} />
        </button>
      </div>
    </footer>
  );
});

export default PlayBar;
