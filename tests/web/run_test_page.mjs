// Runs a test program built with emcc in the test page of a headless
// Chromium and passes on its output and exit status:
//   node run_test_page.mjs --root WWW --test NAME [--env KEY=VALUE ...]
import { options, run, with_page } from './browser.mjs';

const TIMEOUT_MS = 540_000;

await run(async () => {
  const o = options(['root', 'test', 'env']);
  const query = new URLSearchParams({ test: o.test[0] });
  for (const pair of o.env ?? []) query.append('env', pair);
  await with_page(o.root[0], async (page, server) => {
    await page.goto(`${server.url}tests/test_page.html?${query}`);
    const handle = await page.waitForFunction(() => window.testDone, null, { timeout: TIMEOUT_MS, polling: 200 });
    const { code, output } = await handle.jsonValue();
    console.log(output);
    if (code !== 0) throw new Error(`${o.test[0]} ended with status ${code}`);
    if (!/\[  PASSED  \]/.test(output)) throw new Error(`${o.test[0]} ran no test`);
  });
});
