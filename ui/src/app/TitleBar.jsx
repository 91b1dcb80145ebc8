import { Boxes, Minus, Square, X } from 'lucide-react';
import { api } from '../lib/bridge.js';

const WINDOW_BUTTONS = [
  { label: 'Свернуть', Icon: Minus, stroke: 1.3, command: api.win.minimize },
  { label: 'Развернуть', Icon: Square, stroke: 1.2, command: api.win.maximize },
  { label: 'Закрыть', Icon: X, stroke: 1.3, command: api.win.close, danger: true },
];

// The frameless window's top edge: the whole strip drags the window, the buttons excepted.
export default function TitleBar() {
  // The page does not wait for the window commands' replies.
  const send = (command) => () => {
    try {
      Promise.resolve(command()).catch(() => {});
    } catch {
      // no shell: nothing to move
    }
  };
  return (
    <header className="titlebar">
      <div className="titlebar-left">
        <div className="brand">
          <Boxes size={22} strokeWidth={1.6} />
        </div>
      </div>
      <div className="titlebar-right">
        <div className="winbtns">
          {WINDOW_BUTTONS.map(({ label, Icon, stroke, command, danger }) => (
            <button
              key={label}
              type="button"
              className={danger ? 'winbtn danger' : 'winbtn'}
              aria-label={label}
              onClick={send(command)}
            >
              <Icon size={11} strokeWidth={stroke} />
            </button>
          ))}
        </div>
      </div>
    </header>
  );
}
