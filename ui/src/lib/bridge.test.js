import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { api, assetUrl, getShellApi, invokeCommand, listenEvent } from './bridge.js';

// Stands in for the shell's global script API: records calls, answers from a script and
// delivers events to what subscribed.
function fakeShell({ refuseListen = false } = {}) {
  const shell = {
    calls: [],
    replies: new Map(),
    listeners: [],
    invoke(...callArgs) {
      shell.calls.push(callArgs);
      const reply = shell.replies.get(callArgs[0]);
      if (reply && reply.reject !== undefined) return Promise.reject(reply.reject);
      return Promise.resolve(reply ? reply.value : null);
    },
    listen(event, handler) {
      if (refuseListen) return Promise.reject('event.listen not allowed');
      shell.listeners.push({ event, handler });
      return Promise.resolve(() => {});
    },
    emit(event, payload) {
      for (const l of shell.listeners) if (l.event === event) l.handler({ event, id: 1, payload });
    },
    convertFileSrc: (path) => `asset://localhost/${encodeURIComponent(path)}`,
  };
  return shell;
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

let shell;
beforeEach(() => {
  shell = fakeShell();
  globalThis.__KELVARON__ = shell;
});
afterEach(() => {
  delete globalThis.__KELVARON__;
});

describe('api commands', () => {
  const theme = { name: 'N', author: 'A', bg: '#000' };
  const item = { id: 'w1', title: 'T' };
  // member, arguments, command, expected call arguments after the name (none: no object sent)
  const table = [
    [api.win.minimize, [], 'win_minimize'],
    [api.win.maximize, [], 'win_maximize'],
    [api.win.close, [], 'win_close'],
    [api.win.isMaximized, [], 'win_is_maximized'],
    [api.store.get, [], 'store_get'],
    [api.store.setSettings, [{ memoryMb: 4096 }], 'store_set_settings', { patch: { memoryMb: 4096 } }],
    [api.skin.get, [], 'skin_get'],
    [api.skin.set, ['data:image/png;base64,AA==', 'slim'], 'skin_set',
      { payload: { dataUrl: 'data:image/png;base64,AA==', model: 'slim' } }],
    [api.skin.setModel, ['classic'], 'skin_set_model', { model: 'classic' }],
    [api.skin.reset, [], 'skin_reset'],
    [api.backgrounds.list, [], 'backgrounds_list'],
    [api.backgrounds.readPreview, ['/p/a.png'], 'bg_read_file', { path: '/p/a.png' }],
    [api.backgrounds.add, [], 'backgrounds_add'],
    [api.backgrounds.remove, ['u:a.png'], 'backgrounds_remove', { id: 'u:a.png' }],
    [api.app.version, [], 'app_version'],
    [api.app.pickJava, [], 'app_pick_java'],
    [api.app.setLastServer, ['create'], 'app_set_last_server', { id: 'create' }],
    [api.app.openExternal, ['https://x.test/'], 'app_open_external', { url: 'https://x.test/' }],
    [api.app.openGameDir, [], 'app_open_game_dir'],
    [api.app.updateCheck, [], 'update_check'],
    [api.app.updateInstall, [], 'update_install'],
    [api.app.updateApply, [], 'update_apply'],
    [api.auth.login, ['Steve', 'pw'], 'auth_login', { nick: 'Steve', password: 'pw' }],
    [api.auth.restore, [], 'auth_restore'],
    [api.auth.logout, [], 'auth_logout'],
    [api.theme.get, [], 'theme_get'],
    [api.theme.set, [theme], 'theme_set', { theme }],
    [api.theme.reset, [], 'theme_reset'],
    [api.theme.export, [], 'theme_export'],
    [api.theme.import, [], 'theme_import'],
    [api.workshop.list, [], 'workshop_list'],
    [api.workshop.publish, [item], 'workshop_publish', { item }],
    [api.workshop.install, ['w1'], 'workshop_install', { id: 'w1' }],
    [api.workshop.uninstall, ['w1'], 'workshop_uninstall', { id: 'w1' }],
    [api.workshop.like, ['w1'], 'workshop_like', { id: 'w1' }],
    [api.game.launch, [], 'game_launch'],
    [api.game.progress, [], 'game_progress'],
  ];

  it.each(table)('%#: sends %s with exactly its argument keys', async (member, args, command, expected) => {
    await member(...args);
    expect(shell.calls).toEqual([expected === undefined ? [command] : [command, expected]]);
  });

  it('hands the partial settings object through unchanged', async () => {
    const patch = { userTheme: null, nickname: 'x' };
    await api.store.setSettings(patch);
    expect(shell.calls[0][1].patch).toBe(patch);
  });

  it('resolves with the reply and rejects with the error text unchanged', async () => {
    shell.replies.set('app_version', { value: '1.4.45' });
    shell.replies.set('theme_export', { reject: 'Нет темы для экспорта' });
    await expect(api.app.version()).resolves.toBe('1.4.45');
    await expect(api.theme.export()).rejects.toBe('Нет темы для экспорта');
  });
});

describe('without the shell', () => {
  beforeEach(() => {
    delete globalThis.__KELVARON__;
  });

  it('throws at once from every call, not through a promise', () => {
    expect(() => getShellApi()).toThrow('Kelvaron API недоступен');
    expect(() => invokeCommand('app_version')).toThrow('Kelvaron API недоступен');
    expect(() => api.store.get()).toThrow('Kelvaron API недоступен');
    expect(() => api.game.onState(() => {})).toThrow('Kelvaron API недоступен');
  });

  it('gives an empty address for a local file', () => {
    expect(assetUrl('/home/p/bg.png')).toBe('');
  });
});

describe('events', () => {
  it('hands each payload to every subscriber of the event', async () => {
    const a = [];
    const b = [];
    api.game.onProgress((p) => a.push(p));
    api.game.onProgress((p) => b.push(p));
    api.game.onExit(() => a.push('wrong event'));
    await flush();
    const progress = { running: false, stage: 'Java', file: null, done: 1, total: 2, speed: 0 };
    shell.emit('game:progress', progress);
    expect(a).toEqual([progress]);
    expect(b).toEqual([progress]);
  });

  it('swallows a refused subscription and never calls back', async () => {
    shell = fakeShell({ refuseListen: true });
    globalThis.__KELVARON__ = shell;
    const seen = [];
    expect(() => listenEvent('game:state', (p) => seen.push(p))).not.toThrow();
    await flush();
    shell.emit('game:state', 'running');
    expect(seen).toEqual([]);
  });

  it('swallows a subscription that throws synchronously', () => {
    shell.listen = () => {
      throw new Error('boom');
    };
    expect(() => api.game.onLog(() => {})).not.toThrow();
  });
});

it('converts a local path through the shell', () => {
  expect(assetUrl('/home/p/my bg.png')).toBe('asset://localhost/%2Fhome%2Fp%2Fmy%20bg.png');
});
