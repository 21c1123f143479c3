"""DOSBox driven the way a person drives it, for tests of the real-mode programs.

Each session starts a private X server (Xvfb on a display number it picks itself) and one DOSBox
on it, with a temporary folder mounted as C: and an AUTOEXEC of the test's own. Keys go in through
xdotool as real presses and releases, so DOSBox's keyboard controller sees make and break codes.
The screen comes back from screenshots of the window, 640x400 pixels of 80x25 cells of 8x16.

The harness learns how this DOSBox draws each character from CALIB.COM, which shows all 256 codes
and the sixteen colours; with those glyphs it draws an expected page 0 (4000 bytes of character
and attribute) and compares pictures, not bytes, so codes that look alike (00h, 20h and FFh; DBh
and a space with the colours swapped; DCh and DFh with swapped colours) compare equal, as they do
on a screen. Every wait polls with a bounded time-out; nothing sleeps for a fixed long time.
"""

import os
import re
import select
import shutil
import subprocess
import tempfile
import time

COLS, ROWS = 80, 25
CELL_W, CELL_H = 8, 16
WIDTH, HEIGHT = COLS * CELL_W, ROWS * CELL_H

# No session lives longer than this: the processes are started under `timeout`, so they end even
# when the test that started them is killed before it can tear them down.
SESSION_LIMIT_S = 240


class HarnessError(Exception):
    pass


def wait_until(probe, timeout_s, what, interval_s=0.05):
    """Calls probe until it returns something true, and returns that; fails after timeout_s."""
    deadline = time.monotonic() + timeout_s
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise HarnessError(f"timed out after {timeout_s} s waiting for {what}")
        time.sleep(interval_s)


class Screen:
    """A screenshot: WIDTH x HEIGHT pixels, three bytes each."""

    def __init__(self, rgb):
        if len(rgb) != WIDTH * HEIGHT * 3:
            raise HarnessError(f"a screenshot of {len(rgb)} bytes is not {WIDTH}x{HEIGHT}")
        self.rgb = rgb

    def cell(self, row, col):
        """The cell's pixels, line by line."""
        stride = WIDTH * 3
        x = col * CELL_W * 3
        top = row * CELL_H
        return b"".join(
            self.rgb[(top + y) * stride + x:(top + y) * stride + x + CELL_W * 3]
            for y in range(CELL_H))

    def pixel(self, x, y):
        at = (y * WIDTH + x) * 3
        return self.rgb[at:at + 3]

    def __eq__(self, other):
        return isinstance(other, Screen) and self.rgb == other.rgb


def cell_colours(cell):
    return {cell[i:i + 3] for i in range(0, len(cell), 3)}


def cell_mask(cell, colour):
    """The cell's pixels of one colour as 16 bytes, bit 7 leftmost."""
    mask = bytearray(CELL_H)
    for y in range(CELL_H):
        bits = 0
        for x in range(CELL_W):
            i = (y * CELL_W + x) * 3
            bits = bits << 1 | (cell[i:i + 3] == colour)
        mask[y] = bits
    return bytes(mask)


def decode_text(codes):
    """Character codes as text: printable ASCII as it is, anything else through code page 437,
    the control codes as '?'."""
    return "".join(chr(c) if 0x20 <= c < 0x7F else ("?" if c < 0x20 or c == 0x7F else
                                                    bytes([c]).decode("cp437")) for c in codes)


