import { useEffect, useRef, useState } from 'react';
import BackgroundEffects from './BackgroundEffects.jsx';
import { useFramesAfterFirst } from '../lib/framesAfterFirst.js';
import { effectKey } from '../lib/heroEffects.js';
import { useWindowActive } from '../lib/windowActivity.js';
import AirshipSprite from './sprites/AirshipSprite.jsx';
import HeliSprite from './sprites/HeliSprite.jsx';
import RocketSprite from './sprites/RocketSprite.jsx';
import TrainSprite from './sprites/TrainSprite.jsx';

export const SCENE_SPRITES = {
  heli: HeliSprite,
  train: TrainSprite,
  airship: AirshipSprite,
  rocket: RocketSprite,
};

const TRAJ_PATH = 'M -30 300 C 180 60, 380 40, 520 180 S 660 330, 680 280';
// The dot's own graphic is this many of the path's units square (the dot and its glow), so that
// a translation in percent of its size is one in the path's units.
const DOT_BOX = 28;
const DOT_LAP_MS = 7000;
const DOT_STOPS = 120;

// The dot's way along the path at an even pace, as points between which it moves in straight
// lines (far shorter than the path's bends): a transform the compositor plays on its own, so the
// path is not repainted for the dot.
function dotKeyframes(path) {
  const length = path.getTotalLength();
  const share = (units) => ((units / DOT_BOX - 0.5) * 100).toFixed(3);
  return Array.from({ length: DOT_STOPS + 1 }, (_, n) => {
    const { x, y } = path.getPointAtLength((length * n) / DOT_STOPS);
    return { transform: `translate(${share(x)}%, ${share(y)}%)` };
  });
}

// The path with its travelling dot. The dot's motion is not the style sheet's, so it is held
// here while the window is inactive.
function FlightPath({ paused }) {
  const path = useRef(null);
  const dot = useRef(null);
  const travel = useRef(null);
  useEffect(() => {
    if (!path.current?.getTotalLength || !dot.current?.animate) return undefined;
    const motion = dot.current.animate(dotKeyframes(path.current), { duration: DOT_LAP_MS, iterations: Infinity });
    travel.current = motion;
    return () => {
      motion.cancel();
      travel.current = null;
    };
  }, []);
  useEffect(() => {
    if (paused) travel.current?.pause();
    else travel.current?.play();
  }, [paused]);
  return (
    <>
      <svg className="traj" viewBox="0 0 640 360" preserveAspectRatio="none" aria-hidden="true">
        <path ref={path} d={TRAJ_PATH} />
      </svg>
      <svg ref={dot} className="traj-dot" viewBox={`${-DOT_BOX / 2} ${-DOT_BOX / 2} ${DOT_BOX} ${DOT_BOX}`} preserveAspectRatio="none" aria-hidden="true">
        <circle r="5" />
      </svg>
    </>
  );
}

// The flight path and the scene's vehicle; "none" shows nothing, an unknown scene the path alone.
function Scene({ scene, paused }) {
  if (scene === 'none') return null;
  const Sprite = Object.hasOwn(SCENE_SPRITES, scene) ? SCENE_SPRITES[scene] : null;
  return (
    <div className="hero-scene">
      <FlightPath paused={paused} />
      {Sprite && <Sprite key={scene} />}
    </div>
  );
}

// While the window is inactive or minimised its endless motion holds still (the engine then
// draws no frames) and goes on from there once the window is active again. The moving layers
// (effects and scene) join two frames after the hero's first, so that the view shows sooner.
export default function Hero({ server, bgUrl, bgId, scene }) {
  const paused = !useWindowActive();
  // A picture that cannot be decoded is left out: the hero's own colour shows, not a broken mark.
  const [brokenUrl, setBrokenUrl] = useState(null);
  const moving = useFramesAfterFirst(2);
  return (
    <section className={paused ? 'hero hero-paused' : 'hero'}>
      {/* A new picture is a new element, so that the style sheet's fade-in plays for it. */}
      {bgUrl && bgUrl !== brokenUrl && (
        <img key={bgUrl} className="hero-bg" src={bgUrl} alt="" draggable={false} onError={() => setBrokenUrl(bgUrl)} />
      )}
      {moving && <BackgroundEffects key={effectKey(bgId) ?? ''} bgId={bgId} />}
      <div className="hero-shade" />
      {moving && <Scene scene={scene} paused={paused} />}
      <div className="hero-copy">
        <h1>{server?.name}</h1>
        <div className="hero-sub">{server?.subtitle}</div>
      </div>
    </section>
  );
}
