// What both self-update tests stand on: an installed copy of the built launcher (so that an update
// replaces only the copy), its temporary folder on another file system where the machine has one,
// and a loopback CDN that publishes a newer build of it: the same program built as another version,
// which says so when it is tried before it may replace the installed one.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { launcherBinary, nextLauncherBinary } from './harness.mjs';

// The version the newer build says it is, asked as the launcher asks it.
const answeredVersion = (binary) => {
  const answer = execFileSync(binary, ['--identity'], { encoding: 'utf8' });
  const match = /^community\.kelvaron\.launcher (\S+)\n$/.exec(answer);
  if (!match) throw new Error(`${binary} --identity answered ${JSON.stringify(answer)}`);
  return match[1];
};

// `tag` names the test in folder names.
export function installedLauncher(tag) {
  const built = launcherBinary();
  const root = fs.mkdtempSync(path.join(os.tmpdir(), `kelvaron-${tag}-e2e-`));
  const bin = path.join(root, 'bin');
  const installed = path.join(bin, 'kelvaron-launcher');
  const tempRoot = fs.existsSync('/dev/shm') ? fs.mkdtempSync(`/dev/shm/kelvaron-${tag}-e2e-`) : path.join(root, 'tmp');
  fs.mkdirSync(bin, { recursive: true });
  fs.mkdirSync(tempRoot, { recursive: true });
  fs.copyFileSync(built, installed);
  fs.chmodSync(installed, 0o755);
  return {
    root,
    bin,
    installed,
    marker: path.join(bin, 'kelvaron-update-pending'),
    tempRoot,
    staged: path.join(tempRoot, `kelvaron-${process.getuid()}`, 'kelvaron-launcher.new'),
    newBuild: fs.readFileSync(nextLauncherBinary()),
    newVersion: answeredVersion(nextLauncherBinary()),
    remove() {
      fs.rmSync(root, { recursive: true, force: true });
      fs.rmSync(tempRoot, { recursive: true, force: true });
    },
  };
}

// Serves "/launcher/version.json" naming `published()` and the download at `file`, which answers
// `body` and counts in `downloads.count`. Resolves with { url, downloads, close }.
export async function startUpdateCdn({ published, file, body }) {
  const downloads = { count: 0 };
  let url;
  const server = http.createServer((request, response) => {
    if (request.url === '/launcher/version.json') {
      response.writeHead(200, { 'Content-Type': 'application/json' });
      response.end(JSON.stringify({ version: published(), url: `${url}${file}` }));
    } else if (request.url === file) {
      downloads.count += 1;
      response.writeHead(200, { 'Content-Type': 'application/octet-stream' });
      response.end(body);
    } else {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  url = `http://127.0.0.1:${server.address().port}`;
  return { url, downloads, close: () => new Promise((resolve) => server.close(resolve)) };
}
