const bezier = (t, p1, p2) => 3 * (1 - t) * (1 - t) * t * p1 + 3 * (1 - t) * t * t * p2 + t * t * t;

// The style sheet's ease-in-out, cubic-bezier(0.42, 0, 0.58, 1): x solved for t, then y of t.
export function easeInOut(x) {
  let lo = 0;
  let hi = 1;
  for (let n = 0; n < 30; n++) {
    const t = (lo + hi) / 2;
    if (bezier(t, 0.42, 0.58) < x) lo = t;
    else hi = t;
  }
  return bezier((lo + hi) / 2, 0, 1);
}
