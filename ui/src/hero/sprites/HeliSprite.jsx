import { HOVER } from './glide.js';
import PixelSprite from './PixelSprite.jsx';
import { HOVER_SHADOW, paint } from './pixelArt.js';

const PALETTE = {
  body: '#3d4f5c',
  dark: '#2c3a44',
  light: '#546b7a',
  glass: '#7ec8e3',
  glassD: '#4a90b8',
  rot: '#26313a',
  gun: '#1c242a',
  stripe: '#e8a13c',
  skid: '#39454d',
};

const HULL = [
  [1, 10, 6, 2, 'body'],
  [1, 12, 6, 1, 'dark'],
  [0, 8, 2, 5, 'body'],
  [0, 6, 1, 1, 'rot'],
  [0, 14, 1, 1, 'rot'],
  [7, 7, 12, 6, 'body'],
  [7, 13, 12, 2, 'dark'],
  [7, 7, 12, 1, 'light'],
  [10, 12, 7, 1, 'stripe'],
  [19, 7, 5, 5, 'glass'],
  [19, 11, 5, 1, 'glassD'],
  [24, 8, 1, 3, 'body'],
  [12, 15, 4, 2, 'gun'],
  [9, 15, 1, 3, 'skid'],
  [16, 15, 1, 3, 'skid'],
  [8, 18, 10, 1, 'skid'],
  [13, 5, 2, 2, 'rot'],
];

const FRAMES = [
  paint(PALETTE, [...HULL, [4, 4, 22, 1, 'rot']]),
  paint(PALETTE, [...HULL, [12, 3, 4, 2, 'rot']]),
];
// Counts 0..3 every 90 ms; frame 0 on 0 and 1, frame 1 on 2 and 3 (180 ms each).
const SEQUENCE = [0, 0, 1, 1];

export default function HeliSprite() {
  return <PixelSprite className="heli" width={320} height={260} cell={12} frames={FRAMES} sequence={SEQUENCE} interval={90} shadow={HOVER_SHADOW} glide={HOVER} tilted />;
}
