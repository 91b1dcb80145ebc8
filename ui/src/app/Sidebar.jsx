import * as Tooltip from '@radix-ui/react-tooltip';
import { LogOut, Server } from 'lucide-react';
import { SERVERS } from '../lib/servers.js';

// The PNG's height from its header (bytes 20 to 23), or 0 when it cannot be read.
function pngHeight(base64) {
  try {
    const head = atob(base64.slice(0, 32));
    return ((head.charCodeAt(20) << 24) | (head.charCodeAt(21) << 16) | (head.charCodeAt(22) << 8) | head.charCodeAt(23)) >>> 0;
  } catch {
    return 0;
  }
}

// The face square (8, 8)-(16, 16) of the skin, scaled to fill the avatar. The older 64 × 32
// layout has the face at the same place, in a picture half as tall.
export function faceStyle(skinBase64) {
  const half = pngHeight(skinBase64) === 32;
  return {
    backgroundImage: `url("data:image/png;base64,${skinBase64}")`,
    backgroundSize: half ? '800% 400%' : '800% 800%',
    backgroundPosition: half ? '14.2857% 33.3333%' : '14.2857% 14.2857%',
  };
}

export default function Sidebar({ current, onSelect, skinBase64, onProfile, onLogout }) {
  return (
    <nav className="sidebar">
      <Tooltip.Provider>
        <div className="sidebar-servers">
          {SERVERS.map((server) => (
            <Tooltip.Root key={server.id}>
              <Tooltip.Trigger asChild>
                <button
                  type="button"
                  className={current === server.id ? 'server-chip active' : 'server-chip'}
                  aria-label={server.name}
                  onClick={() => onSelect(server.id)}
                >
                  <Server size={19} strokeWidth={1.7} />
                  <i className="dot" />
                </button>
              </Tooltip.Trigger>
              <Tooltip.Portal>
                {/* Beside the chip, inside the window: above it there is only the title bar's edge. */}
                <Tooltip.Content className="side-tip" side="right" sideOffset={8} collisionPadding={8}>
                  {server.name}
                  <Tooltip.Arrow className="side-tip-arrow" />
                </Tooltip.Content>
              </Tooltip.Portal>
            </Tooltip.Root>
          ))}
        </div>
      </Tooltip.Provider>
      <div className="sidebar-bottom">
        <div className="avatar-wrap">
          <button type="button" className="avatar" aria-label="Профиль" onClick={onProfile}>
            {skinBase64 ? <div className="avatar-face" style={faceStyle(skinBase64)} /> : <div className="avatar-ph" />}
          </button>
          <button type="button" className="avatar-logout" aria-label="Выйти" onClick={onLogout}>
            <LogOut size={16} strokeWidth={1.8} />
          </button>
        </div>
      </div>
    </nav>
  );
}
