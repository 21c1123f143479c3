// What the page's tests and the benchmark share: the page served from build/web on 127.0.0.1 by
// python3's http.server, Debian's Chromium (found on PATH, or KESTRILO_CHROMIUM) driven headless
// by playwright-core, and helpers that read the page's state.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const pageDir = process.env.KESTRILO_WEB_DIR ?? path.join(root, 'build/web');

export function findChromium() {
  if (process.env.KESTRILO_CHROMIUM) return process.env.KESTRILO_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this name
    }
  }
  throw new Error('no chromium on PATH (scripts/deps.sh installs Debian\'s)');
}

// Serves the folder on a free port of 127.0.0.1; resolves to { url, close }.
export function serve(dir = pageDir) {
  if (!existsSync(path.join(dir, 'index.html'))) {
    throw new Error(`${dir} has no page: run scripts/web.sh --build`);
  }
  return new Promise((resolve, reject) => {
    const server = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1',
      '--directory', dir, '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
    let seen = '';
    server.stdout.on('data', (chunk) => {
      seen += chunk;
      const port = /port (\d+)/.exec(seen);
      if (port) {
        resolve({ url: `http://127.0.0.1:${port[1]}/`, close: () => server.kill() });
      }
    });
    server.on('exit', (code) => reject(new Error(`http.server ended (${code}): ${seen}`)));
  });
}

export async function launch() {
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--autoplay-policy=user-gesture-required'],
  });
}

// Opens the page (with a query such as '?mode=7') and waits for the first prompt after the
// banner.
export async function openPage(browser, url, query = '') {
  const page = await browser.newPage({ viewport: { width: 1300, height: 900 } });
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(url + query);
  await page.waitForFunction(() => window.kestrilo && window.kestrilo.firstPromptMs >= 0);
  return { page, requests, errors };
}

// Page 0's text as 25 lines of 80 characters (CP437 bytes as Latin-1 code points).
export async function screenText(page) {
  return page.evaluate(() => {
    const v = window.kestrilo.view;
    const lines = [];
    for (let row = 0; row < 25; row++) {
      let line = '';
      for (let col = 0; col < 80; col++) line += String.fromCharCode(v[(row * 80 + col) * 2]);
      lines.push(line);
    }
    return lines;
  });
}

export async function cells(page) {
  return page.evaluate(() => Array.from(window.kestrilo.view.slice(0, 4000)));
}

// The canvas's pixels against the last view drawn whole, afresh, with the same font and the
// same blink phases: how many pixels differ.
export async function pixelsDifferingFromView(page) {
  return page.evaluate(async () => {
    const { TextScreen } = await import('./screen.js');
    const k = window.kestrilo;
    const live = k.screen;
    const canvas = document.getElementById('screen');
    const fresh = document.createElement('canvas');
    TextScreen.drawWhole(fresh, k.font, live.view, live.blinkOff, live.cursorOff);
    const a = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const b = fresh.getContext('2d').getImageData(0, 0, fresh.width, fresh.height).data;
    let differing = 0;
    for (let i = 0; i < a.length; i += 4) {
      if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) differing++;
    }
    return differing;
  });
}

// The canvas's pixels as a string of RGB bytes, to compare two moments.
export async function canvasPixels(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let out = '';
    for (let i = 0; i < data.length; i += 4) {
      out += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
    }
    return out;
  });
}

// Types text at the prompt: each character's key pressed and released (Enter for \n).
export async function typeLine(page, text) {
  for (const c of text) {
    if (c === '\n') await page.keyboard.press('Enter');
    else if (c === ' ') await page.keyboard.press('Space');
    else await page.keyboard.press(c);
  }
}

// Waits until the model has taken every key and shown what follows from them: it waits again
// with none queued, also after two more timer ticks (a game reads its keys once a tick).
export async function settle(page) {
  await page.waitForFunction(() => window.kestrilo.idle());
  await page.waitForTimeout(120);
  await page.waitForFunction(() => window.kestrilo.idle());
}

export async function waitForText(page, text, timeout = 5000) {
  await page.waitForFunction((wanted) => {
    const v = window.kestrilo.view;
    let all = '';
    for (let i = 0; i < 4000; i += 2) all += String.fromCharCode(v[i]);
    return all.includes(wanted);
  }, text, { timeout });
}

// Ctrl+Alt+G as a person types it: both modifiers down, G, and both up again.
export async function hotKey(page) {
  await page.keyboard.down('Control');
  await page.keyboard.down('Alt');
  await page.keyboard.press('KeyG');
  await page.keyboard.up('Alt');
  await page.keyboard.up('Control');
}
