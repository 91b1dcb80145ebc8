import { useState } from 'react';
import BackgroundEffects from './BackgroundEffects.jsx';
import FlightPath from './FlightPath.jsx';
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

// The flight path and the scene's vehicle; "none" shows nothing, an unknown scene the path alone.
function Scene({ scene, paused }) {
  if (scene === 'none') return null;
  const Sprite = Object.hasOwn(SCENE_SPRITES, scene) ? SCENE_SPRITES[scene] : null;
  return (
    <div className="hero-scene">
      {Sprite && <Sprite key={scene} />}
      <FlightPath paused={paused} />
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
