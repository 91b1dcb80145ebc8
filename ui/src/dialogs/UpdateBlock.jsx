import { CircleArrowDown, CircleCheck, LoaderCircle } from 'lucide-react';
import { useRef, useState } from 'react';
import { api } from '../lib/bridge.js';
import { INITIAL_UPDATE, runCheck, runDownload } from '../lib/updateSteps.js';

function Content({ state, check, download }) {
  switch (state.step) {
    case 'idle':
      return (
        <button type="button" className="ghost-btn" onClick={check}>
          Проверить обновления
        </button>
      );
    case 'checking':
      return (
        <div className="update-status">
          <LoaderCircle size={14} className="spin" /> Проверяю…
        </div>
      );
    case 'uptodate':
      return (
        <div className="update-status ok">
          <CircleCheck size={14} />{' '}
          {state.downloaded ? 'Скачано — вступит в силу при закрытии лаунчера' : 'У вас последняя версия'}
        </div>
      );
    case 'available': {
      const info = state.check?.info;
      if (!info) return null;
      return (
        <div className="update-available">
          <div className="update-status">
            <CircleArrowDown size={14} /> Доступна версия {info.version}
          </div>
          {info.notes && <p className="hint">{info.notes}</p>}
          <button type="button" className="mini-btn primary" onClick={download}>
            Скачать
          </button>
        </div>
      );
    }
    case 'installing':
      return (
        <div className="update-status">
          <LoaderCircle size={14} className="spin" /> Скачиваю обновление…
        </div>
      );
    default:
      return <div className="update-status err">{state.error}</div>;
  }
}

// Checks for a launcher update and downloads it on request; the download takes effect when the
// window closes.
export default function UpdateBlock() {
  const [state, setState] = useState(INITIAL_UPDATE);
  const latest = useRef(state);
  const report = (next) => {
    latest.current = next;
    setState(next);
  };
  return (
    <div className="update-block">
      <Content
        state={state}
        check={() => runCheck(api, latest.current, report)}
        download={() => runDownload(api, latest.current, report)}
      />
    </div>
  );
}
