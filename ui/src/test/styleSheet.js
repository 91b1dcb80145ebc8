// The page's style sheet as written, for tests of what it says and of what it does in the DOM.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const styleSheetText = () => readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../styles.css'), 'utf8');
