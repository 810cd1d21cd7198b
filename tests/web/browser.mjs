// What the browser tests share: the page's folder served on a free port of
// 127.0.0.1, the system's Chromium driven headless, and a watch on every
// request the page makes.
import { chromium } from 'playwright-core';
import { accessSync, constants } from 'node:fs';
import { delimiter, join } from 'node:path';
import { serve } from '../../tools/web_server.mjs';

// The system's chromium, found on PATH.
function chromium_program() {
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    const candidate = join(dir, 'chromium');
    try { accessSync(candidate, constants.X_OK); return candidate; } catch { /* next */ }
  }
  throw new Error('no chromium on PATH (tools/install-deps --tests installs it)');
}

// Command-line options as `--name value` pairs and repeated names.
export function options(names) {
  const args = process.argv.slice(2);
  const found = {};
  for (let i = 0; i < args.length; i += 2) {
    const name = args[i].replace(/^--/, '');
    if (!names.includes(name) || i + 1 >= args.length) throw new Error(`bad option ${args[i]}`);
    (found[name] ??= []).push(args[i + 1]);
  }
  return found;
}

// Runs body(page, server) on a fresh page of a headless Chromium while root
// is served (isolated false: without the cross-origin isolation headers);
// fails when the page asked for anything but its own server.
export async function with_page(root, body, { viewport = { width: 1000, height: 760 }, isolated = true } = {}) {
  const server = await serve({ root, isolated });
  // The sandbox cannot start as root (a CI container); elsewhere it stays.
  const args = process.getuid?.() === 0 ? ['--no-sandbox'] : [];
  const browser = await chromium.launch({ executablePath: chromium_program(), args, headless: true });
  const foreign = [];
  try {
    const page = await browser.newPage({ viewport });
    page.on('request', (request) => {
      const url = request.url();
      if (!url.startsWith(server.url) && !url.startsWith('data:')) foreign.push(url);
    });
    page.on('pageerror', (error) => console.log(`page error: ${error.message}`));
    await body(page, server);
    if (foreign.length > 0) throw new Error(`the page asked for other hosts: ${foreign.join(', ')}`);
  } finally {
    await browser.close();
    await server.close();
  }
}

// Ends the test: a message and status 1 on failure.
export async function run(main) {
  try {
    await main();
  } catch (error) {
    console.error(`FAILED: ${error.message}`);
    process.exit(1);
  }
}
