// The PC's text screen on a canvas: 80 x 25 cells of 8 x 16 pixels in the CP437 font, the 16 PC
// colours (or the monochrome adapter's attributes), blinking or bright backgrounds as the video
// state says, and the cursor as the BIOS set it. A view is the bytes the binding hands over
// (page 0, then the video state); only the cells that changed since the last view are drawn
// again, and a timer runs only while something blinks.

export const COLUMNS = 80;
export const ROWS = 25;
export const CELL_WIDTH = 8;
export const CELL_HEIGHT = 16;
export const WIDTH = COLUMNS * CELL_WIDTH;
export const HEIGHT = ROWS * CELL_HEIGHT;

// Where the binding puts the video state after the 4000 bytes of page 0.
export const VIEW = {
  mode: 4000,
  monochrome: 4001,
  blink: 4002,
  cursorVisible: 4003,
  cursorColumn: 4004,
  cursorRow: 4005,
  cursorStart: 4006,
  cursorEnd: 4007,
  popup: 4008,
  bytes: 4009,
};

export const PALETTE = [
  0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
  0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
];
const MONO_NORMAL = 0xaaaaaa;
const MONO_BRIGHT = 0xffffff;
const UNDERLINE_ROW = 14;

// Text blinks at a 32-frame period of the 70 Hz VGA refresh, the cursor at 16 frames.
export const BLINK_HALF_MS = 229;
export const CURSOR_HALF_MS = 114;

// The colours of a cell as [foreground, background, underlined]; blinkOff hides a blinking
// cell's foreground (its "off" half).
export function cellLook(attribute, monochrome, blink, blinkOff) {
  const brightBackground = !blink && (attribute & 0x80) !== 0;
  const hidden = blink && blinkOff && (attribute & 0x80) !== 0;
  let fg;
  let bg;
  let underline = false;
  if (monochrome) {
    bg = 0x000000;
    switch (attribute & 0x77) {
      case 0x00:
        return [0, 0, false];
      case 0x70:
        bg = brightBackground ? MONO_BRIGHT : MONO_NORMAL;
        return [hidden ? bg : 0, bg, false];
      case 0x01:
        underline = true;
        break;
      default:
        break;
    }
    fg = attribute & 0x08 ? MONO_BRIGHT : MONO_NORMAL;
  } else {
    fg = PALETTE[attribute & 0x0f];
    bg = PALETTE[brightBackground ? attribute >> 4 : (attribute >> 4) & 0x07];
  }
  return [hidden ? bg : fg, bg, underline && !hidden];
}

// ImageData's bytes are R, G, B, A in memory: as a little-endian word, A B G R.
function abgr(rgb) {
  return (0xff000000 | ((rgb & 0xff) << 16) | (rgb & 0xff00) | ((rgb >> 16) & 0xff)) >>> 0;
}

export class TextScreen {
  constructor(canvas, font) {
    this.canvas = canvas;
    canvas.width = WIDTH;
    canvas.height = HEIGHT;
    this.context = canvas.getContext('2d', { alpha: false });
    this.font = font;
    this.image = this.context.createImageData(WIDTH, HEIGHT);
    this.pixels = new Uint32Array(this.image.data.buffer);
    this.view = null; // the last view drawn, a copy
    this.blinkOff = false;
    this.cursorOff = false;
    this.blinkTimer = 0;
    this.cursorTimer = 0;
    this.cellsDrawn = 0; // counts what was drawn, for the tests and the benchmark
    this.frames = 0;
    this.onDrawn = null; // called after each draw of a new view
  }

  // Draws what changed since the last view; returns whether any pixel may have changed.
  update(view) {
    const old = this.view;
    const whole =
      !old ||
      old[VIEW.monochrome] !== view[VIEW.monochrome] ||
      old[VIEW.blink] !== view[VIEW.blink];
    let dirty = null;
    const mark = (cell) => {
      this.drawCell(view, cell);
      const x = (cell % COLUMNS) * CELL_WIDTH;
      const y = Math.floor(cell / COLUMNS) * CELL_HEIGHT;
      if (!dirty) dirty = { x0: x, y0: y, x1: x + CELL_WIDTH, y1: y + CELL_HEIGHT };
      else {
        dirty.x0 = Math.min(dirty.x0, x);
        dirty.y0 = Math.min(dirty.y0, y);
        dirty.x1 = Math.max(dirty.x1, x + CELL_WIDTH);
        dirty.y1 = Math.max(dirty.y1, y + CELL_HEIGHT);
      }
    };
    for (let cell = 0; cell < COLUMNS * ROWS; cell++) {
      const i = cell * 2;
      if (whole || old[i] !== view[i] || old[i + 1] !== view[i + 1]) mark(cell);
    }
    // The cursor's cells: where it was, and where it is now.
    if (old && !whole) {
      const cursorMoved = [VIEW.cursorVisible, VIEW.cursorColumn, VIEW.cursorRow,
        VIEW.cursorStart, VIEW.cursorEnd].some((k) => old[k] !== view[k]);
      if (cursorMoved) {
        const before = cursorCell(old);
        const after = cursorCell(view);
        if (before >= 0) mark(before);
        if (after >= 0) mark(after);
      }
    }
    this.view = view;
    this.flush(dirty);
    this.scheduleBlink();
    return dirty !== null;
  }

