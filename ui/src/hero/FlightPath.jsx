import { useEffect, useRef } from 'react';
import { useDevicePixelRatio } from '../lib/devicePixelRatio.js';
import { colourParts, DASHES, drawDashStrips, tintStrips } from './dashStrips.js';

const TRAJ_PATH = 'M -30 300 C 180 60, 380 40, 520 180 S 660 330, 680 280';
// The path's units: a 640 × 360 box stretched over 560 × 400 px, 40 px up and left of the scene.
const UNITS = { width: 640, height: 360 };
const BOX = { left: -40, top: -40, width: 560, height: 400 };
const SCALE = { x: BOX.width / UNITS.width, y: BOX.height / UNITS.height };

// The dot's own graphic is this many of the path's units square (the dot and its glow), so that
// a translation in percent of its size is one in the path's units. It goes round the path every
// 7 s in steps of 1/30 s, on the same beat as the dashes.
const DOT_BOX = 28;
const DOT = { lapMs: 7000, stops: 120, steps: 210 };

// The dot's way along the path at an even pace, as points between which it moves in straight
// lines (far shorter than the path's bends): a transform the compositor plays on its own.
function dotKeyframes(path) {
  const length = path.getTotalLength();
  const share = (units) => ((units / DOT_BOX - 0.5) * 100).toFixed(3);
  return Array.from({ length: DOT.stops + 1 }, (_, n) => {
    const { x, y } = path.getPointAtLength((length * n) / DOT.stops);
    return { transform: `translate(${share(x)}%, ${share(y)}%)` };
  });
}

// The path's bounds in px from the scene's corner, a few px to spare for the stroke.
function pathArea(path) {
  const bounds = path.getBBox();
  const spare = 4;
  const left = Math.floor(BOX.left + bounds.x * SCALE.x) - spare;
  const top = Math.floor(BOX.top + bounds.y * SCALE.y) - spare;
  const width = Math.ceil(bounds.width * SCALE.x) + 2 * spare;
  const height = Math.ceil(bounds.height * SCALE.y) + 2 * spare;
  return { left, top, width, height };
}

// Where the path lies in the area: its data, its px a unit, and its origin from the area's corner.
const lineIn = (area) => ({ d: TRAJ_PATH, scale: SCALE, origin: { x: BOX.left - area.left, y: BOX.top - area.top } });

// The theme's second accent, which the path is drawn in.
const currentCyan = () => getComputedStyle(document.documentElement).getPropertyValue('--cyan').trim();

// Puts the strips (places and sizes in device px) in their cells under `host`, in place of what
// was there, and starts their slide; gives back the animations. A cell stands at its device px
// over `ratio` CSS px, so that cells and strips fall on whole device px at any ratio.
function showStrips(host, strips, ratio) {
  const css = (devicePx) => `${devicePx / ratio}px`;
  const cells = strips.map(({ x, y, side, pitch, strip }) => {
    const cell = document.createElement('div');
    cell.className = 'traj-cell';
    Object.assign(cell.style, { left: css(x), top: css(y), width: css(side), height: css(side) });
    Object.assign(strip.style, { width: css(side), height: css(pitch * DASHES.steps) });
    cell.append(strip);
    return cell;
  });
  host.replaceChildren(...cells);
  const timing = { id: 'dashmove', duration: DASHES.roundMs, iterations: Infinity, easing: `steps(${DASHES.steps})` };
  return strips.map(({ pitch, strip }) =>
    strip.animate([{ transform: 'translateY(0)' }, { transform: `translateY(-${css(pitch * DASHES.steps)})` }], timing));
}

// Puts `animation` on the beat of `beat`: both step every 1/30 s from their start.
function keepBeat(animation, beat) {
  if (!beat) return;
  if (beat.startTime != null) animation.startTime = beat.startTime;
  else animation.currentTime = beat.currentTime;
}

// The path's dashes and its travelling dot, both moved by the compositor in steps of 1/30 s;
// they hold while the window is inactive. The dashes are drawn again when the device pixel ratio
// changes, and tinted again when the theme's `--cyan` does.
export default function FlightPath({ paused }) {
  const ratio = useDevicePixelRatio();
  const path = useRef(null);
  const dashes = useRef(null);
  const dot = useRef(null);
  const dotMotion = useRef(null);
  const shown = useRef({ strips: [], animations: [], cyan: null });
  const held = useRef(paused);
  held.current = paused;

  // The dot, from the start; and, when the path goes, whatever it shows.
  useEffect(() => {
    const line = path.current;
    const host = dashes.current;
    if (!line?.getTotalLength || !dot.current.animate) return undefined;
    const animation = dot.current.animate(dotKeyframes(line), { duration: DOT.lapMs, iterations: Infinity, easing: `steps(${DOT.steps})` });
    if (held.current) animation.pause();
    dotMotion.current = animation;
    return () => {
      animation.cancel();
      shown.current.animations.forEach((strip) => strip.cancel());
      host.replaceChildren();
      dotMotion.current = null;
      shown.current = { strips: [], animations: [], cyan: null };
    };
  }, []);

  // The strips, drawn for the ratio in slices and shown in place of the last ones once whole,
  // tinted in the current colour and on the dot's beat.
  useEffect(() => {
    const line = path.current;
    const host = dashes.current;
    if (!line?.getBBox || !host.animate) return undefined;
    const area = pathArea(line);
    Object.assign(host.style, { left: `${area.left}px`, top: `${area.top}px`, width: `${area.width}px`, height: `${area.height}px` });
    return drawDashStrips(lineIn(area), area, ratio, (strips) => {
      shown.current.animations.forEach((strip) => strip.cancel());
      shown.current = { strips, animations: [], cyan: null };
      tint(host);
      const animations = showStrips(host, strips, ratio);
      animations.forEach((animation) => {
        keepBeat(animation, dotMotion.current);
        if (held.current) animation.pause();
      });
      shown.current.animations = animations;
    });
  }, [ratio]);

  // The theme's colours are the root element's: the strips follow its `--cyan`.
  useEffect(() => {
    const host = dashes.current;
    const watch = new MutationObserver(() => tint(host));
    watch.observe(document.documentElement, { attributes: true, attributeFilter: ['style', 'class'] });
    return () => watch.disconnect();
  }, []);

  // Tints the strips shown in the current `--cyan` unless they have it already; its alpha is the
  // host's opacity, so that tinting again never thins the dashes.
  function tint(host) {
    const cyan = currentCyan();
    if (cyan === shown.current.cyan) return;
    const { opaque, alpha } = colourParts(cyan);
    tintStrips(shown.current.strips, opaque);
    host.style.opacity = alpha < 1 ? String(alpha) : '';
    shown.current.cyan = cyan;
  }

  useEffect(() => {
    [dotMotion.current, ...shown.current.animations].forEach((animation) => animation && (paused ? animation.pause() : animation.play()));
  }, [paused]);

  return (
    <>
      <svg className="traj" viewBox={`0 0 ${UNITS.width} ${UNITS.height}`} preserveAspectRatio="none" aria-hidden="true">
        <path ref={path} id="traj-path" d={TRAJ_PATH} />
      </svg>
      <div ref={dashes} className="traj-dashes" aria-hidden="true" />
      <svg ref={dot} className="traj-dot" viewBox={`${-DOT_BOX / 2} ${-DOT_BOX / 2} ${DOT_BOX} ${DOT_BOX}`} preserveAspectRatio="none" aria-hidden="true">
        <circle r="5" />
      </svg>
    </>
  );
}
