// The page's one way to the native side: commands by name with an argument object, and
// the launch events. Every screen goes through `api`.

const SHELL_NAME = 'Kelvaron';

// The shell puts its script API into the page as this global before the page's script runs.
export function getShellApi() {
  const shell = globalThis.__KELVARON__;
  if (!shell) {
    throw new Error(`${SHELL_NAME} API недоступен`);
  }
  return shell;
}

// Resolves with the command's JSON reply or rejects with its error text. The argument object
// is left out for commands that take none.
export function invokeCommand(name, args) {
  const shell = getShellApi();
  return args === undefined ? shell.invoke(name) : shell.invoke(name, args);
}

// Subscriptions last as long as the page; one that the shell refuses simply never fires.
export function listenEvent(name, callback) {
  const shell = getShellApi();
  try {
    Promise.resolve(shell.listen(name, (event) => callback(event.payload))).catch(() => {});
  } catch {
    // refused at once: same as a rejected subscription
  }
}

// A loadable address for a local file, or "" outside the launcher.
export function assetUrl(path) {
  const shell = globalThis.__KELVARON__;
  return shell ? shell.convertFileSrc(path) : '';
}

const call = (name) => () => invokeCommand(name);

export const api = {
  win: {
    minimize: call('win_minimize'),
    maximize: call('win_maximize'),
    close: call('win_close'),
    isMaximized: call('win_is_maximized'),
  },
  store: {
    get: call('store_get'),
    setSettings: (patch) => invokeCommand('store_set_settings', { patch }),
  },
  skin: {
    get: call('skin_get'),
    set: (dataUrl, model) => invokeCommand('skin_set', { payload: { dataUrl, model } }),
    setModel: (model) => invokeCommand('skin_set_model', { model }),
    reset: call('skin_reset'),
  },
  backgrounds: {
    list: call('backgrounds_list'),
    readPreview: (path) => invokeCommand('bg_read_file', { path }),
    add: call('backgrounds_add'),
    remove: (id) => invokeCommand('backgrounds_remove', { id }),
  },
  app: {
    version: call('app_version'),
    pickJava: call('app_pick_java'),
    setLastServer: (id) => invokeCommand('app_set_last_server', { id }),
    openExternal: (url) => invokeCommand('app_open_external', { url }),
    openGameDir: call('app_open_game_dir'),
    updateCheck: call('update_check'),
    updateInstall: call('update_install'),
    updateApply: call('update_apply'),
  },
  auth: {
    login: (nick, password) => invokeCommand('auth_login', { nick, password }),
    restore: call('auth_restore'),
    logout: call('auth_logout'),
  },
  theme: {
    get: call('theme_get'),
    set: (theme) => invokeCommand('theme_set', { theme }),
    reset: call('theme_reset'),
    export: call('theme_export'),
    import: call('theme_import'),
  },
  workshop: {
    list: call('workshop_list'),
    publish: (item) => invokeCommand('workshop_publish', { item }),
    install: (id) => invokeCommand('workshop_install', { id }),
    uninstall: (id) => invokeCommand('workshop_uninstall', { id }),
    like: (id) => invokeCommand('workshop_like', { id }),
  },
  game: {
    launch: call('game_launch'),
    progress: call('game_progress'),
    onProgress: (callback) => listenEvent('game:progress', callback),
    onState: (callback) => listenEvent('game:state', callback),
    onError: (callback) => listenEvent('game:error', callback),
    onExit: (callback) => listenEvent('game:exit', callback),
    onLog: (callback) => listenEvent('game:log', callback),
  },
};
