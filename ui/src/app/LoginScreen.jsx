import { useState } from 'react';
import { api } from '../lib/bridge.js';
import { useOneAtATime } from '../lib/useOneAtATime.js';

function BrandMark() {
  return (
    <svg width="34" height="34" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.6" aria-hidden="true">
      <path d="M12 2.5 21 7.5v9L12 21.5 3 16.5v-9L12 2.5Z" />
      <path d="M3 7.5 12 12.5l9-5M12 12.5v9" />
    </svg>
  );
}

// Shown when no account is signed in. The nickname is sent exactly as typed, blanks included.
export default function LoginScreen({ onAuthed }) {
  const [nick, setNick] = useState('');
  const [password, setPassword] = useState('');
  const [error, setError] = useState(null);
  const [busy, setBusy] = useState(false);

  // A second submission while one is under way sends nothing, also within one tick.
  const signIn = useOneAtATime(async () => {
    setError(null);
    if (nick.trim() === '') {
      setError('Введите игровой ник.');
      return;
    }
    if (password === '') {
      setError('Введите пароль.');
      return;
    }
    setBusy(true);
    let result;
    try {
      result = await api.auth.login(nick, password);
    } catch (failure) {
      result = { ok: false, error: failure instanceof Error ? failure.message : String(failure ?? '') };
    }
    setBusy(false);
    if (result?.ok && result.auth) onAuthed(result.auth);
    else setError(result?.error || 'Ошибка входа');
  });

  const submit = (event) => {
    event.preventDefault();
    signIn();
  };

  return (
    <div className="login-veil">
      <form className="login-card" onSubmit={submit}>
        <div className="login-brand">
          <BrandMark />
          <div>
            <b>Kelvaron</b>
            <span>Community Launcher</span>
          </div>
        </div>
        <h2>Вход в аккаунт</h2>
        <p className="login-hint">Ник и пароль выдаются после одобрения заявки в Telegram-боте и регистрации.</p>
        <label className="field">
          Игровой ник
          <input
            type="text"
            value={nick}
            maxLength={16}
            autoComplete="username"
            autoFocus
            onChange={(e) => setNick(e.target.value)}
          />
        </label>
        <label className="field">
          Пароль
          <input
            type="password"
            value={password}
            autoComplete="current-password"
            onChange={(e) => setPassword(e.target.value)}
          />
        </label>
        {error && <div className="form-error">{error}</div>}
        <button type="submit" className="play-btn login-submit" disabled={busy}>
          {busy ? 'ПРОВЕРКА…' : 'ВОЙТИ'}
        </button>
      </form>
    </div>
  );
}
