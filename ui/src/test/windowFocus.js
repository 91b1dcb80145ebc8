// A stand-in for the window's activation as the page sees it: the document's focus and
// visibility, changed with the events a browser sends. Every test starts with the window active.
let focused = true;
let hidden = false;

export function installWindowFocus() {
  focused = true;
  hidden = false;
  Object.defineProperty(document, 'hasFocus', { configurable: true, value: () => focused });
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
}

// Another window was activated: the page loses the focus.
export function deactivateWindow() {
  focused = false;
  window.dispatchEvent(new Event('blur'));
}

// Minimised: the page loses the focus, then turns hidden.
export function minimiseWindow() {
  deactivateWindow();
  hidden = true;
  document.dispatchEvent(new Event('visibilitychange'));
}

// Shown again (if it was minimised) and activated.
export function activateWindow() {
  if (hidden) {
    hidden = false;
    document.dispatchEvent(new Event('visibilitychange'));
  }
  focused = true;
  window.dispatchEvent(new Event('focus'));
}
