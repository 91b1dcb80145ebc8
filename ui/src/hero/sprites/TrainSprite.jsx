import { SLIDE } from './glide.js';
import PixelSprite from './PixelSprite.jsx';
import { RAIL_SHADOW, paint } from './pixelArt.js';

const PALETTE = {
  loc: '#b45309',
  locD: '#7c2d12',
  tank: '#546b7a',
  tankD: '#39454d',
  wheel: '#1c242a',
  win: '#7ec8e3',
};

const FRAMES = [
  paint(PALETTE, [
    [0, 16, 30, 1, 'wheel'],
    [2, 8, 8, 6, 'loc'],
    [2, 13, 8, 2, 'locD'],
    [3, 9, 2, 2, 'win'],
    [6, 9, 2, 2, 'win'],
    [1, 6, 2, 4, 'locD'],
    [3, 7, 6, 1, '#e8a13c'],
    [3, 14, 2, 2, 'wheel'],
    [7, 14, 2, 2, 'wheel'],
    [12, 8, 8, 6, 'tank'],
    [12, 12, 8, 2, 'tankD'],
    [14, 13, 2, 2, 'wheel'],
    [18, 13, 2, 2, 'wheel'],
    [22, 11, 7, 3, 'tankD'],
    [23, 8, 2, 3, '#8a6a3b'],
    [26, 9, 2, 2, '#8a6a3b'],
    [24, 13, 2, 2, 'wheel'],
    [27, 13, 1, 2, 'wheel'],
  ]),
];

// One frame, drawn once.
export default function TrainSprite() {
  return <PixelSprite className="train" width={380} height={220} cell={12} frames={FRAMES} shadow={RAIL_SHADOW} glide={SLIDE} />;
}
