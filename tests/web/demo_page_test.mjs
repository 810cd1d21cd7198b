// The demo's page in a headless Chromium: it draws frames, takes the
// page's query as its environment, asks for nothing but its own server,
// every link on it and in the API reference resolves, and Escape ends the
// demo with a last frame that says so. Saves a screenshot of the page.
//   node demo_page_test.mjs --root WWW --screenshot OUT.png
import { options, run, with_page } from './browser.mjs';

// The canvas's pixels, as a string to compare.
const canvas_pixels = (page) => page.evaluate(() => {
  const canvas = document.getElementById('canvas');
  return Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data
    .filter((_, i) => i % 4 !== 3 && i % 97 === 0)).join(',');
});

const frames_change = async (page) => {
  const first = await canvas_pixels(page);
  await page.waitForTimeout(150);
  return first !== await canvas_pixels(page);
};

// Every link of an HTML page, resolved against its address.
const links_of = (html, base) =>
  [...html.matchAll(/<a\s[^>]*href="([^"]*)"/g)].map((m) => new URL(m[1].replaceAll('&amp;', '&'), base));

// Checks every link of the pages from start on whose address begins with
// scope: each must name a file the server has and, when it has one, an
// anchor that page has. Links that leave the server fail as well: nothing
// here may depend on other hosts.
async function check_links(server, start, scope) {
  const seen = new Map();  // page address without anchor -> its text
  const bad = [];
  const queue = [new URL(start)];
  let checked = 0;
  while (queue.length > 0) {
    const url = queue.shift();
    if (url.origin !== new URL(server.url).origin) { bad.push(`${url} (another host)`); continue; }
    const address = url.origin + url.pathname;
    if (!seen.has(address)) {
      const response = await fetch(address);
      const text = response.ok ? await response.text() : null;
      seen.set(address, text);
      if (text === null) bad.push(`${address} (${response.status})`);
      else if (address.endsWith('.html') && address.startsWith(scope))
        for (const link of links_of(text, address)) queue.push(link);
    }
    ++checked;
    const text = seen.get(address);
    const anchor = decodeURIComponent(url.hash.slice(1));
    if (text && anchor && !new RegExp(`(id|name)="${anchor.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}"`).test(text))
      bad.push(`${url} (no such anchor)`);
  }
  if (bad.length > 0) throw new Error(`links that do not resolve:\n  ${bad.join('\n  ')}`);
  return { checked, pages: seen.size };
}

await run(async () => {
  const o = options(['root', 'screenshot']);
  await with_page(o.root[0], async (page, server) => {
    await page.goto(`${server.url}index.html?simd=scalar&threads=1`);
    await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun, null, { timeout: 60_000 });
    const env = await page.evaluate(() => [Module.ENV.VRELL_SIMD, Module.ENV.VRELL_THREADS]);
    if (env[0] !== 'scalar' || env[1] !== '1') throw new Error(`the query gave the environment ${env}`);
    if (!(await frames_change(page))) throw new Error('the demo draws no new frames');

    // The page as a user sees it, for the screenshot: a button held on the
    // canvas while the pointer moves spawns rings there.
    await page.goto(`${server.url}`);
    await page.waitForFunction(() => Module.calledRun, null, { timeout: 60_000 });
    const box = await page.locator('#canvas').boundingBox();
    await page.mouse.move(box.x + 260, box.y + 240);
    await page.mouse.down();
    for (let i = 1; i <= 12; ++i) {
      await page.mouse.move(box.x + 260 + 20 * i, box.y + 240 + 6 * i);
      await page.waitForTimeout(100);
    }
    await page.screenshot({ path: o.screenshot[0], clip: { x: 0, y: 0, width: box.x * 2 + box.width, height: box.y + box.height + 80 } });
    await page.mouse.up();

    await page.keyboard.press('Escape');
    await page.waitForTimeout(100);
    if (await frames_change(page)) throw new Error('the demo goes on after Escape');
    // The last frame's notice: a black box with white text in the middle.
    const notice = await page.evaluate(() => {
      const d = document.getElementById('canvas').getContext('2d').getImageData(152, 284, 496, 32).data;
      let black = 0, white = 0;
      for (let i = 0; i < d.length; i += 4) {
        if (d[i] === 0 && d[i + 1] === 0 && d[i + 2] === 0) ++black;
        else if (d[i] === 255 && d[i + 1] === 255 && d[i + 2] === 255) ++white;
      }
      return { black, white, all: d.length / 4 };
    });
    if (notice.black + notice.white !== notice.all || notice.white < 500)
      throw new Error(`no notice in the last frame: ${JSON.stringify(notice)}`);

    const demo = await check_links(server, `${server.url}index.html`, `${server.url}index.html`);
    const api = await check_links(server, `${server.url}api/index.html`, `${server.url}api/`);
    console.log(`links: ${demo.checked} from the demo's page, ${api.checked} in ${api.pages} pages of the API reference`);
    await page.goto(`${server.url}spin.html`);
    await page.waitForFunction(() => Module.calledRun, null, { timeout: 60_000 });
    if (!(await frames_change(page))) throw new Error('the spin example draws no new frames');
    const asked = new Set(server.requests.map((r) => r.split('?')[0]));
    console.log(`the pages asked their server for: ${[...asked].filter((r) => !r.startsWith('/api/')).join(' ')}`);
  });

  // Served without the isolation headers, a build with threads cannot start
  // its workers: the page says why and loads nothing that would fail.
  await with_page(o.root[0], async (page, server) => {
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(`${server.url}index.html`);
    await page.waitForTimeout(1000);
    const [threaded, status] = await page.evaluate(() => [threaded, document.getElementById('status').textContent]);
    if (threaded && !/Cross-Origin-Opener-Policy/.test(status)) throw new Error(`no word on the missing headers: "${status}"`);
    if (!threaded && !(await frames_change(page))) throw new Error('without threads the page needs no isolation, yet drew nothing');
    if (errors.length > 0) throw new Error(`page errors: ${errors.join('; ')}`);
    console.log(`served without isolation: ${threaded ? `the page says "${status}"` : 'the demo runs'}`);
  }, { isolated: false });
});
