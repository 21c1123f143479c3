// The person's keyboard as a PC keyboard: KeyboardEvent.code names the physical key whatever the
// layout, so each code has its set-1 make code (E0-prefixed for the grey keys); a release sends
// the break code (make | 80h, the prefix kept). A key held down repeats its make code, as a PC
// keyboard's typematic does. Keys held when the page loses focus or is hidden are released, so
// no key stays down in the PC.

// Make codes of the 102 keys; a value above FFh is E0 followed by its low byte. Keys a PC
// keyboard does not have (the system keys, media keys), Pause and Print Screen send nothing.
export const MAKE_CODES = {
  Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06,
  Digit6: 0x07, Digit7: 0x08, Digit8: 0x09, Digit9: 0x0a, Digit0: 0x0b, Minus: 0x0c,
  Equal: 0x0d, Backspace: 0x0e, Tab: 0x0f, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13,
  KeyT: 0x14, KeyY: 0x15, KeyU: 0x16, KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1a,
  BracketRight: 0x1b, Enter: 0x1c, ControlLeft: 0x1d, KeyA: 0x1e, KeyS: 0x1f, KeyD: 0x20,
  KeyF: 0x21, KeyG: 0x22, KeyH: 0x23, KeyJ: 0x24, KeyK: 0x25, KeyL: 0x26, Semicolon: 0x27,
  Quote: 0x28, Backquote: 0x29, ShiftLeft: 0x2a, Backslash: 0x2b, KeyZ: 0x2c, KeyX: 0x2d,
  KeyC: 0x2e, KeyV: 0x2f, KeyB: 0x30, KeyN: 0x31, KeyM: 0x32, Comma: 0x33, Period: 0x34,
  Slash: 0x35, ShiftRight: 0x36, NumpadMultiply: 0x37, AltLeft: 0x38, Space: 0x39,
  CapsLock: 0x3a, F1: 0x3b, F2: 0x3c, F3: 0x3d, F4: 0x3e, F5: 0x3f, F6: 0x40, F7: 0x41,
  F8: 0x42, F9: 0x43, F10: 0x44, NumLock: 0x45, ScrollLock: 0x46, Numpad7: 0x47,
  Numpad8: 0x48, Numpad9: 0x49, NumpadSubtract: 0x4a, Numpad4: 0x4b, Numpad5: 0x4c,
  Numpad6: 0x4d, NumpadAdd: 0x4e, Numpad1: 0x4f, Numpad2: 0x50, Numpad3: 0x51, Numpad0: 0x52,
  NumpadDecimal: 0x53, IntlBackslash: 0x56, F11: 0x57, F12: 0x58,
  NumpadEnter: 0xe01c, ControlRight: 0xe01d, NumpadDivide: 0xe035, AltRight: 0xe038,
  Home: 0xe047, ArrowUp: 0xe048, PageUp: 0xe049, ArrowLeft: 0xe04b, ArrowRight: 0xe04d,
  End: 0xe04f, ArrowDown: 0xe050, PageDown: 0xe051, Insert: 0xe052, Delete: 0xe053,
};

export function makeBytes(code) {
  const make = MAKE_CODES[code];
  if (make === undefined) return [];
  return make > 0xff ? [0xe0, make & 0xff] : [make];
}

export function breakBytes(code) {
  return makeBytes(code).map((b, i, all) => (i === all.length - 1 ? b | 0x80 : b));
}

// Ctrl+Alt+G as the keyboard sends it: Ctrl down, Alt down, G down and up, Alt up, Ctrl up.
export const HOT_KEY_BYTES = [0x1d, 0x38, 0x22, 0xa2, 0xb8, 0x9d];

// The browser's own shortcuts that a person needs: reload, close, full screen, other tabs.
export function browserKeeps(event) {
  const ctrl = event.ctrlKey || event.metaKey;
  if (event.code === 'F5' || event.code === 'F11') return true;
  if (ctrl && ['KeyR', 'KeyW', 'KeyT', 'KeyN', 'KeyQ', 'F4', 'Tab', 'PageUp', 'PageDown']
    .includes(event.code)) return true;
  return false;
}

// Listens on the window and hands each key's bytes to send(bytes).
export class PcKeyboard {
  constructor(target, send) {
    this.send = send;
    this.held = new Set();
    target.addEventListener('keydown', (e) => this.down(e));
    target.addEventListener('keyup', (e) => this.up(e));
    target.addEventListener('blur', () => this.releaseAll());
    document.addEventListener('visibilitychange', () => {
      if (document.hidden) this.releaseAll();
    });
  }

  down(event) {
    if (browserKeeps(event)) return;
    const bytes = makeBytes(event.code);
    event.preventDefault();
    if (!bytes.length) return;
    this.held.add(event.code);
    this.send(bytes);
  }

  up(event) {
    if (!this.held.has(event.code)) return;
    event.preventDefault();
    this.held.delete(event.code);
    this.send(breakBytes(event.code));
  }

  releaseAll() {
    for (const code of this.held) this.send(breakBytes(code));
    this.held.clear();
  }
}
