// The page's key table against the model's: every KeyboardEvent.code the page knows sends the
// make code that platform/keys.h gives its key, and its release the break code; the browser
// keeps only the shortcuts a person needs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { root } from './harness.mjs';
import { MAKE_CODES, makeBytes, breakBytes, browserKeeps } from '../../web/page/keyboard.js';

// The model's keys: name -> [make bytes].
function modelKeys() {
  const text = readFileSync(path.join(root, 'platform/keys.h'), 'utf8');
  const keys = new Map();
  for (const m of text.matchAll(/\{(false|true), 0x([0-9A-F]{2})\},\s*\/\/ (\S+)/g)) {
    keys.set(m[3], m[1] === 'true' ? [0xe0, Number.parseInt(m[2], 16)] : [Number.parseInt(m[2], 16)]);
  }
  return keys;
}

// The model's name for the key a code names.
const NAMED = {
  Escape: 'esc', Minus: 'minus', Equal: 'equals', Backspace: 'backspace', Tab: 'tab',
  BracketLeft: 'lbracket', BracketRight: 'rbracket', Enter: 'enter', ControlLeft: 'lctrl',
  Semicolon: 'semicolon', Quote: 'quote', Backquote: 'backquote', ShiftLeft: 'lshift',
  Backslash: 'backslash', Comma: 'comma', Period: 'period', Slash: 'slash',
  ShiftRight: 'rshift', NumpadMultiply: 'kpstar', AltLeft: 'lalt', Space: 'space',
  CapsLock: 'capslock', NumLock: 'numlock', ScrollLock: 'scrolllock', NumpadSubtract: 'kpminus',
  NumpadAdd: 'kpplus', NumpadDecimal: 'kpdot', IntlBackslash: 'oem102', NumpadEnter: 'kpenter',
  ControlRight: 'rctrl', NumpadDivide: 'kpslash', AltRight: 'ralt', Home: 'greyhome',
  ArrowUp: 'greyup', PageUp: 'greypgup', ArrowLeft: 'greyleft', ArrowRight: 'greyright',
  End: 'greyend', ArrowDown: 'greydown', PageDown: 'greypgdn', Insert: 'greyinsert',
  Delete: 'greydelete',
};
function modelName(code) {
  if (NAMED[code]) return NAMED[code];
  let m = /^Key([A-Z])$/.exec(code) ?? /^Digit(\d)$/.exec(code);
  if (m) return m[1].toLowerCase();
  if ((m = /^F(\d+)$/.exec(code))) return `f${m[1]}`;
  if ((m = /^Numpad(\d)$/.exec(code))) return `kp${m[1]}`;
  return null;
}

test('every code sends its key\'s make code and releases with its break code', () => {
  const keys = modelKeys();
  assert.ok(keys.size >= 100, `${keys.size} keys read from platform/keys.h`);
  const seen = new Set();
  for (const code of Object.keys(MAKE_CODES)) {
    const name = modelName(code);
    assert.ok(keys.has(name), `${code} names no key of the model (${name})`);
    assert.deepEqual(makeBytes(code), keys.get(name), code);
    const make = keys.get(name);
    assert.deepEqual(breakBytes(code), [...make.slice(0, -1), make.at(-1) | 0x80], code);
    seen.add(name);
  }
  // Every key of the model but Pause and Print Screen, which a browser does not pass on whole.
  const missing = [...keys.keys()].filter((k) => !seen.has(k));
  assert.deepEqual(missing.sort(), ['pause', 'prtsc'].filter((k) => keys.has(k)).sort());
  assert.deepEqual(makeBytes('MetaLeft'), []);
});

test('the browser keeps reload, close and the tabs; the page takes the rest', () => {
  const key = (code, mods = {}) => ({ code, ctrlKey: false, metaKey: false, ...mods });
  const kept = [key('F5'), key('KeyR', { ctrlKey: true }), key('KeyW', { ctrlKey: true }),
    key('KeyT', { ctrlKey: true }), key('Tab', { ctrlKey: true }), key('F11')];
  const taken = [key('KeyR'), key('KeyW'), key('F1'), key('Tab'), key('KeyG', { ctrlKey: true }),
    key('ArrowLeft', { ctrlKey: true }), key('Escape'), key('F12')];
  for (const k of kept) assert.equal(browserKeeps(k), true, JSON.stringify(k));
  for (const k of taken) assert.equal(browserKeeps(k), false, JSON.stringify(k));
});
