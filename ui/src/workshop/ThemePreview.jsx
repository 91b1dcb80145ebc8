// The editor's live preview: the launcher in miniature over the chosen background picture.
import PictureOrPlaceholder from '../dialogs/PictureOrPlaceholder.jsx';
import { assetUrl } from '../lib/bridge.js';
import { shownColors } from '../lib/themeColors.js';
import { LauncherMiniature } from './ThemeMiniature.jsx';

export default function ThemePreview({ theme, backgrounds }) {
  const picture = theme.bgId == null ? null : backgrounds.find((entry) => entry.id === theme.bgId);
  const { bg, line2 } = shownColors(theme);
  return (
    <div className="ws-preview" style={{ background: bg, borderColor: line2 }}>
      {picture && <PictureOrPlaceholder className="ws-prev-bg" src={assetUrl(picture.file)} alt="" />}
      <LauncherMiniature theme={theme} />
      <div className="ws-prev-hint">Так будет выглядеть лаунчер</div>
    </div>
  );
}
