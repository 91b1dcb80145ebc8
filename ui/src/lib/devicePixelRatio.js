import { useSyncExternalStore } from 'react';

// Device px a CSS px: it changes when the window goes to a screen of another scale or the scale
// is changed.
const currentRatio = () => window.devicePixelRatio || 1;

// A query matches the ratio it was made for until the ratio changes; then the next one is made.
function subscribe(onChange) {
  let query = null;
  const follow = () => {
    query?.removeEventListener('change', changed);
    query = window.matchMedia?.(`(resolution: ${currentRatio()}dppx)`) ?? null;
    query?.addEventListener('change', changed);
  };
  function changed() {
    follow();
    onChange();
  }
  follow();
  return () => query?.removeEventListener('change', changed);
}

// The device pixel ratio; the component renders again when it changes.
export const useDevicePixelRatio = () => useSyncExternalStore(subscribe, currentRatio);
