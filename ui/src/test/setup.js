// Shared set-up of the page's component tests: DOM matchers, a clean document and no shell
// API left behind by the previous test.
import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach, beforeEach } from 'vitest';
import { fakeCssSupports } from './cssSupports.js';
import { installWindowFocus } from './windowFocus.js';

// jsdom lacks what the Radix primitives measure with.
class NoResizeObserver {
  observe() {}
  unobserve() {}
  disconnect() {}
}
globalThis.ResizeObserver ??= NoResizeObserver;
globalThis.CSS ??= {};
globalThis.CSS.supports ??= fakeCssSupports;
if (typeof window !== 'undefined') {
  window.HTMLElement.prototype.scrollIntoView ??= function scrollIntoView() {};
  window.HTMLElement.prototype.hasPointerCapture ??= () => false;
  window.HTMLElement.prototype.releasePointerCapture ??= () => {};
  // Nor does it run the style sheet's animations.
  window.Element.prototype.getAnimations ??= () => [];
}

// findBy… and waitFor give a busy machine time; they return as soon as the page is ready.
configure({ asyncUtilTimeout: 10000 });

beforeEach(() => {
  installWindowFocus();
});

afterEach(() => {
  cleanup();
  delete globalThis.__KELVARON__;
  document.documentElement.removeAttribute('style');
});
