// The web page's speed and size, in Debian's Chromium (headless) against the page served from
// build/web on 127.0.0.1:
//   - the first prompt after load: from the start of the navigation until the prompt after
//     KESTRILO's banner is drawn, the median of 10 loads;
//   - key to changed pixels: from a keydown event until the canvas has been drawn with what the
//     key changed, at the prompt (the echo) and in the popup (the menu and the help screen in
//     turn), 40 keys each;
//   - the main thread's busy share while a game waits for a key and while the prompt waits, from
//     Chromium's TaskDuration over 10 s;
//   - what the page loads, gzip -9 compressed, file by file.
// Run: node bench/web_bench.mjs (after scripts/web.sh --build and npm ci in tests/web).
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import { serve, launch, openPage, pageDir, settle, hotKey } from '../tests/web/harness.mjs';

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ms = (x) => `${x.toFixed(2)} ms`;
const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.ceil(xs.length * 0.95) - 1];

async function hotKeyShown(page) {
  await hotKey(page);
  await page.waitForFunction(() => window.kestrilo.view[4008] === 1);
  await settle(page);
}

// Times from each keydown to the first canvas draw after it.
async function keyToPixels(page, keys) {
  await page.evaluate(() => {
    const k = window.kestrilo;
    k.bench = { downAt: 0, delays: [] };
    window.addEventListener('keydown', () => { k.bench.downAt = performance.now(); }, true);
    k.screen.onDrawn = () => {
      if (k.bench.downAt) k.bench.delays.push(performance.now() - k.bench.downAt);
      k.bench.downAt = 0;
    };
  });
  for (const key of keys) {
    await page.keyboard.press(key);
    await page.waitForFunction(() => window.kestrilo.bench.downAt === 0, null, { timeout: 2000 });
    await page.waitForTimeout(30);
  }
  return page.evaluate(() => window.kestrilo.bench.delays);
}

async function busyShare(page, seconds) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const taskSeconds = async () => (await cdp.send('Performance.getMetrics')).metrics
    .find((m) => m.name === 'TaskDuration').value;
  const t0 = await taskSeconds();
  const wall0 = Date.now();
  await page.waitForTimeout(seconds * 1000);
  return (await taskSeconds() - t0) / ((Date.now() - wall0) / 1000);
}

const server = await serve();
const browser = await launch();
try {
  const loads = [];
  for (let i = 0; i < 10; i++) {
    const { page } = await openPage(browser, server.url);
    loads.push(await page.evaluate(() => window.kestrilo.firstPromptMs));
    await page.close();
  }

  const { page, requests } = await openPage(browser, server.url);
  const promptKeys = await keyToPixels(page, Array(40).fill('KeyA'));
  const promptBusy = await busyShare(page, 10);
  await hotKeyShown(page);
  // The menu and the help screen in turn: every key redraws the window.
  const popupKeys = await keyToPixels(page, Array(20).fill(['KeyH', 'KeyX']).flat());
  await page.keyboard.press('KeyN');
  await page.waitForTimeout(1500);
  const gameBusy = await busyShare(page, 10);

  const files = [...new Set(requests.map((u) => new URL(u).pathname.slice(1) || 'index.html'))];
  let raw = 0;
  let packed = 0;
  const sizes = files.map((name) => {
    const bytes = readFileSync(path.join(pageDir, name));
    const gz = gzipSync(bytes, { level: 9 }).length;
    raw += bytes.length;
    packed += gz;
    return `${name} ${bytes.length} (${gz})`;
  });

  const frame = 1000 / 60;
  console.log('| measure | page | goal |');
  console.log('|---|---|---|');
  console.log(`| first prompt after load, median of 10 (range) | ${ms(median(loads))} ` +
    `(${ms(Math.min(...loads))}-${ms(Math.max(...loads))}) | under 300 ms |`);
  const keyRow = (what, xs) => console.log(`| key to changed pixels ${what}, median / 95th ` +
    `percentile / max of ${xs.length} | ${ms(median(xs))} / ${ms(p95(xs))} / ${ms(Math.max(...xs))} ` +
    `| within a frame (${ms(frame)}) |`);
  keyRow('at the prompt (the echo)', promptKeys);
  keyRow('in the popup (the menu, the help screen)', popupKeys);
  console.log(`| main thread busy while Number Tiles waits for a key | ` +
    `${(gameBusy * 100).toFixed(2)} % | under 1 % |`);
  console.log(`| main thread busy while the prompt waits | ${(promptBusy * 100).toFixed(2)} % | - |`);
  console.log(`| what the page loads, gzip -9 | ${(packed / 1024).toFixed(1)} KB ` +
    `(${(raw / 1024).toFixed(1)} KB raw) | under 250 KB |`);
  console.log(`\nfiles, bytes (gzip -9): ${sizes.join(', ')}`);
  await page.close();
} finally {
  await browser.close();
  server.close();
}
