import { useSyncExternalStore } from 'react';

// Whether the launcher's window is the active one and on screen. The web view holds the input
// focus exactly while its window is active (the window manager's focus follows activation), and
// the page turns hidden when the window is minimised; both reach the page as window focus/blur
// and the document's visibilitychange, so no word from the native side is needed.
export const windowIsActive = () => document.visibilityState === 'visible' && document.hasFocus();

function subscribe(onChange) {
  window.addEventListener('focus', onChange);
  window.addEventListener('blur', onChange);
  document.addEventListener('visibilitychange', onChange);
  return () => {
    window.removeEventListener('focus', onChange);
    window.removeEventListener('blur', onChange);
    document.removeEventListener('visibilitychange', onChange);
  };
}

// True while the window is active; the component renders again when that changes.
export const useWindowActive = () => useSyncExternalStore(subscribe, windowIsActive);
