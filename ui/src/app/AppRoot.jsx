import { useCallback, useEffect, useRef, useState } from 'react';
import BackgroundPicker from '../dialogs/BackgroundPicker.jsx';
import Hero from '../hero/Hero.jsx';
import LoginScreen from './LoginScreen.jsx';
import PlayBar from './PlayBar.jsx';
import ProfileDialog from '../dialogs/ProfileDialog.jsx';
import SettingsDialog from '../dialogs/SettingsDialog.jsx';
import Sidebar from './Sidebar.jsx';
import TitleBar from './TitleBar.jsx';
import Toast from './Toast.jsx';
import WorkshopDialog from '../workshop/WorkshopDialog.jsx';
import { api } from '../lib/bridge.js';
import { IDLE, PREPARING, afterEvent, afterPoll } from '../lib/launchState.js';
import { SERVERS, serverById } from '../lib/servers.js';
import { applyThemeColors, themeColorsFor } from '../lib/themeColors.js';
import { useOneAtATime } from '../lib/useOneAtATime.js';
import { errorText } from '../lib/workshopModel.js';

export const POLL_MS = 500;
export const TOAST_MS = 6000;
const LAUNCH_EVENTS = [
  ['game:progress', api.game.onProgress],
  ['game:state', api.game.onState],
  ['game:exit', api.game.onExit],
  ['game:error', api.game.onError],
];

const ignore = () => {};

// The chosen background: the one the settings name, else the first listed.
const chosenBackground = (backgrounds, id) => backgrounds.find((b) => b.id === id) ?? backgrounds[0] ?? null;

// The toast and its time. While `held` (a dialog is open) it stays out of sight and its 6000 ms
// stand still, so a failure that arrives while the player is in a dialog is seen, for its whole
// time, once the dialog closes. A newer text replaces the older and starts its own time.
function useToast(held) {
  // The toast on hand: its text and the milliseconds it is still to be seen.
  const [toast, setToast] = useState(null);
  const show = useCallback((text) => setToast({ text, left: TOAST_MS }), []);
  useEffect(() => {
    if (!toast || held) return undefined;
    const since = Date.now();
    const timer = setTimeout(() => setToast(null), toast.left);
    return () => {
      clearTimeout(timer);
      // Only the time it was seen counts.
      toast.left -= Date.now() - since;
    };
  }, [toast, held]);
  return [toast?.text ?? null, show];
}

