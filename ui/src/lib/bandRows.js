// The aurora's bands lean and sway: each is a blurred band sheared from -10° to 6° while it slides
// from -30 px to 34 px. The engine composites a sheared layer pixel by pixel on its slow path, so a
// band is cut into rows that only slide sideways: each row by the band's slide plus its own share
// of the shear, (row centre - band centre) × tan(angle). Between the two ends tan is close enough
// to a straight line (well under a pixel for any band height) that each row's slide is keyframed
// linearly, under the band's own easing.
// Before its delay is over a band stands still, leaning at restDeg.
export const SWAY = { fromDeg: -10, toDeg: 6, fromPx: -30, toPx: 34, restDeg: -8 };
// The style sheet's blur(22px) reaches three deviations past the band's box; the rows cover it.
export const BLUR_REACH = 66;
// A fixed number of rows for any window size: rows added at a resize would start their motion
// anew, out of step with the rest of their band. Each row is a layer the engine moves every frame;
// in a 22 px blur sixteen rows give the sheared band to within a few levels.
export const BAND_ROWS = 16;
// The style sheet's fx-sway holds the easing sampled at this many equal parts of a sway; a row
// steps through each part at SWAY_PICTURES_PER_SECOND.
export const SWAY_PARTS = 15;
export const SWAY_PICTURES_PER_SECOND = 30;

const tan = (deg) => Math.tan((deg * Math.PI) / 180);
const round = (x) => Math.round(x * 100) / 100;

// The rows of a band bandHeight px high (px, relative to the band's box): where each starts, how
// high it is (whole pixels, so that neighbours meet without a seam), where it stands at the start
// of a sway, how far it slides, and where it stands before the band's delay is over.
export function bandRows(bandHeight, rows = BAND_ROWS) {
  const height = Math.max(1, Math.ceil((bandHeight + 2 * BLUR_REACH) / rows));
  const centre = bandHeight / 2;
  return Array.from({ length: rows }, (_, i) => {
    const top = i * height - BLUR_REACH;
    const lean = top + height / 2 - centre;
    const from = SWAY.fromPx + lean * tan(SWAY.fromDeg);
    const to = SWAY.toPx + lean * tan(SWAY.toDeg);
    return { top, height, from: round(from), span: round(to - from), rest: round(lean * tan(SWAY.restDeg)) };
  });
}

// The steps of one part of a sway lasting durationS seconds. Durations and delays in whole
// thirtieths of a second put every band's steps on the same beat.
export function swaySteps(durationS) {
  return Math.max(1, Math.round((durationS * SWAY_PICTURES_PER_SECOND) / SWAY_PARTS));
}
