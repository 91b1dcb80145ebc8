import BackgroundEffects from './BackgroundEffects.jsx';
import { effectKey } from '../lib/heroEffects.js';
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

// The flight path with its travelling dot and the scene's vehicle; "none" shows nothing, an
// unknown scene the path alone.
function Scene({ scene }) {
  if (scene === 'none') return null;
  const Sprite = Object.hasOwn(SCENE_SPRITES, scene) ? SCENE_SPRITES[scene] : null;
  return (
    <div className="hero-scene">
      <svg className="traj" viewBox="0 0 640 360" preserveAspectRatio="none" aria-hidden="true">
        <path id="traj-path" d={TRAJ_PATH} />
        <circle className="traj-dot" r="5">
          <animateMotion dur="7s" repeatCount="indefinite">
            <mpath href="#traj-path" />
          </animateMotion>
        </circle>
      </svg>
      {Sprite && <Sprite key={scene} />}
    </div>
  );
}

export default function Hero({ server, bgUrl, bgId, scene }) {
  return (
    <section className="hero">
      {/* A new picture is a new element, so that the style sheet's fade-in plays for it. */}
      {bgUrl && <img key={bgUrl} className="hero-bg" src={bgUrl} alt="" draggable={false} />}
      <BackgroundEffects key={effectKey(bgId) ?? ''} bgId={bgId} />
      <div className="hero-shade" />
      <Scene scene={scene} />
      <div className="hero-copy">
        <h1>{server?.name}</h1>
        <div className="hero-sub">{server?.subtitle}</div>
      </div>
    </section>
  );
}
