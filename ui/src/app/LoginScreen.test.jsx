import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import LoginScreen from './LoginScreen.jsx';
import { ACCOUNT, failure, installFakeBridge } from '../test/fakeBridge.js';

function setup(replies) {
  const bridge = installFakeBridge(replies);
  const onAuthed = vi.fn();
  const user = userEvent.setup();
  render(<LoginScreen onAuthed={onAuthed} />);
  const nick = screen.getByLabelText('Игровой ник');
  const password = screen.getByLabelText('Пароль');
  return { bridge, onAuthed, user, nick, password };
}

const submitButton = () => screen.getByRole('button', { name: /ВОЙТИ|ПРОВЕРКА…/ });

describe('login form', () => {
  it('starts focused on the nickname, which takes at most 16 characters', async () => {
    const { user, nick } = setup();
    expect(nick).toHaveFocus();
    await user.type(nick, 'abcdefghijklmnopqrst');
    expect(nick).toHaveValue('abcdefghijklmnop');
  });

  it.each([
    ['blank nickname', '   ', 'pw', 'Введите игровой ник.'],
    ['nickname is checked first', '', '', 'Введите игровой ник.'],
    ['empty password', 'Steve', '', 'Введите пароль.'],
  ])('%s: shows the error and sends nothing', async (_, nickText, passwordText, error) => {
    const { bridge, user, nick, password } = setup();
    if (nickText) await user.type(nick, nickText);
    if (passwordText) await user.type(password, passwordText);
    await user.click(submitButton());
    expect(screen.getByText(error)).toHaveClass('form-error');
    expect(bridge.count('auth_login')).toBe(0);
  });

  it('sends the nickname with its blanks and the password untrimmed, on Enter too', async () => {
    const { bridge, onAuthed, user, nick, password } = setup({ auth_login: { ok: true, auth: ACCOUNT } });
    await user.type(nick, ' Steve ');
    await user.type(password, ' pw {Enter}');
    expect(bridge.callsOf('auth_login')).toEqual([{ nick: ' Steve ', password: ' pw ' }]);
    expect(onAuthed).toHaveBeenCalledWith(ACCOUNT);
  });

  it('is busy while the request runs; a second submission sends nothing', async () => {
    const { bridge, onAuthed, user, nick, password } = setup();
    bridge.hold('auth_login');
    await user.type(nick, 'Steve');
    await user.type(password, 'pw');
    await user.click(submitButton());
    expect(submitButton()).toBeDisabled();
    expect(submitButton()).toHaveTextContent('ПРОВЕРКА…');
    await user.type(password, '{Enter}');
    expect(bridge.count('auth_login')).toBe(1);

    bridge.release('auth_login', { ok: false, error: 'Сервер авторизации недоступен.' });
    expect(await screen.findByText('Сервер авторизации недоступен.')).toBeInTheDocument();
    expect(submitButton()).toBeEnabled();
    expect(submitButton()).toHaveTextContent('ВОЙТИ');
    expect(nick).toHaveValue('Steve');
    expect(password).toHaveValue('pw');
    expect(onAuthed).not.toHaveBeenCalled();
  });

  it('sends again on the next submission after a refused sign-in', async () => {
    const { bridge, user, nick, password } = setup({ auth_login: { ok: false, error: 'Неверный ник или пароль.' } });
    await user.type(nick, 'Steve');
    await user.type(password, 'pw');
    await user.click(submitButton());
    expect(await screen.findByText('Неверный ник или пароль.')).toBeInTheDocument();
    await user.click(submitButton());
    await waitFor(() => expect(bridge.count('auth_login')).toBe(2));
    await user.type(password, '{Enter}');
    await waitFor(() => expect(bridge.count('auth_login')).toBe(3));
    expect(bridge.callsOf('auth_login')).toEqual(Array(3).fill({ nick: 'Steve', password: 'pw' }));
  });

  it('sends one request for two submissions in one tick', async () => {
    const { bridge, user, nick, password } = setup();
    bridge.hold('auth_login');
    await user.type(nick, 'Steve');
    await user.type(password, 'pw');
    const form = document.querySelector('form.login-card');
    act(() => {
      fireEvent.submit(form);
      fireEvent.submit(form);
    });
    expect(bridge.count('auth_login')).toBe(1);
    await act(async () => bridge.release('auth_login', { ok: false, error: 'Сервер авторизации недоступен.' }));
    expect(screen.getByText('Сервер авторизации недоступен.')).toBeInTheDocument();
    expect(bridge.count('auth_login')).toBe(1);
  });

  it.each([
    ['a refusal without a text', { ok: false }, 'Ошибка входа'],
    ['ok without an account', { ok: true }, 'Ошибка входа'],
    ['a failed call', failure('invalid args'), 'invalid args'],
  ])('%s shows its text and frees the form', async (_, reply, text) => {
    const { user, nick, password, onAuthed } = setup({ auth_login: reply });
    await user.type(nick, 'Steve');
    await user.type(password, 'pw');
    await user.click(submitButton());
    expect(await screen.findByText(text)).toHaveClass('form-error');
    expect(submitButton()).toBeEnabled();
    expect(onAuthed).not.toHaveBeenCalled();
  });

  it('clears the last error when submitted again', async () => {
    const { user, nick, password } = setup();
    await user.click(submitButton());
    expect(screen.getByText('Введите игровой ник.')).toBeInTheDocument();
    await user.type(nick, 'Steve');
    await user.click(submitButton());
    expect(screen.queryByText('Введите игровой ник.')).toBeNull();
    expect(screen.getByText('Введите пароль.')).toBeInTheDocument();
    expect(password).toHaveValue('');
  });
});
