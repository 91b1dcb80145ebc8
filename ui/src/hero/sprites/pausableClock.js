// A clock that runs only while told to: the milliseconds it has run. Motion read from it holds
// where it was while the window is inactive and goes on from there.
export function pausableClock() {
  let total = 0;
  let since = null;
  return {
    read: () => (since === null ? total : total + performance.now() - since),
    run() {
      since ??= performance.now();
    },
    hold() {
      if (since === null) return;
      total += performance.now() - since;
      since = null;
    },
  };
}
