import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The page is served from the launcher's own origin; relative references keep the
// document independent of where the shell mounts it.
export default defineConfig({
  base: './',
  plugins: [react()],
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    // One script module and one style sheet: no split chunks, no preload helper.
    modulePreload: { polyfill: false },
    rollupOptions: { output: { inlineDynamicImports: true } },
  },
  test: {
    // Components render into a DOM; the pure modules do not mind having one.
    environment: 'jsdom',
    include: ['src/**/*.test.{js,jsx}'],
    setupFiles: ['src/test/setup.js'],
    // Typing and rendering slow down a lot on a busy machine; the tests wait on events, not time.
    testTimeout: 30000,
  },
});
