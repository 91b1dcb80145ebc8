import { HOVER } from './glide.js';
import PixelSprite from './PixelSprite.jsx';
import { HOVER_SHADOW, paint } from './pixelArt.js';

const PALETTE = {
  hull: '#5a6672',
  hullD: '#3e4852',
  hullL: '#74828e',
  brass: '#c4963e',
  brassD: '#8c6628',
  glass: '#7ec8e3',
  prop: '#26313a',
  rope: '#8a6a3b',
};

const HULL = [
  [4, 4, 20, 8, 'hull'],
  [6, 3, 16, 1, 'hullL'],
  [6, 12, 16, 1, 'hullD'],
  [2, 6, 2, 4, 'hull'],
  [24, 6, 3, 4, 'hullD'],
  [4, 7, 20, 1, 'brass'],
  [4, 9, 20, 1, 'brassD'],
  [25, 4, 3, 2, 'hullD'],
  [25, 10, 3, 2, 'hullD'],
  [9, 14, 8, 4, 'brassD'],
  [9, 14, 8, 1, 'brass'],
  [10, 15, 2, 2, 'glass'],
  [14, 15, 2, 2, 'glass'],
  [10, 12, 1, 2, 'rope'],
  [15, 12, 1, 2, 'rope'],
  [28, 7, 1, 2, 'prop'],
];

const FRAMES = [
  paint(PALETTE, [...HULL, [29, 5, 1, 6, 'prop']]),
  paint(PALETTE, [...HULL, [29, 7, 2, 2, 'prop']]),
];
// As the helicopter: 110 ms counts, 220 ms a frame.
const SEQUENCE = [0, 0, 1, 1];

export default function AirshipSprite() {
  return <PixelSprite className="heli" width={320} height={200} cell={10} frames={FRAMES} sequence={SEQUENCE} interval={110} shadow={HOVER_SHADOW} glide={HOVER} tilted />;
}
