// The page in Debian's Chromium, headless, served from build/web on 127.0.0.1: the prompt and
// KESTRILO's life, the popup over a full screen (its pixels against page 0 drawn afresh, page 0
// against pcscript's for the same steps), ESC giving back every pixel, each game taking a key,
// real key releases, the monochrome mode, the CPU while a game waits, and the page's files.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import {
  root, serve, launch, openPage, screenText, cells, pixelsDifferingFromView, canvasPixels,
  typeLine, settle, waitForText, hotKey,
} from './harness.mjs';
import { CP437 } from './cp437.mjs';

let server;
let browser;
before(async () => {
  server = await serve();
  browser = await launch();
});
after(async () => {
  await browser?.close();
  server?.close();
});

function popupShown(page) {
  return page.evaluate(() => window.kestrilo.view[4008] === 1);
}

async function waitPopup(page, shown) {
  await page.waitForFunction((want) => (window.kestrilo.view[4008] === 1) === want, shown);
  await settle(page);
}

// The canvas's pixels with the blink phases fixed, so two moments compare exactly.
async function steadyPixels(page) {
  await page.evaluate(() => window.kestrilo.screen.showPhases(false, false));
  return canvasPixels(page);
}

// The hot key, then a game's key from the menu, and the time the game takes to start.
async function openGame(page, key) {
  await hotKey(page);
  await waitPopup(page, true);
  await page.keyboard.press(key);
  await page.waitForTimeout(1500);
}

// Page 0 after the hot key over a screen filled by TYPE, the menu shown.
async function menuOverHelpFile(page) {
  await typeLine(page, 'type kestrilo.hlp\n');
  await waitForText(page, '-- More --');
  await settle(page);
  const under = await cells(page);
  const pixels = await steadyPixels(page);
  await hotKey(page);
  await waitPopup(page, true);
  return { under, pixels };
}

