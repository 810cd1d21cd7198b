// Figures of the browser build in a headless Chromium, for docs/performance.md:
//   node tools/web-bench.mjs --root WWW [--root WWW-WITH-THREADS] [--seconds N]
// For each page folder: the demo's frame rate with 50 live rings (the left
// button held on the canvas centre, frames counted as the canvas takes them),
// on the plain path, the SIMD path and, where the build has threads, on 2
// threads and the default count; then, where the folder has the tests, the
// blitter's W1 and W2 (web_timing).
import { options, run, with_page } from '../tests/web/browser.mjs';

// Rings live 199 frames and a held button adds one every 4th: 50 are live
// after 200 frames.
const WARM_UP_MS = 4000;

async function demo_fps(page, url, seconds) {
  await page.goto(url);
  await page.waitForFunction(() => Module.calledRun, null, { timeout: 60_000 });
  const box = await page.locator('#canvas').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.waitForTimeout(WARM_UP_MS);
  const before = await page.evaluate(() => [window.framesShown, performance.now()]);
  await page.waitForTimeout(seconds * 1000);
  const after = await page.evaluate(() => [window.framesShown, performance.now()]);
  await page.mouse.up();
  return (after[0] - before[0]) / ((after[1] - before[1]) / 1000);
}

await run(async () => {
  const o = options(['root', 'seconds']);
  const seconds = Number(o.seconds?.[0] ?? 8);
  for (const root of o.root) {
    await with_page(root, async (page, server) => {
      await page.addInitScript(() => {
        window.framesShown = 0;
        const put = CanvasRenderingContext2D.prototype.putImageData;
        CanvasRenderingContext2D.prototype.putImageData = function (...args) {
          ++window.framesShown;
          return put.apply(this, args);
        };
      });
      await page.goto(`${server.url}index.html`);
      await page.waitForFunction(() => Module.calledRun, null, { timeout: 60_000 });
      const threaded = await page.evaluate(() => self.crossOriginIsolated && typeof SharedArrayBuffer !== 'undefined'
                                                  && Module.HEAPU8?.buffer instanceof SharedArrayBuffer);
      const variants = [['scalar', '?simd=scalar&threads=1'], ['simd', '?threads=1']];
      if (threaded) variants.push(['simd, 2 threads', '?threads=2'], ['simd, default threads', '']);
      for (const [name, query] of variants)
        console.log(`${root}: demo, 50 rings, ${name}: ${(await demo_fps(page, server.url + 'index.html' + query, seconds)).toFixed(1)} fps`);
      // A folder built without tests has no web_timing.
      if (!(await fetch(`${server.url}tests/web_timing.js`)).ok) return;
      await page.goto(`${server.url}tests/test_page.html?test=web_timing`);
      const done = await page.waitForFunction(() => window.testDone, null, { timeout: 600_000, polling: 500 });
      const { code, output } = await done.jsonValue();
      console.log(output.split('\n').map((line) => `${root}: ${line}`).join('\n'));
      if (code !== 0) throw new Error(`web_timing ended with status ${code}`);
    });
  }
});
