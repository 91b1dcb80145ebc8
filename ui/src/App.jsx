import { useEffect, useState } from 'react';
import { Boxes, Minus, Square, X } from 'lucide-react';
import { api } from './bridge.js';

function TitleBar() {
  // The page does not wait for the window commands' replies.
  const send = (command) => () => {
    command().catch(() => {});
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
          <button className="winbtn" aria-label="Свернуть" onClick={send(api.win.minimize)}>
            <Minus size={11} strokeWidth={1.3} />
          </button>
          <button className="winbtn" aria-label="Развернуть" onClick={send(api.win.maximize)}>
            <Square size={11} strokeWidth={1.2} />
          </button>
          <button className="winbtn danger" aria-label="Закрыть" onClick={send(api.win.close)}>
            <X size={11} strokeWidth={1.3} />
          </button>
        </div>
      </div>
    </header>
  );
}

export default function App() {
  const [version, setVersion] = useState('');
  const [status, setStatus] = useState('Подключение…');

  useEffect(() => {
    try {
      api.app
        .version()
        .then((v) => {
          setVersion(v);
          setStatus('Готово');
        })
        .catch((e) => setStatus(String(e)));
    } catch (e) {
      setStatus(e.message);
    }
  }, []);

  return (
    <div className="shell">
      <TitleBar />
      <main className="boot-screen">
        <h1>Kelvaron Launcher</h1>
        <p className="version">{version && `Версия ${version}`}</p>
        <p className="status" data-testid="status">{status}</p>
      </main>
    </div>
  );
}
