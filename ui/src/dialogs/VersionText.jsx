import { useEffect, useState } from 'react';
import { api } from '../lib/bridge.js';

// The launcher's own version, asked once; nothing until (or unless) it answers.
export default function VersionText() {
  const [version, setVersion] = useState('');
  useEffect(() => {
    let live = true;
    api.app.version().then(
      (text) => live && setVersion(text),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  return version;
}