// The page's top: loads the state at start, follows launches, shows toasts, paints the theme
// and opens one dialog at a time.
export default function AppRoot() {
  const [store, setStore] = useState(null);
  const [skin, setSkin] = useState(null);
  const [backgrounds, setBackgrounds] = useState([]);
  const [serverId, setServerId] = useState(SERVERS[0].id);
  const [dialog, setDialog] = useState(null);
  const [launch, setLaunch] = useState(IDLE);
  const [account, setAccount] = useState(null);
  const [booting, setBooting] = useState(true);
  const [updateReady, setUpdateReady] = useState(false);
  const [bgUrl, setBgUrl] = useState(null);
  const toastHeld = dialog !== null;
  const [toast, showToast] = useToast(toastHeld);
  const playBar = useRef(null);

  // Storing an account also makes its nick the settings nickname on the native side; the page's
  // copy, read before, follows here.
  const signedIn = useCallback((auth) => {
    setAccount(auth);
    if (auth) setStore((s) => ({ ...s, settings: { ...s.settings, nickname: auth.nick } }));
  }, []);

  // Start-up. The calls are issued synchronously so that a page without the shell fails here,
  // where the error boundary sees it.
  useEffect(() => {
    let live = true;
    const storeReply = api.store.get();
    api.app
      .updateCheck()
      .then((check) => {
        if (!live || !check?.available) return;
        showToast('Доступна новая версия — скачиваю…');
        api.app.updateInstall().then(
          () => {
            if (!live) return;
            setUpdateReady(true);
            showToast('Обновление скачано');
          },
          () => live && showToast('Не удалось скачать обновление'),
        );
      })
      .catch(ignore);

    const poll = setInterval(() => {
      api.game
        .progress()
        .then((reply) => live && setLaunch((state) => afterPoll(state, reply)))
        .catch(ignore);
    }, POLL_MS);

    for (const [name, subscribe] of LAUNCH_EVENTS) {
      subscribe((payload) => {
        if (!live) return;
        if (name === 'game:error') showToast(String(payload));
        setLaunch((state) => afterEvent(state, name, payload));
      });
    }

    storeReply
      .then(async (loaded) => {
        if (!live) return;
        setStore(loaded);
        setServerId(loaded.lastServer);
        api.skin.get().then((reply) => live && setSkin(reply), ignore);
        api.backgrounds.list().then((list) => live && setBackgrounds(list), ignore);
        // The native side answers every restore; a failed call counts as no account.
        const restored = await api.auth.restore().catch(() => null);
        if (!live) return;
        signedIn(restored);
        setBooting(false);
      })
      .catch(ignore);

    return () => {
      live = false;
      clearInterval(poll);
    };
  }, [showToast, signedIn]);

  const settings = store?.settings;

  // The theme rule, once the settings are known.
  useEffect(() => {
    if (settings) applyThemeColors(themeColorsFor(settings, backgrounds));
  }, [settings?.userTheme, settings?.backgroundId, backgrounds]); // eslint-disable-line react-hooks/exhaustive-deps

  // The hero's picture; a late reply for an earlier choice is dropped.
  const pictureRequest = useRef(0);
  useEffect(() => {
    if (!settings) return;
    const chosen = chosenBackground(backgrounds, settings.backgroundId);
    const request = ++pictureRequest.current;
    if (!chosen) {
      setBgUrl(null);
      return;
    }
    api.backgrounds
      .readPreview(chosen.file)
      .then((url) => request === pictureRequest.current && setBgUrl(url ?? null))
      .catch(ignore);
  }, [settings?.backgroundId, backgrounds]); // eslint-disable-line react-hooks/exhaustive-deps

  const updateSettings = useCallback((patch) => {
    api.store
      .setSettings(patch)
      .then((next) => setStore((s) => ({ ...s, settings: next })))
      .catch(ignore);
  }, []);

  const setUserTheme = useCallback(
    (theme) => setStore((s) => ({ ...s, settings: { ...s.settings, userTheme: theme } })),
    [],
  );

  // A press while the previous one is still answered is ignored: a poll reply asked before it
  // can bring ИГРАТЬ back for a moment, and a second call would start a second launch.
  const startGame = useOneAtATime(() => {
    setLaunch(PREPARING);
    const refused = (error) => {
      setLaunch(IDLE);
      showToast(error || 'Не удалось запустить игру');
    };
    return api.game.launch().then(
      (result) => !result?.ok && refused(result?.error),
      () => refused(null),
    );
  });

  const signOut = useCallback(async () => {
    await api.auth.logout().catch(ignore);
    setAccount({ token: 'local', nick: settings?.nickname || 'Игрок', uuid: 'local' });
  }, [settings?.nickname]);

  const chooseServer = useCallback((id) => {
    setServerId(id);
    api.app.setLastServer(id).catch(ignore);
  }, []);

  // The native side refuses while a launch is prepared or the game runs; the player sees why.
  const applyUpdate = useCallback(() => {
    api.app.updateApply().catch((error) => showToast(errorText(error)));
  }, [showToast]);

  const closeDialog = useCallback(() => setDialog(null), []);

  if (booting || !store) {
    // The frameless window keeps its title bar while booting, so it can be moved and closed.
    return (
      <div className="shell">
        <TitleBar />
        <div className="boot" />
      </div>
    );
  }

  const toastView = toast && <Toast text={toast} held={toastHeld} playBar={playBar} />;

  if (!account) {
    return (
      <div className="shell">
        <TitleBar />
        <LoginScreen onAuthed={signedIn} />
        {toastView}
      </div>
    );
  }

  const server = serverById(serverId);
  const background = chosenBackground(backgrounds, settings.backgroundId);

  return (
    <div className="shell">
      <TitleBar />
      <div className="body">
        <Sidebar
          current={serverId}
          onSelect={chooseServer}
          skinBase64={skin?.pngBase64 ?? null}
          onProfile={() => setDialog('skin')}
          onLogout={signOut}
        />
        <main className="stage">
          <Hero server={server} bgUrl={bgUrl} bgId={background?.id ?? null} scene={settings.scene} />
          <PlayBar
            ref={playBar}
            serverName="Create"
            version={server.version}
            state={launch.game}
            progress={launch.progress}
            onPlay={startGame}
            onSettings={() => setDialog('settings')}
            onBackgrounds={() => setDialog('backgrounds')}
            onWorkshop={() => setDialog('workshop')}
            updateReady={updateReady}
            onApplyUpdate={applyUpdate}
          />
        </main>
      </div>
      {dialog === 'skin' && (
        <ProfileDialog skin={skin} nickname={settings.nickname} onChange={setSkin} onClose={closeDialog} />
      )}
      {dialog === 'settings' && <SettingsDialog settings={settings} onChange={updateSettings} onClose={closeDialog} />}
      {dialog === 'backgrounds' && (
        <BackgroundPicker
          currentId={settings.backgroundId}
          scene={settings.scene}
          onApply={(id) => updateSettings({ backgroundId: id })}
          onScene={(scene) => updateSettings({ scene })}
          onListChange={setBackgrounds}
          onClose={closeDialog}
        />
      )}
      {dialog === 'workshop' && (
        <WorkshopDialog
          current={settings.userTheme}
          nickname={account.nick}
          onApply={setUserTheme}
          onReset={() => setUserTheme(null)}
          onListChange={setBackgrounds}
          onClose={closeDialog}
        />
      )}
      {toastView}
    </div>
  );
}