class Glyphs:
    """How this DOSBox draws the 256 codes and the 16 colours, learned from CALIB.COM."""

    # Where CALIB.COM puts things: codes 00h-FFh in rows 0-15, sixteen a row, in attribute 0Fh;
    # a full block in each colour 0-15 in row 17.
    PALETTE_ROW = 17

    def __init__(self, masks, palette):
        self.masks = masks
        self.palette = palette
        self._cells = {}
        order = list(range(0x20, 0x7F)) + [c for c in range(256) if not 0x20 <= c < 0x7F]
        self._codes = {}
        for code in order:
            self._codes.setdefault(masks[code], code)

    @classmethod
    def learn(cls, screen):
        """The glyphs, if the screen shows CALIB.COM's picture; None otherwise."""
        palette = []
        for colour in range(16):
            colours = cell_colours(screen.cell(cls.PALETTE_ROW, colour))
            if len(colours) != 1:
                return None
            palette.append(colours.pop())
        black, white = palette[0], palette[15]
        if len(set(palette)) != 16 or cell_colours(screen.cell(24, 79)) != {black}:
            return None
        masks = []
        for code in range(256):
            cell = screen.cell(code // 16, code % 16)
            if not cell_colours(cell) <= {black, white}:
                return None
            masks.append(cell_mask(cell, white))
        # The full block and the space must be what they are, or this is not the picture.
        if masks[0xDB] != b"\xff" * CELL_H or masks[0x20] != bytes(CELL_H):
            return None
        return cls(masks, palette)

    def draw_cell(self, code, fg, bg):
        key = (code, fg, bg)
        cell = self._cells.get(key)
        if cell is None:
            on, off = self.palette[fg], self.palette[bg]
            cell = b"".join(on if self.masks[code][y] & (0x80 >> x) else off
                            for y in range(CELL_H) for x in range(CELL_W))
            self._cells[key] = cell
        return cell

    def looks(self, code, attr, blink):
        """Every way the cell may look: with blinking on, a blinking cell's character shows in
        one phase and not in the other."""
        fg = attr & 0x0F
        bg = (attr >> 4) & (0x07 if blink else 0x0F)
        looks = [self.draw_cell(code, fg, bg)]
        if blink and attr & 0x80:
            looks.append(self.draw_cell(code, bg, bg))
        return looks

    def decode(self, screen):
        """The screen as 25 lines of text, each cell read back by its glyph."""
        lines = []
        for row in range(ROWS):
            codes = []
            for col in range(COLS):
                cell = screen.cell(row, col)
                colours = cell_colours(cell)
                code = 0x20 if len(colours) == 1 else ord("?")
                if len(colours) == 2:
                    for colour in colours:
                        found = self._codes.get(cell_mask(cell, colour))
                        if found is not None:
                            code = found
                            break
                codes.append(code)
            lines.append(decode_text(codes))
        return lines

    def compare(self, screen, page0, blink=True):
        """Where the screen does not look like page 0 (4000 bytes of character and attribute):
        (the differing cells, the cursor's cell or None, the blink phases seen). One cell may
        differ by the cursor alone: lines of it drawn solid in the cell's foreground colour. The
        phases are those of the blinking cells that look different in the two: "on" where the
        character shows, "off" where it does not."""
        if len(page0) != 4000:
            raise HarnessError("page 0 is 4000 bytes")
        wrong, cursor, phases = [], None, set()
        for row in range(ROWS):
            for col in range(COLS):
                code, attr = page0[(row * COLS + col) * 2], page0[(row * COLS + col) * 2 + 1]
                actual = screen.cell(row, col)
                looks = self.looks(code, attr, blink)
                if actual in looks:
                    if len(looks) == 2 and looks[0] != looks[1]:
                        phases.add("on" if actual == looks[0] else "off")
                    continue
                if cursor is None and self._cursor_only(actual, looks, attr):
                    cursor = (row, col)
                    continue
                wrong.append((row, col))
        return wrong, cursor, phases

    def differences(self, screen, page0, blink=True):
        """The cells (row, col) where the screen does not look like page 0, the cursor aside."""
        return self.compare(screen, page0, blink)[0]

    def _cursor_only(self, actual, looks, attr):
        solid = self.palette[attr & 0x0F] * CELL_W
        line = CELL_W * 3
        for look in looks:
            differing = [y for y in range(CELL_H)
                         if actual[y * line:(y + 1) * line] != look[y * line:(y + 1) * line]]
            if differing and all(actual[y * line:(y + 1) * line] == solid for y in differing):
                return True
        return False


def parse_page0(text):
    """Page 0 from lines of 80 cells of four hex digits (character, attribute)."""
    rows = [line for line in text.split("\n") if len(line) == COLS * 4]
    if len(rows) != ROWS:
        raise HarnessError(f"page 0 needs {ROWS} rows of {COLS} cells, got {len(rows)}")
    return bytes.fromhex("".join(rows))


CONFIG = """\
[sdl]
fullscreen=false
output=surface
windowresolution=original
autolock=false
usescancodes=true
[dosbox]
machine=svga_s3
memsize=16
captures={captures}
[render]
frameskip=0
aspect=false
scaler=none
[cpu]
core=normal
cputype=auto
cycles={cycles}
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
[dos]
xms=true
ems=true
umb=true
keyboardlayout=auto
[autoexec]
mount c "{drive}"
c:
{autoexec}
"""


class Dosbox:
    """One DOSBox on its own X server, with `files` (name -> path) copied onto drive C: and
    the autoexec lines run after C: is mounted. Use it in a `with` block: everything it started
    and wrote is gone at the end, also when the test fails."""

    def __init__(self, files, autoexec, log=print, cycles="fixed 20000"):
        self.files = files
        self.cycles = cycles
        self.autoexec = autoexec
        self.log = log
        self.tmp = None
        self.procs = []
        self.glyphs = None
        self.window = None
        self.env = None

    # --- lifetime ---

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self._stop()
            raise
        return self

    def __exit__(self, *exc):
        self._stop()
        return False

    def _start(self):
        self.tmp = tempfile.mkdtemp(prefix="kestrilo-dosbox-")
        self.drive = os.path.join(self.tmp, "c")
        os.mkdir(self.drive)
        os.mkdir(os.path.join(self.tmp, "captures"))
        for name, path in self.files.items():
            shutil.copyfile(path, os.path.join(self.drive, name))
        conf = os.path.join(self.tmp, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(CONFIG.format(drive=self.drive, captures=os.path.join(self.tmp, "captures"),
                                  cycles=self.cycles, autoexec="\r\n".join(self.autoexec)))
        display = self._start_x()
        # SDL 1.2 does not open ":N" here, only ":N.0". HOME keeps DOSBox's own settings file
        # out of the user's home.
        self.env = dict(os.environ, DISPLAY=f":{display}.0", HOME=self.tmp,
                        SDL_AUDIODRIVER="dummy")
        self.env.pop("XAUTHORITY", None)
        self._spawn(["dosbox", "-conf", conf], "dosbox.log", self.env)
        self.window = wait_until(self._find_window, 30, "the DOSBox window")
        self.xdo("windowfocus", self.window)

    def _start_x(self):
        read_end, write_end = os.pipe()
        try:
            self._spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24",
                         "-nolisten", "tcp", "-noreset"], "xvfb.log", os.environ,
                        pass_fds=(write_end,))
            os.close(write_end)
            write_end = None
            text = b""
            deadline = time.monotonic() + 30
            while not text.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_end], [], [], left)[0]:
                    raise HarnessError("Xvfb did not say its display number")
                chunk = os.read(read_end, 64)
                if not chunk:
                    raise HarnessError("Xvfb ended before it had a display")
                text += chunk
            return int(text)
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)

    def _spawn(self, argv, logname, env, pass_fds=()):
        log = open(os.path.join(self.tmp, logname), "wb")
        proc = subprocess.Popen(
            ["timeout", "--kill-after=5", str(SESSION_LIMIT_S)] + argv, stdin=subprocess.DEVNULL,
            stdout=log, stderr=subprocess.STDOUT, env=env, pass_fds=pass_fds)
        log.close()
        self.procs.append(proc)
        return proc

    def _stop(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        self.procs = []
        if self.tmp:
            if os.environ.get("KESTRILO_KEEP_DOSBOX"):
                self.log(f"kept {self.tmp}")
            else:
                shutil.rmtree(self.tmp, ignore_errors=True)
            self.tmp = None

    def logs(self):
        text = ""
        for name in ("dosbox.log", "xvfb.log"):
            try:
                with open(os.path.join(self.tmp, name), errors="replace") as f:
                    text += f"--- {name}\n" + f.read()[-2000:]
            except OSError:
                pass
        return text

    # --- the window, keys and screenshots ---

    def _alive(self):
        for proc in self.procs:
            if proc.poll() is not None:
                raise HarnessError(f"{proc.args[3]} ended (status {proc.returncode})\n" +
                                   self.logs())

    def _find_window(self):
        self._alive()
        found = subprocess.run(["xdotool", "search", "--name", "^DOSBox"], env=self.env,
                               capture_output=True, text=True, timeout=10)
        for window in found.stdout.split():
            geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                      env=self.env, capture_output=True, text=True, timeout=10)
            values = dict(line.split("=", 1) for line in geometry.stdout.split() if "=" in line)
            if values.get("WIDTH") == str(WIDTH) and values.get("HEIGHT") == str(HEIGHT):
                return window
        return None

    def xdo(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=20,
                       capture_output=True)

    def keys(self, *chords):
        """Taps each chord (xdotool names: a, shift+a, ctrl+alt+g, Up, Escape, F1, ...)."""
        self.xdo("key", "--delay", "60", *chords)

    def press(self, chord):
        self.xdo("keydown", chord)

    def release(self, chord):
        self.xdo("keyup", chord)

    def shot(self):
        self._alive()
        out = subprocess.run(["import", "-window", self.window, "-depth", "8", "ppm:-"],
                             env=self.env, capture_output=True, timeout=20, check=True).stdout
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", out)
        if not header or (int(header[1]), int(header[2])) != (WIDTH, HEIGHT):
            raise HarnessError(f"unexpected screenshot: {out[:20]!r}")
        return Screen(out[header.end():])

    def settled_shot(self, timeout_s=20):
        """A screenshot once two in a row are the same (the screen has stopped changing)."""
        last = [self.shot()]

        def same():
            time.sleep(0.1)
            now = self.shot()
            if now == last[0]:
                return now
            last[0] = now
            return None

        return wait_until(same, timeout_s, "the screen to settle", interval_s=0)

    def wait_screen(self, check, timeout_s, what):
        """Polls screenshots until check(screen) is true; returns that screen."""
        return wait_until(lambda: (lambda s: s if check(s) else None)(self.shot()), timeout_s,
                          what, interval_s=0.1)

    # --- glyphs and text ---

    def calibrate(self, timeout_s=60):
        """Learns the glyphs from CALIB.COM, which the autoexec runs first, then ends it."""
        self.glyphs = wait_until(lambda: Glyphs.learn(self.shot()), timeout_s,
                                 "CALIB.COM's picture", interval_s=0.1)
        self.keys("space")
        self.wait_screen(lambda s: Glyphs.learn(s) is None, timeout_s, "CALIB.COM to end")

    def text(self, screen=None):
        return self.glyphs.decode(screen or self.shot())

    def wait_text(self, text, timeout_s=30):
        """Waits until the screen shows the text on one of its lines; returns the screen."""
        return self.wait_screen(lambda s: any(text in line for line in self.glyphs.decode(s)),
                                timeout_s, repr(text))

    # --- drive C: ---

    def path(self, name):
        return os.path.join(self.drive, name)

    def wait_file(self, name, timeout_s=30):
        """Waits until the autoexec (or a program) has written the file; returns its text."""
        def written():
            self._alive()
            return os.path.exists(self.path(name)) and os.path.getsize(self.path(name)) > 0

        wait_until(written, timeout_s, f"C:\\{name}", interval_s=0.1)
        return self.read(name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read().decode("cp437")
