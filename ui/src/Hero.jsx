import { motion } from 'framer-motion';
import BackgroundEffects from './BackgroundEffects.jsx';
import { effectKey } from './heroEffects.js';
import AirshipSprite from './sprites/AirshipSprite.jsx';
import HeliSprite from './sprites/HeliSprite.jsx';
import RocketSprite from './sprites/RocketSprite.jsx';
import TrainSprite from './sprites/TrainSprite.jsx';
import './hero.css';

export const SCENE_SPRITES = {
  heli: HeliSprite,
  train: TrainSprite,
  airship: AirshipSprite,
  rocket: RocketSprite,
};

const TRAJ_PATH = 'M -30 300 C 180 60, 380 40, 520 180 S 660 330, 680 280';

const rise = (delay) => ({
  initial: { opacity: 0, y: 14 },
  animate: { opacity: 1, y: 0 },
  transition: { duration: 0.35, delay },
});

// The flight path with its travelling dot and the scene's vehicle; "none" shows nothing, an
// unknown scene the path alone.
function Scene({ scene }) {
  if (scene === 'none') return null;
  const Sprite = Object.hasOwn(SCENE_SPRITES, scene) ? SCENE_SPRITES[scene] : null;
  return (
    <div className="hero-scene">
      <svg className="traj" viewBox="0 0 640 360" preserveAspectRatio="none" aria-hidden="true">
        <path id="traj-path" d={TRAJ_PATH} />
      </svg>
      <div className="traj-dot" />
      {Sprite && <Sprite key={scene} />}
    </div>
  );
}

export default function Hero({ server, bgUrl, bgId, scene }) {
  return (
    <section className="hero">
      {bgUrl && (
        <motion.img
          key={bgUrl}
          className="hero-bg"
          src={bgUrl}
          alt=""
          draggable={false}
          initial={{ opacity: 0 }}
          animate={{ opacity: 1 }}
          transition={{ duration: 0.45 }}
        />
      )}
      <BackgroundEffects key={effectKey(bgId) ?? ''} bgId={bgId} />
      <div className="hero-shade" />
      <Scene scene={scene} />
      <div className="hero-copy">
        <motion.h1 {...rise(0.12)}>{server?.name}</motion.h1>
        <motion.div className="hero-sub" {...rise(0.19)}>
          {server?.subtitle}
        </motion.div>
      </div>
    </section>
  );
}
