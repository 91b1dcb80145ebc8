import { useState } from 'react';

// A picture, or `placeholder` while there is none or when it does not decode (an empty file, or
// text under a picture's name): the engine would show its broken-picture mark with the
// alternative text spilling over the box.
export default function PictureOrPlaceholder({ src, alt, className, placeholder = null }) {
  const [broken, setBroken] = useState(null);
  if (!src || src === broken) return placeholder;
  return <img className={className} src={src} alt={alt} draggable={false} onError={() => setBroken(src)} />;
}