test('the prompt, the banner, and KESTRILO already installed', async () => {
  const { page, errors } = await openPage(browser, server.url);
  const lines = await screenText(page);
  assert.equal(lines[0].trimEnd(), 'C:\\>KESTRILO');
  assert.ok(lines.some((l) => l.includes('KESTRILO is now resident.')), lines.join('\n'));
  await typeLine(page, 'kestrilo\n');
  await waitForText(page, 'KESTRILO is already installed.');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the menu over a full screen: the canvas is page 0, and page 0 is the model\'s', async () => {
  const { page } = await openPage(browser, server.url);
  const { under } = await menuOverHelpFile(page);
  assert.equal(await pixelsDifferingFromView(page), 0);

  // The same steps in pcscript over its own filled screen: the popup covers the same cells with
  // the same characters and attributes, and nothing else changes on either.
  const script = 'fill\nrun kestrilo\nwait 100\nkey ctrl+alt+g\nwait 300\nscreen\nattrs\n';
  const out = execFileSync(path.join(root, 'build/host/pcscript'), { input: script,
    encoding: 'utf8' }).split('\n');
  const attrRows = out.slice(-26, -1);
  const textRows = out.slice(-51, -26);
  const filled = 'fill\nrun kestrilo\nwait 100\nscreen\nattrs\n';
  const before = execFileSync(path.join(root, 'build/host/pcscript'), { input: filled,
    encoding: 'utf8' }).split('\n');
  const beforeAttrs = before.slice(-26, -1);
  const beforeText = before.slice(-51, -26);
  const now = await cells(page);
  let footprint = 0;
  for (let row = 0; row < 25; row++) {
    const chars = [...textRows[row]];
    const beforeChars = [...beforeText[row]];
    for (let col = 0; col < 80; col++) {
      const i = (row * 80 + col) * 2;
      const attr = Number.parseInt(attrRows[row].slice(col * 2, col * 2 + 2), 16);
      const beforeAttr = Number.parseInt(beforeAttrs[row].slice(col * 2, col * 2 + 2), 16);
      const popupCell = chars[col] !== beforeChars[col] || attr !== beforeAttr;
      if (popupCell) {
        footprint++;
        assert.equal(CP437[now[i]], chars[col], `character at ${col},${row}`);
        assert.equal(now[i + 1], attr, `attribute at ${col},${row}`);
      } else {
        assert.equal(now[i], under[i], `the page changed ${col},${row} outside the popup`);
        assert.equal(now[i + 1], under[i + 1]);
      }
    }
  }
  assert.ok(footprint > 200, `the popup covers ${footprint} cells`);
  // The README's picture: the page at the canvas's own size.
  mkdirSync(path.join(root, 'build/web-pictures'), { recursive: true });
  await page.setViewportSize({ width: 680, height: 500 });
  await page.waitForTimeout(100);
  await page.screenshot({ path: path.join(root, 'build/web-pictures/menu.png') });
  await page.close();
});

test('ESC gives back every pixel; the help screen and each game open and take a key', async () => {
  const { page } = await openPage(browser, server.url);
  const { under, pixels } = await menuOverHelpFile(page);
  await page.keyboard.press('Escape');
  await waitPopup(page, false);
  assert.deepEqual(await cells(page), under);
  assert.ok((await steadyPixels(page)) === pixels, 'the pixels under the popup came back');

  // The help screen and each game: its key from the menu, then a key that changes what it shows
  // (the cycles and the ball move by themselves too; the paddle's test below is the exact one).
  // F1 goes back to the menu for the next.
  const games = [
    { key: 'KeyH', move: 'KeyX' },
    { key: 'KeyS', move: 'Space' },
    { key: 'KeyN', move: 'ArrowRight' },
    { key: 'KeyL', move: 'ArrowLeft' },
    { key: 'KeyW', move: 'ArrowLeft' },
  ];
  for (const game of games) {
    await hotKey(page);
    await waitPopup(page, true);
    const menu = await cells(page);
    await page.keyboard.press(game.key);
    await page.waitForTimeout(1500);
    await settle(page);
    const opened = await cells(page);
    assert.notDeepEqual(opened, menu, `${game.key} opened something`);
    await page.keyboard.press(game.move);
    await page.waitForTimeout(120);
    await settle(page);
    assert.notDeepEqual(await cells(page), opened, `${game.key}: the move changed the picture`);
    assert.equal(await pixelsDifferingFromView(page), 0, `${game.key}: the canvas is page 0`);
    await page.keyboard.press('F1');
    await page.keyboard.press('Escape');
    await waitPopup(page, false);
  }
  await page.close();
});

test('Number Tiles comes back exactly after a hide', async () => {
  const { page } = await openPage(browser, server.url);
  await openGame(page, 'KeyN');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Space');
  await settle(page);
  const game = await cells(page);
  await page.keyboard.press('Escape');
  await waitPopup(page, false);
  assert.notDeepEqual(await cells(page), game);
  await hotKey(page);
  await waitPopup(page, true);
  // The game blinks its cursor tile itself, four ticks on and four off: within one such round
  // page 0 is again exactly what it was, and the canvas shows it.
  await page.waitForFunction((want) => {
    const v = window.kestrilo.view;
    return want.every((x, i) => v[i] === x);
  }, game, { timeout: 1500, polling: 5 });
  assert.equal(await pixelsDifferingFromView(page), 0);
  await page.close();
});

// The paddle's left column: the lowest row that holds the paddle's yellow, its first such cell.
async function paddleColumn(page) {
  return page.evaluate(() => {
    const v = window.kestrilo.view;
    for (let row = 24; row >= 0; row--) {
      for (let col = 0; col < 80; col++) {
        const a = v[(row * 80 + col) * 2 + 1];
        if ((a & 0x0f) === 14 || (a >> 4) === 14) return col;
      }
    }
    return -1;
  });
}

test('Wall Breaker\'s paddle moves while Right is held and stops on its release or a blur', async () => {
  const { page } = await openPage(browser, server.url);
  await openGame(page, 'KeyW');
  const start = await paddleColumn(page);
  assert.ok(start > 0, 'the paddle is on the screen');
  await page.keyboard.down('ArrowRight');
  await page.waitForTimeout(300);
  const held = await paddleColumn(page);
  assert.ok(held > start, `held: from ${start} to ${held}`);
  await page.keyboard.up('ArrowRight');
  await settle(page);
  const released = await paddleColumn(page);
  await page.waitForTimeout(400);
  assert.equal(await paddleColumn(page), released, 'it stopped on the release');

  // Held while the page loses focus: the page releases it.
  await page.keyboard.down('ArrowLeft');
  await page.waitForTimeout(300);
  const heldLeft = await paddleColumn(page);
  assert.ok(heldLeft < released, `held left: from ${released} to ${heldLeft}`);
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await settle(page);
  const blurred = await paddleColumn(page);
  await page.waitForTimeout(400);
  assert.equal(await paddleColumn(page), blurred, 'it stopped when the page lost focus');
  await page.keyboard.up('ArrowLeft');
  await page.close();
});

test('KESTRILO STOP, and Ctrl+Alt+G no longer pops up; the button sends it', async () => {
  const { page } = await openPage(browser, server.url);
  await page.click('#hotkey');
  await waitPopup(page, true);
  await page.keyboard.press('Escape');
  await waitPopup(page, false);
  await typeLine(page, 'kestrilo stop\n');
  await waitForText(page, 'KESTRILO has been removed.');
  await hotKey(page);
  await page.click('#hotkey');
  await page.waitForTimeout(500);
  assert.equal(await popupShown(page), false);
  await typeLine(page, 'kestrilo\n');
  await page.waitForTimeout(300);
  await hotKey(page);
  await waitPopup(page, true);
  await page.close();
});

test('?mode=7 draws the monochrome attributes', async () => {
  const { page } = await openPage(browser, server.url, '?mode=7');
  await hotKey(page);
  await waitPopup(page, true);
  const colours = await page.evaluate(() => {
    const v = window.kestrilo.view;
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const seen = new Set();
    for (let i = 0; i < data.length; i += 4) {
      seen.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
    }
    return { mono: v[4001], mode: v[4000], seen: [...seen].sort((a, b) => a - b) };
  });
  assert.equal(colours.mode, 7);
  assert.equal(colours.mono, 1);
  // Black, the normal and the bright grey: no colour of the colour modes (the menu's blue frame).
  assert.ok(colours.seen.every((c) => [0x000000, 0xaaaaaa, 0xffffff].includes(c)),
    colours.seen.map((c) => c.toString(16)).join(' '));
  assert.ok(colours.seen.includes(0xaaaaaa));
  assert.equal(await pixelsDifferingFromView(page), 0);
  await page.close();
});

test('the error beep sounds at the timer\'s frequencies after a first key, and mutes', async () => {
  // In a graphics mode Ctrl+Alt+G only beeps.
  const { page } = await openPage(browser, server.url, '?mode=13h');
  assert.equal(await page.evaluate(() => window.kestrilo.speaker.context), null);
  await hotKey(page);
  await page.waitForFunction(() => window.kestrilo.speaker.log.some((t) => t.hz === 250));
  await settle(page);
  const heard = await page.evaluate(() => window.kestrilo.speaker.log);
  assert.deepEqual(heard, [{ hz: 500, audible: true }, { hz: 250, audible: true },
    { hz: 0, audible: true }]);
  assert.equal(await page.evaluate(() => window.kestrilo.speaker.oscillator), null);
  assert.equal(await popupShown(page), false);
  await page.click('#mute');
  await hotKey(page);
  await page.waitForFunction(() => window.kestrilo.speaker.log.length === 6);
  const muted = await page.evaluate(() => window.kestrilo.speaker.log.slice(3));
  assert.ok(muted.every((t) => !t.audible), JSON.stringify(muted));
  await page.close();
});

test('a hidden page stops the clock and goes on with no burst of ticks', async () => {
  const { page } = await openPage(browser, server.url);
  await page.evaluate(() => {
    window.pageHidden = false;
    Object.defineProperty(document, 'hidden', { get: () => window.pageHidden });
  });
  const setHidden = (hidden) => page.evaluate((h) => {
    window.pageHidden = h;
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await hotKey(page);
  await waitPopup(page, true);
  await page.keyboard.press('KeyL');
  await page.waitForTimeout(2500);
  // Light Cycles move on by themselves: over 2 s in view they change many cells.
  const changed = (a, b) => a.filter((x, i) => x !== b[i]).length;
  const a = await cells(page);
  await page.waitForTimeout(2000);
  const moving = changed(a, await cells(page));
  await setHidden(true);
  const hiddenAt = await cells(page);
  await page.waitForTimeout(2000);
  assert.equal(changed(hiddenAt, await cells(page)), 0, 'nothing ran while hidden');
  await setHidden(false);
  await page.waitForTimeout(60);
  const afterShow = changed(hiddenAt, await cells(page));
  assert.ok(afterShow * 4 < moving, `after the show ${afterShow} cells changed, in 2 s ${moving}`);
  await page.close();
});

test('while a game waits for a key the main thread is busy under 2 % of the time', async () => {
  const { page } = await openPage(browser, server.url);
  await openGame(page, 'KeyN');
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const busy = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    return metrics.find((m) => m.name === 'TaskDuration').value;
  };
  const t0 = await busy();
  const wall0 = Date.now();
  await page.waitForTimeout(10000);
  const share = (await busy() - t0) / ((Date.now() - wall0) / 1000);
  assert.ok(share < 0.02, `busy ${(share * 100).toFixed(2)} % of the time`);
  await page.close();
});

test('the page takes no file from anywhere but its own folder', async () => {
  const { page, requests } = await openPage(browser, server.url);
  await hotKey(page);
  await waitPopup(page, true);
  assert.ok(requests.length >= 5);
  for (const url of requests) {
    assert.ok(url.startsWith(server.url) || url.startsWith('data:'), url);
  }
  await page.close();
});
