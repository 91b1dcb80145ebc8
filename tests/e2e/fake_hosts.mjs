// Loopback stand-ins for the launcher's outside hosts, and the small pieces their content needs:
// SHA-1 digests and ZIP archives.
import crypto from 'node:crypto';
import http from 'node:http';
import zlib from 'node:zlib';

export const sha1 = (bytes) => crypto.createHash('sha1').update(bytes).digest('hex');

const readBody = (request) =>
  new Promise((resolve, reject) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => resolve(Buffer.concat(chunks)));
    request.on('error', reject);
  });

/**
 * A host of fixed files and computed answers on 127.0.0.1, recording every request it receives.
 *   routes: Map of "<METHOD> <path>" to a reply or to a function (request, body) => reply;
 *           a reply is a Buffer or string (200) or { status, type, body, location }.
 *   port:   0 (the default) for a free port chosen now, or a fixed one.
 * Unknown paths answer 404. `requests` holds "<name> <METHOD> <path>" in arrival order.
 */
export async function startFakeHost(name, { port = 0, routes = new Map(), requests = [] } = {}) {
  const server = http.createServer(async (request, response) => {
    const body = await readBody(request);
    requests.push(`${name} ${request.method} ${request.url}`);
    let reply = routes.get(`${request.method} ${request.url}`);
    if (typeof reply === 'function') reply = await reply(request, body);
    if (reply === undefined) reply = { status: 404, body: 'not found' };
    if (typeof reply === 'string' || Buffer.isBuffer(reply)) reply = { body: reply };
    const headers = { 'Content-Type': reply.type ?? 'application/octet-stream' };
    if (reply.location) headers.Location = reply.location;
    response.writeHead(reply.status ?? 200, headers);
    response.end(reply.body ?? '');
  });
  await new Promise((resolve, reject) => {
    server.once('error', (error) =>
      reject(new Error(`the fake ${name} cannot listen on 127.0.0.1:${port}: ${error.code ?? error.message}`)),
    );
    server.listen(port, '127.0.0.1', resolve);
  });
  return {
    name,
    routes,
    url: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((resolve) => {
      server.closeAllConnections?.();
      server.close(() => resolve());
    }),
  };
}

// The outside hosts of the e2e launcher (kelvaron-launcher-e2e), each with the environment
// variable through which that launcher learns, at start, where the fake of the host listens.
export const endpointVariables = Object.freeze({
  auth: 'KV_E2E_AUTH_URL',
  cdn: 'KV_E2E_CDN_URL',
  meta: 'KV_E2E_MOJANG_META_URL',
  piston: 'KV_E2E_MOJANG_PISTON_URL',
  assets: 'KV_E2E_ASSETS_URL',
  runtime: 'KV_E2E_RUNTIME_URL',
  maven: 'KV_E2E_LOADER_REPO_URL',
});

/**
 * One fake per outside host of the e2e launcher, each on a free port of its own, so that runs at
 * the same time on one machine never meet. Their routes start empty (unknown paths answer 404);
 * fill `hosts.<name>.routes` before the launcher asks.
 *   routes:   optional { <host name>: [["<METHOD> <path>", reply], ...] }
 *   requests: shared request record, as for startFakeHost
 * Gives back { hosts, urls, env, close }; pass `env` to startLauncher with the e2e binary.
 */
export async function startEndpointFakes({ routes = {}, requests = [] } = {}) {
  const hosts = {};
  try {
    for (const name of Object.keys(endpointVariables)) {
      hosts[name] = await startFakeHost(name, { routes: new Map(routes[name] ?? []), requests });
    }
  } catch (error) {
    await Promise.all(Object.values(hosts).map((host) => host.close()));
    throw error;
  }
  const urls = Object.fromEntries(Object.entries(hosts).map(([name, host]) => [name, host.url]));
  const env = Object.fromEntries(Object.entries(endpointVariables).map(([name, variable]) => [variable, urls[name]]));
  return { hosts, urls, env, close: () => Promise.all(Object.values(hosts).map((host) => host.close())) };
}

export const jsonReply = (value, status = 200) => ({ status, type: 'application/json', body: JSON.stringify(value) });

// A ZIP archive as a Windows tool writes one: DEFLATE entries, folder entries ending in "/",
// MS-DOS attributes (so no Unix modes), UTF-8 names.
export function zipArchive(entries) {
  const parts = [];
  const directory = [];
  let offset = 0;
  for (const { name, data = Buffer.alloc(0) } of entries) {
    const nameBytes = Buffer.from(name, 'utf8');
    const folder = name.endsWith('/');
    const packed = folder ? Buffer.alloc(0) : zlib.deflateRawSync(data);
    const method = folder ? 0 : 8;
    const crc = zlib.crc32(data);

    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x0800, 6);
    local.writeUInt16LE(method, 8);
    local.writeUInt16LE(0x0021, 12);  // 1980-01-01
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(packed.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    parts.push(local, nameBytes, packed);

    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(0x0800, 8);
    central.writeUInt16LE(method, 10);
    central.writeUInt16LE(0x0021, 14);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(packed.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(folder ? 0x10 : 0x20, 38);
    central.writeUInt32LE(offset, 42);
    directory.push(central, nameBytes);
    offset += local.length + nameBytes.length + packed.length;
  }
  const central = Buffer.concat(directory);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(central.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...parts, central, end]);
}
