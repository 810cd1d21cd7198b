// A static file server for the project's page, on 127.0.0.1 only. Every
// answer carries the cross-origin isolation headers that threads in a page
// need (SharedArrayBuffer).
//   node tools/web_server.mjs --root DIR [--port N]   (N 0: any free port)
// Imported, serve({root, port, isolated}) resolves to {url, close, requests},
// where requests lists every path asked for; isolated false leaves the
// isolation headers out (as a plain server would).
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript',
  '.wasm': 'application/wasm', '.css': 'text/css', '.png': 'image/png', '.svg': 'image/svg+xml',
  '.json': 'application/json', '.bmp': 'image/bmp', '.txt': 'text/plain; charset=utf-8',
};

const ISOLATION = {
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'require-corp',
  'Cross-Origin-Resource-Policy': 'same-origin',
  'Cache-Control': 'no-store',
};

// The file a request path names inside root, or null when it leaves root.
function file_for(root, url_path) {
  let path;
  try { path = decodeURIComponent(url_path.split('?')[0].split('#')[0]); } catch { return null; }
  const full = normalize(join(root, path));
  if (full !== root && !full.startsWith(root + sep)) return null;
  return full;
}

export function serve({ root, port = 0, isolated = true }) {
  const headers = isolated ? ISOLATION : { 'Cache-Control': 'no-store' };
  root = resolve(root);
  const requests = [];
  const server = createServer(async (req, res) => {
    requests.push(req.url);
    let file = file_for(root, req.url);
    let body = null;
    try {
      if (file !== null && (await stat(file)).isDirectory()) file = join(file, 'index.html');
      if (file !== null) body = await readFile(file);
    } catch { body = null; }
    if (body === null || (req.method !== 'GET' && req.method !== 'HEAD')) {
      res.writeHead(body === null ? 404 : 405, { 'Content-Type': 'text/plain', ...headers });
      res.end(body === null ? 'not found\n' : 'method not allowed\n');
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
                         'Content-Length': body.length, ...headers });
    res.end(req.method === 'HEAD' ? undefined : body);
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => {
      done({ url: `http://127.0.0.1:${server.address().port}/`, requests,
             close: () => new Promise((closed) => { server.closeAllConnections(); server.close(closed); }) });
    });
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const value = (name, fallback) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : fallback; };
  const root = value('--root', null);
  const port = Number(value('--port', '8080'));
  if (root === null || !Number.isInteger(port) || port < 0 || port > 65535) {
    console.error('web_server: usage: node tools/web_server.mjs --root DIR [--port N]');
    process.exit(2);
  }
  try {
    const { url } = await serve({ root, port });
    console.log(`Serving ${root} on ${url} (Ctrl+C stops)`);
  } catch (e) {
    console.error(`web_server: cannot serve on 127.0.0.1:${port}: ${e.message}`);
    process.exit(1);
  }
}