  // Puts the changed rectangle on the canvas; `blinking` tells a blink phase's draw from a view's.
  flush(dirty, blinking = false) {
    if (!dirty) return;
    this.context.putImageData(this.image, 0, 0, dirty.x0, dirty.y0,
      dirty.x1 - dirty.x0, dirty.y1 - dirty.y0);
    this.frames++;
    if (this.onDrawn && !blinking) this.onDrawn();
  }

  drawCell(view, cell) {
    this.cellsDrawn++;
    const character = view[cell * 2];
    const attribute = view[cell * 2 + 1];
    const [fg, bg, underline] = cellLook(attribute, view[VIEW.monochrome] !== 0,
      view[VIEW.blink] !== 0, this.blinkOff);
    const fgWord = abgr(fg);
    const bgWord = abgr(bg);
    const x0 = (cell % COLUMNS) * CELL_WIDTH;
    const y0 = Math.floor(cell / COLUMNS) * CELL_HEIGHT;
    const cursor = cell === cursorCell(view) && !this.cursorOff ? cursorLines(view) : null;
    for (let row = 0; row < CELL_HEIGHT; row++) {
      let bits = this.font[character * CELL_HEIGHT + row];
      if (underline && row === UNDERLINE_ROW) bits = 0xff;
      if (cursor && row >= cursor[0] && row <= cursor[1]) bits = 0xff;
      let at = (y0 + row) * WIDTH + x0;
      for (let bit = 0x80; bit; bit >>= 1) this.pixels[at++] = bits & bit ? fgWord : bgWord;
    }
  }

  // Draws a whole view afresh on another canvas: what the screen must look like.
  static drawWhole(canvas, font, view, blinkOff = false, cursorOff = false) {
    const screen = new TextScreen(canvas, font);
    screen.blinkOff = blinkOff;
    screen.cursorOff = cursorOff;
    screen.update(view);
    screen.stopTimers();
    return screen;
  }

  anyBlinking(view) {
    if (!view[VIEW.blink]) return false;
    for (let i = 1; i < 4000; i += 2) if (view[i] & 0x80) return true;
    return false;
  }

  // The timers run only while something on the screen blinks.
  scheduleBlink() {
    const view = this.view;
    const textBlinks = this.anyBlinking(view);
    if (textBlinks && !this.blinkTimer) {
      this.blinkTimer = setInterval(() => this.toggleBlink(), BLINK_HALF_MS);
    } else if (!textBlinks && this.blinkTimer) {
      clearInterval(this.blinkTimer);
      this.blinkTimer = 0;
      this.blinkOff = false;
    }
    const cursorShown = cursorCell(view) >= 0;
    if (cursorShown && !this.cursorTimer) {
      this.cursorTimer = setInterval(() => this.toggleCursor(), CURSOR_HALF_MS);
    } else if (!cursorShown && this.cursorTimer) {
      clearInterval(this.cursorTimer);
      this.cursorTimer = 0;
      this.cursorOff = false;
    }
  }

  toggleBlink() {
    this.blinkOff = !this.blinkOff;
    const view = this.view;
    let dirty = null;
    for (let cell = 0; cell < COLUMNS * ROWS; cell++) {
      if (!(view[cell * 2 + 1] & 0x80)) continue;
      this.drawCell(view, cell);
      dirty = { x0: 0, y0: 0, x1: WIDTH, y1: HEIGHT };
    }
    this.flush(dirty, true);
  }

  toggleCursor() {
    this.cursorOff = !this.cursorOff;
    const cell = cursorCell(this.view);
    if (cell < 0) return;
    this.drawCell(this.view, cell);
    const x = (cell % COLUMNS) * CELL_WIDTH;
    const y = Math.floor(cell / COLUMNS) * CELL_HEIGHT;
    this.flush({ x0: x, y0: y, x1: x + CELL_WIDTH, y1: y + CELL_HEIGHT }, true);
  }

  // Sets both blink phases and draws what they change: a picture taken then does not depend on
  // when the timers last fired.
  showPhases(blinkOff, cursorOff) {
    if (this.blinkOff !== blinkOff) this.toggleBlink();
    if (this.cursorOff !== cursorOff) this.toggleCursor();
  }

  stopTimers() {
    clearInterval(this.blinkTimer);
    clearInterval(this.cursorTimer);
    this.blinkTimer = 0;
    this.cursorTimer = 0;
  }
}

// The cell the cursor is in, or -1 while it is hidden.
export function cursorCell(view) {
  if (!view[VIEW.cursorVisible]) return -1;
  const column = view[VIEW.cursorColumn];
  const row = view[VIEW.cursorRow];
  if (column >= COLUMNS || row >= ROWS) return -1;
  return row * COLUMNS + column;
}

// The pixel rows the cursor covers: the BIOS's shape is in scan lines of an 8-line cell
// (14 lines on the monochrome adapter), scaled to the font's 16.
export function cursorLines(view) {
  const lines = view[VIEW.monochrome] ? 14 : 8;
  const start = view[VIEW.cursorStart];
  const end = view[VIEW.cursorEnd];
  if (start > end || start >= lines) return null;
  const scale = CELL_HEIGHT / lines;
  return [Math.floor(start * scale), Math.min(CELL_HEIGHT - 1, Math.floor((end + 1) * scale) - 1)];
}
