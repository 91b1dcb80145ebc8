// A press that starts work the native side must do once: while the work of one press is under
// way, further presses are ignored. A ref, not state, because two presses can arrive before
// React renders again.
import { useCallback, useRef } from 'react';

// `action` returns a promise (or nothing); the wrapped function gives undefined for an ignored call.
export function useOneAtATime(action) {
  const running = useRef(false);
  const latest = useRef(action);
  latest.current = action;
  return useCallback((...args) => {
    if (running.current) return undefined;
    running.current = true;
    const release = () => {
      running.current = false;
    };
    let work;
    try {
      work = Promise.resolve(latest.current(...args));
    } catch (error) {
      release();
      throw error;
    }
    work.then(release, release);
    return work;
  }, []);
}
