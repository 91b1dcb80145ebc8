// Workshop works as the native side lists them, for catalogues scripted in the page
// (scripted_shell.mjs).

export const theme = {
  name: 'x', author: 'x', bgId: null,
  bg: '#060a12', panel: '#0a0e18', panel2: '#0d1220', line: '#161c2c', line2: '#1d2537', line3: '#273142',
  chip: '#111726', chipHover: '#18202f', accent: '#3d6cf0', accentHover: '#4d7cf8',
  accentSoft: 'rgba(61,108,240,0.16)', cyan: '#4fc3e8',
};

// A work nobody has installed or liked yet.
export const work = (id, title, author, description) => ({
  id, title, author, description, theme: { ...theme, name: title, author },
  preview: null, likes: 3, downloads: 7, created: 1, installed: false, liked: false,
});
