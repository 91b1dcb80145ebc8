// The main view's configurations the page-at-rest tools start the launcher with: the calm view (an
// own picture without an effect, no scene), each scene over it, and each background effect.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const BUILT_IN = ['autumn', 'city', 'forest', 'mountains', 'space', 'storm', 'sunrise', 'volcano'];
const OWN = ['aurora', 'desert', 'canyon', 'ruins', 'meadow', 'lake', 'swamp', 'winter', 'birch'];
const backgroundId = (name) => (BUILT_IN.includes(name) ? `b:${name}.jpg` : `u:${name}.jpg`);

export const VIEWS = [
  { name: 'calm', backgroundId: 'u:calm.jpg', scene: 'none' },
  ...['heli', 'train', 'airship', 'rocket'].map((scene) => ({ name: `scene ${scene}`, backgroundId: 'u:calm.jpg', scene })),
  ...[...BUILT_IN, ...OWN].sort().map((name) => ({ name, backgroundId: backgroundId(name), scene: 'none' })),
];

// The views named (a scene by its name alone too), always with the calm view first; all when none is.
export function chosenViews(names) {
  if (!names.length) return VIEWS;
  return VIEWS.filter((v) => v.name === 'calm' || names.includes(v.name) || names.includes(v.name.replace('scene ', '')));
}

// A data folder whose settings select the view. The own pictures (the effects of pictures that are
// not built in come from copies named after them) are copies of a built-in one beside `binary`.
export function prepareViewData(binary, view) {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvaron-bench-'));
  const appDir = path.join(dataDir, 'community.kelvaron.launcher');
  const own = path.join(appDir, 'backgrounds');
  fs.mkdirSync(own, { recursive: true });
  const picture = path.join(path.dirname(binary), 'resources', 'backgrounds', 'space.jpg');
  for (const name of [...OWN, 'calm']) fs.copyFileSync(picture, path.join(own, `${name}.jpg`));
  fs.writeFileSync(
    path.join(appDir, 'launcher.json'),
    JSON.stringify({ settings: { nickname: 'Bench', backgroundId: view.backgroundId, scene: view.scene } }, null, 2),
  );
  return dataDir;
}

// The class the effect overlay of the view carries ('' for none).
export const expectedOverlay = (view) => (view.backgroundId === 'u:calm.jpg' ? '' : `fx fx-${view.name}`);
