// Record and replay: the demo's page holds the mouse on the canvas, drags
// and releases it for a fixed number of frames on a virtual clock; the
// native headless demo replays the mouse as the page's frames read it, and
// the two last frames must be equal in every pixel. The replay moved by one
// pixel must differ, so that the comparison is shown to bite.
//   node replay_test.mjs --root WWW --native PATH/web_replay_native
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { options, run, with_page } from './browser.mjs';

const WIDTH = 800;
const HEIGHT = 600;

// What the test does, in canvas pixels, and the frames run after each step.
const SCRIPT = [
  { frames: 6 },                                  // orbit, the pointer not on the canvas
  { move: [300, 200], frames: 5 },                 // over the canvas, no button
  { down: true, frames: 13 },                      // held: bursts spawn every fourth frame
  ...Array.from({ length: 24 }, (_, i) => ({ move: [300 + 9 * (i + 1), 200 + 5 * (i + 1)], frames: 1 })),
  { up: true, frames: 9 },                         // released: the rings grow on
  { move: [520, 90], frames: 4 },
  { move: [900, 300], frames: 4 },                 // off the canvas: reads -1
];

function differing(a, b) {
  let count = 0;
  for (let i = 0; i < WIDTH * HEIGHT; ++i)
    if (a[4 * i] !== b[4 * i] || a[4 * i + 1] !== b[4 * i + 1] || a[4 * i + 2] !== b[4 * i + 2]) ++count;
  return count;
}

await run(async () => {
  const o = options(['root', 'native']);
  const native = o.native[0];
  const work = mkdtempSync(join(tmpdir(), 'vrell-replay-'));
  try {
    let log = '';
    let page_frame = null;
    const expected = [];  // what each frame should have read
    await with_page(o.root[0], async (page, server) => {
      await page.goto(`${server.url}tests/replay.html`);
      await page.waitForFunction(() => window.replayReady === true, null, { timeout: 60_000 });
      const box = await page.locator('#canvas').boundingBox();
      let at = null;
      let held = 0;
      for (const step of SCRIPT) {
        if (step.move) {
          at = step.move;
          // The middle of the pixel, so that no rounding decides which one.
          await page.mouse.move(box.x + at[0] + 0.5, box.y + at[1] + 0.5);
        }
        if (step.down) { await page.mouse.down(); held = 1; }
        if (step.up) { await page.mouse.up(); held = 0; }
        const on = at !== null && at[0] < WIDTH && at[1] < HEIGHT;
        for (let f = 0; f < step.frames; ++f) expected.push(on ? `${at[0]} ${at[1]} ${held}` : '-1 -1 -1');
        const ran = await page.evaluate((n) => Module._replay_frames(n), step.frames);
        if (ran !== step.frames) throw new Error(`the page ran ${ran} of ${step.frames} frames`);
      }
      log = await page.evaluate(() => UTF8ToString(Module._replay_log(), Module._replay_log_size()));
      page_frame = Buffer.from(await page.evaluate(() => {
        const canvas = document.getElementById('canvas');
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        let text = '';
        for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
        return btoa(text);
      }), 'base64');
    });
    const lines = log.trim().split('\n');
    if (lines.join('\n') !== expected.join('\n'))
      throw new Error(`the page read the mouse otherwise than it was moved:\n${lines.join('\n')}`);
    const record = join(work, 'mouse.log');
    writeFileSync(record, log);
    const replay = (shift) => {
      const out = join(work, `frame${shift}.rgba`);
      // Run from its build folder, the demo finds its sprite at "../intensity.bmp".
      execFileSync(native, [record, out, String(shift)], { cwd: dirname(native), stdio: 'inherit' });
      return readFileSync(out);
    };
    const same = differing(page_frame, replay(0));
    const shifted = differing(page_frame, replay(1));
    console.log(`${lines.length} frames; page against native replay: ${same} of ${WIDTH * HEIGHT} pixels differ; ` +
                `against the replay one pixel to the right: ${shifted}`);
    if (same !== 0) throw new Error('the page and the native replay drew different frames');
    if (shifted === 0) throw new Error('the replay one pixel off drew the same frame: the comparison does not bite');
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});
