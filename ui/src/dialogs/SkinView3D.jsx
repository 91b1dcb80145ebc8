import { useEffect, useRef, useState } from 'react';
import { IdleAnimation, SkinViewer } from 'skinview3d';
import { useWindowActive } from '../lib/windowActivity.js';

const errorBox = (size) => ({
  width: size,
  height: size,
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  color: '#ff6b6b',
  font: '11px monospace',
  textAlign: 'center',
  padding: 8,
});

// The skin turning in 3D on a canvas; when the web view cannot give the library a 3D context,
// the box says why instead. Like the hero, it holds still while the window is inactive or
// minimised, and its animation goes on from where it stopped.
export default function SkinView3D({ base64, model, size = 168 }) {
  const canvas = useRef(null);
  const shown = useRef(null);
  const [error, setError] = useState(null);
  const active = useWindowActive();

  useEffect(() => {
    if (!canvas.current) return undefined;
    setError(null);
    let viewer;
    try {
      viewer = new SkinViewer({
        canvas: canvas.current,
        width: size,
        height: size,
        skin: `data:image/png;base64,${base64}`,
        model: model === 'slim' ? 'slim' : 'default',
        animation: new IdleAnimation(),
      });
      viewer.camera.position.set(0, 20, 42);
      viewer.camera.lookAt(0, 20, 0);
    } catch (e) {
      setError(e?.message || String(e));
      return undefined;
    }
    shown.current = viewer;
    return () => {
      shown.current = null;
      try {
        viewer.dispose();
      } catch {
        // a viewer that fails to let go has nothing left to show
      }
    };
  }, [base64, model, size]);

  // The library stops drawing and its animation clock together, and starts both again.
  useEffect(() => {
    if (shown.current) shown.current.renderPaused = !active;
  }, [active, base64, model, size]);

  if (error !== null) return <div style={errorBox(size)}>Скин 3D: {error}</div>;
  return <canvas ref={canvas} width={size} height={size} />;
}
