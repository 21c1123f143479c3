// The page: loads the font and the compiled model, gives the model its host (the clock, the
// keys, the screen, the speaker) and scales the canvas by whole pixels to the window.
//
// The model runs only inside the host's calls: it computes, hands over what the screen shows
// (present), and asks to wait (wait). A wait is a promise resolved by a timer at the model's next
// due time, or at once by a key; a wait with nothing due has no timer at all. While the page is
// hidden no wait ends: the model's clock stops, and the time hidden is taken out of it when the
// page is shown again, so no burst of ticks follows.

import createKestrilo from './kestrilo.js';
import { PcKeyboard, HOT_KEY_BYTES } from './keyboard.js';
import { PcSpeaker } from './speaker.js';
import { TextScreen, VIEW, WIDTH, HEIGHT } from './screen.js';

const params = new URLSearchParams(location.search);
// The video mode the PC starts in: 3 or 2 colour text, 7 monochrome; in any other (4, 13h, ...)
// Ctrl+Alt+G only beeps, as on a PC in a graphics mode. Decimal, or hex as 13h or 0x13.
function parseMode(text) {
  const hex = /^(?:0x([0-9a-f]+)|([0-9a-f]+)h)$/i.exec(text);
  const value = hex ? Number.parseInt(hex[1] ?? hex[2], 16) : /^\d+$/.test(text) ? Number(text) : NaN;
  return value >= 0 && value <= 0x13 ? value : 3;
}
const videoMode = parseMode(params.get('mode') ?? '3');

const canvas = document.getElementById('screen');
const status = document.getElementById('status');
const speaker = new PcSpeaker();
let screen = null;

// The scan bytes typed since the model last took them, and the model's wait, if it waits.
const keyQueue = [];
let waiting = null; // { resolve, timer }
// While hidden and waiting, since when; the time the model's clock must skip at its next wake.
let hiddenSince = -1;
let hiddenMsOwed = 0;

function wake() {
  if (!waiting || document.hidden) return;
  const { resolve, timer } = waiting;
  waiting = null;
  clearTimeout(timer);
  const owed = hiddenMsOwed;
  hiddenMsOwed = 0;
  resolve(owed);
}

function sendKeys(bytes) {
  keyQueue.push(...bytes);
  wake();
}

// The clock stops from the moment the page is hidden or, hidden, the model starts to wait; the
// model cannot run while the page is hidden, since no wait ends.
document.addEventListener('visibilitychange', () => {
  if (document.hidden) {
    if (waiting) hiddenSince = performance.now();
  } else {
    if (hiddenSince >= 0) hiddenMsOwed += performance.now() - hiddenSince;
    hiddenSince = -1;
    wake();
  }
});

const now = new Date();
const settings = [
  videoMode,
  now.getFullYear(),
  now.getMonth() + 1,
  now.getDate(),
  ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 1000 +
    now.getMilliseconds(),
];

// What the tests and the benchmark read: the last view, and when the first prompt came.
const state = {
  view: null,
  firstPromptMs: -1,
  presents: 0,
  fault: null,
  speaker,
  get screen() { return screen; },
  sendKeys,
  // The model has taken every key and waits: what it draws for them has been presented.
  idle: () => waiting !== null && keyQueue.length === 0,
  ready: null,
};
window.kestrilo = state;
let readyResolve;
state.ready = new Promise((resolve) => { readyResolve = resolve; });

function textOf(view) {
  let text = '';
  for (let i = 0; i < 4000; i += 2) text += String.fromCharCode(view[i]);
  return text;
}

const host = {
  setting: (which) => settings[which],
  present(view) {
    state.view = view;
    state.presents++;
    screen.update(view);
    if (state.firstPromptMs < 0) {
      // The first prompt after KESTRILO's banner: the cursor stands after "C:\>" again.
      const row = view[VIEW.cursorRow];
      const line = textOf(view).slice(row * 80, row * 80 + 4);
      if (line === 'C:\\>' && row > 0 && view[VIEW.cursorColumn] === 4) {
        state.firstPromptMs = performance.now(); // since the page's navigation began
        readyResolve();
      }
    }
  },
  wait(ms) {
    return new Promise((resolve) => {
      waiting = { resolve, timer: 0 };
      if (document.hidden) hiddenSince = performance.now();
      if (keyQueue.length) wake();
      else if (ms >= 0) waiting.timer = setTimeout(wake, ms);
    });
  },
  takeKeys: (room) => keyQueue.splice(0, room),
  tone: (hz) => speaker.tone(hz),
  fault(message) {
    state.fault = message;
    status.textContent = `The modelled PC stopped: ${message}`;
  },
};

// Whole pixels only: the largest integer scale of 640 x 400 device pixels that fits.
function fit() {
  const ratio = window.devicePixelRatio || 1;
  const room = document.getElementById('room');
  const scale = Math.max(1, Math.floor(Math.min(
    (room.clientWidth * ratio) / WIDTH, (room.clientHeight * ratio) / HEIGHT)));
  canvas.style.width = `${(WIDTH * scale) / ratio}px`;
  canvas.style.height = `${(HEIGHT * scale) / ratio}px`;
}
window.addEventListener('resize', fit);

async function start() {
  const fontResponse = await fetch('font.bin');
  const font = new Uint8Array(await fontResponse.arrayBuffer());
  screen = new TextScreen(canvas, font);
  state.font = font;
  fit();
  new PcKeyboard(window, (bytes) => {
    speaker.unlock();
    sendKeys(bytes);
  });
  window.addEventListener('pointerdown', () => speaker.unlock());
  document.getElementById('hotkey').addEventListener('click', (e) => {
    e.currentTarget.blur();
    sendKeys(HOT_KEY_BYTES);
  });
  const mute = document.getElementById('mute');
  mute.addEventListener('change', () => speaker.setMuted(mute.checked));
  mute.addEventListener('keydown', (e) => e.preventDefault());
  document.getElementById('mode').textContent = `mode ${videoMode}`;
  await createKestrilo({
    kestriloHost: host,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort: (what) => host.fault(String(what)),
  });
}

start().catch((error) => host.fault(String(error)));
