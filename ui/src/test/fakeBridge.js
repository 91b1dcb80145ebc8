// A stand-in for the shell's global script API, installed where the page's bridge module looks
// for it. Commands answer from a script (a value, a function of the arguments, a failure, or a
// reply held until the test releases it); every call is recorded in order; events are emitted
// to what the page subscribed.

export const IDLE_PROGRESS = Object.freeze({ running: false, stage: '', file: null, done: 0, total: 0, speed: 0 });

// The account as the native side hands it to the page: never its token.
export const ACCOUNT = Object.freeze({ nick: 'Steve', uuid: '5f1c7a52-1b33-4c5e-9f2d-7a0b3c4d5e6f' });

export function settingsReply(overrides = {}) {
  return {
    nickname: 'Steve',
    authUrl: 'https://auth.kelvaron.example',
    backgroundId: '',
    scene: 'heli',
    userTheme: null,
    javaPath: null,
    memoryMb: 4096,
    jvmArgs: '',
    resolutionW: 1920,
    resolutionH: 1080,
    fullscreen: false,
    serverAddress: 'play.kelvaron.example',
    autoJoin: false,
    closeOnPlay: false,
    ...overrides,
  };
}

export function storeReply({ settings = {}, ...rest } = {}) {
  return {
    settings: settingsReply(settings),
    skin: null,
    backgrounds: [],
    lastVersion: '1.21.1',
    lastServer: 'create',
    ...rest,
  };
}

export const backgroundEntry = (file, category, builtin = true) => ({
  id: `${builtin ? 'b' : 'u'}:${file}`,
  name: file.replace(/\.[^.]*$/, ''),
  file: `/res/backgrounds/${file}`,
  builtin,
  category,
});

// A script entry that rejects the call with `error`.
export const failure = (error) => ({ [FAILS]: error });
const FAILS = Symbol('fails');

// A promise with its settle functions outside.
export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// What a fresh first start answers: signed out, no update, nothing running.
const defaultReplies = () => ({
  store_get: storeReply(),
  store_set_settings: ({ patch }) => settingsReply(patch),
  skin_get: null,
  backgrounds_list: [],
  bg_read_file: null,
  auth_restore: null,
  auth_login: { ok: false, error: 'Неверный ник или пароль.' },
  auth_logout: null,
  update_check: { available: false, info: null },
  update_install: null,
  update_apply: null,
  game_progress: IDLE_PROGRESS,
  game_launch: { ok: true },
  app_version: '1.4.45',
  app_set_last_server: null,
  app_open_game_dir: null,
  win_minimize: null,
  win_maximize: null,
  win_close: null,
  win_is_maximized: false,
});

/**
 * Installs the fake as `globalThis.__KELVARON__` and gives it back:
 *   calls             [name, args] in call order (args undefined when none were sent)
 *   callsOf(name)     the argument objects of the calls of one command
 *   count(name)       how many times the command was called
 *   answer(name, r)   sets the script entry: a value, failure(text), or (args) => value | Promise
 *   hold(name)        the next calls wait; release(name, value) / refuse(name, error) settle
 *                     the oldest waiting one
 *   emit(event, p)    delivers the payload to every subscription of the event
 *   listening(event)  how many subscriptions the event has
 * `replies` are laid over the first-start answers above. A command without an answer is
 * rejected as the native side rejects an unknown one.
 */
export function installFakeBridge(replies = {}) {
  const script = { ...defaultReplies(), ...replies };
  const waiting = new Map();
  const listeners = [];

  const settle = (entry, args) => {
    if (entry && typeof entry === 'object' && FAILS in entry) return Promise.reject(entry[FAILS]);
    if (typeof entry === 'function') {
      try {
        return Promise.resolve(entry(args));
      } catch (error) {
        return Promise.reject(error);
      }
    }
    return Promise.resolve(structuredClone(entry));
  };

  const bridge = {
    calls: [],
    invoke(name, args) {
      bridge.calls.push([name, args]);
      const queue = waiting.get(name);
      if (queue) {
        const d = deferred();
        queue.push(d);
        return d.promise;
      }
      if (!(name in script)) return Promise.reject(`Command ${name} not found`);
      return settle(script[name], args ?? {});
    },
    listen(event, handler) {
      listeners.push({ event, handler });
      return Promise.resolve(() => Promise.resolve());
    },
    convertFileSrc: (path) => `http://asset.localhost/${encodeURIComponent(path)}`,

    callsOf: (name) => bridge.calls.filter(([n]) => n === name).map(([, a]) => a),
    count: (name) => bridge.calls.filter(([n]) => n === name).length,
    answer(name, entry) {
      script[name] = entry;
    },
    hold(name) {
      if (!waiting.has(name)) waiting.set(name, []);
    },
    release(name, value) {
      const queue = waiting.get(name) ?? [];
      const d = queue.shift();
      if (!d) throw new Error(`no call of ${name} is waiting`);
      d.resolve(structuredClone(value));
    },
    refuse(name, error) {
      const d = (waiting.get(name) ?? []).shift();
      if (!d) throw new Error(`no call of ${name} is waiting`);
      d.reject(error);
    },
    waitingCount: (name) => (waiting.get(name) ?? []).length,
    emit(event, payload) {
      for (const l of listeners) if (l.event === event) l.handler({ event, id: 1, payload });
    },
    listening: (event) => listeners.filter((l) => l.event === event).length,
  };
  globalThis.__KELVARON__ = bridge;
  return bridge;
}
