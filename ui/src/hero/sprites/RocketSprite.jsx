import { HOVER } from './glide.js';
import PixelSprite from './PixelSprite.jsx';
import { HOVER_SHADOW, paint } from './pixelArt.js';

const PALETTE = {
  body: '#c8ccd2',
  bodyD: '#9aa0a8',
  nose: '#e05252',
  fin: '#2f6fed',
  glass: '#7ec8e3',
  flame: '#ffb040',
  flameC: '#ff7020',
};

const HULL = [
  [8, 1, 4, 2, 'nose'],
  [7, 3, 6, 2, 'nose'],
  [7, 5, 6, 10, 'body'],
  [7, 5, 1, 10, 'bodyD'],
  [9, 7, 2, 2, 'glass'],
  [7, 11, 6, 1, 'fin'],
  [5, 12, 2, 4, 'fin'],
  [13, 12, 2, 4, 'fin'],
  [8, 15, 4, 1, 'bodyD'],
];

const FRAMES = [
  paint(PALETTE, [...HULL, [8, 16, 4, 3, 'flame'], [9, 19, 2, 2, 'flameC']]),
  paint(PALETTE, [...HULL, [8, 16, 4, 4, 'flame'], [9, 20, 2, 3, 'flameC'], [10, 23, 1, 1, 'flame']]),
];
const SEQUENCE = [0, 1];

export default function RocketSprite() {
  return <PixelSprite className="heli" width={240} height={280} cell={11} frames={FRAMES} sequence={SEQUENCE} interval={140} shadow={HOVER_SHADOW} glide={HOVER} tilted />;
}
