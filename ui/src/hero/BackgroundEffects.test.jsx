import { render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import BackgroundEffects from './BackgroundEffects.jsx';

// The engine's animations of the overlay as the page sees them: one for each element under it,
// lasting its inline duration (the layers the style sheet's 5 s), and the timing the page gives it.
let animations;
function engineAnimations() {
  return [...this.querySelectorAll('*')].map((element) => {
    const inline = element.style.animationDuration;
    const animation = { duration: inline ? Number(inline.replace(/s$/, '')) * 1000 : 5000, easing: 'linear' };
    animation.effect = {
      getTiming: () => ({ duration: animation.duration, easing: animation.easing }),
      updateTiming: ({ easing }) => (animation.easing = easing),
    };
    animations.push(animation);
    return animation;
  });
}

afterEach(() => vi.restoreAllMocks());

describe('effect overlay', () => {
  it.each(['b:city.jpg', 'b:volcano.jpg', 'u:swamp.png', 'u:aurora.jpg'])('steps every animation of %s once a beat through its round', (bgId) => {
    animations = [];
    vi.spyOn(Element.prototype, 'getAnimations').mockImplementation(engineAnimations);
    render(<BackgroundEffects bgId={bgId} />);
    expect(animations.length).toBeGreaterThan(0);
    for (const { duration, easing } of animations) expect(easing).toBe(`steps(${Math.round((duration * 30) / 1000)})`);
  });
});
