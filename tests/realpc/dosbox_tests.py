#!/usr/bin/env python3
"""The real-mode programs in DOSBox, compared with what the model answers for the same steps.

  dosbox_tests.py --com-dir DIR --model REALPC_MODEL GROUP...

DIR holds the .COM files of the real-mode build, REALPC_MODEL is the model's side
(tests/realpc/model_answers.cpp). Each group runs one DOSBox session; the last line is the tally.
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import time
import traceback

sys.dont_write_bytecode = True  # no cache folder in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox  # noqa: E402

ARGS = None


def com(*names):
    return {name: os.path.join(ARGS.com_dir, name) for name in names}


def model(*args, script=None):
    done = subprocess.run([ARGS.model, *args], input=script, capture_output=True, text=True,
                          timeout=60)
    if done.returncode != 0:
        raise dosbox.HarnessError(f"the model failed: {done.stderr}")
    return done.stdout


class Page:
    """Page 0 as the model has it: 4000 bytes, the cursor line, and whether bit 7 of an
    attribute makes the cell blink (or gives a bright background)."""

    def __init__(self, text):
        self.bytes = dosbox.parse_page0(text)
        lines = text.strip().split("\n")
        self.cursor = lines[-2]
        self.blink = lines[-1] == "blink on"


def model_page0(script):
    """What the model's script printed, and page 0 after it."""
    printed, _, rest = model("page0", script=script).partition("page0\n")
    return printed, Page(rest)


def describe(box, screen, wrong):
    lines = [f"{len(wrong)} cells differ, first {wrong[:8]}", "DOSBox shows:"]
    lines += ["  | " + line for line in box.text(screen)]
    return "\n".join(lines)


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def screen_equals(box, page, what, timeout_s=20):
    """Waits for the screen to look like the model's page; fails with the screen's text if it
    never does."""
    last = [None, None]

    def looks_right():
        screen = box.shot()
        wrong = box.glyphs.differences(screen, page.bytes, page.blink)
        last[0], last[1] = screen, wrong
        return not wrong

    try:
        dosbox.wait_until(looks_right, timeout_s, what, interval_s=0.1)
    except dosbox.HarnessError:
        raise Failure(f"{what}: {describe(box, last[0], last[1])}")


# --- the groups ---


def test_fill():
    """FILL.COM's screen in DOSBox is the model's page 0 after the foreground's fill, cell for
    cell by appearance; the blinking cursor is found in its cell. With blinking cells, every
    screenshot shows them all in one phase, and both phases come."""
    _, page = model_page0("fill\n")
    page0 = page.bytes
    blinking = bytearray(page0)
    for i in range(0, 2000, 3):
        blinking[2 * i + 1] |= 0x80
    with dosbox.Dosbox(com("CALIB.COM", "FILL.COM"),
                       ["CALIB", "FILL", "FILL BLINK", "ECHO done> DONE.TXT"]) as box:
        box.calibrate()
        screen_equals(box, page, "the fill pattern")
        # A picture that is wrong in one cell is told apart: the check can fail.
        broken = bytearray(page0)
        broken[2 * (12 * 80 + 40) + 1] ^= 0x01
        expect(box.glyphs.differences(box.shot(), bytes(broken)) == [(12, 40)],
               "a cell with another colour is not found")
        dosbox.wait_until(lambda: box.glyphs.compare(box.shot(), page0)[1], 10,
                                   "the cursor to show")

        box.keys("Return")
        page.bytes = bytes(blinking)
        screen_equals(box, page, "the fill pattern with blinking cells")
        seen = set()

        def both_phases():
            screen = box.shot()
            wrong, _, phases = box.glyphs.compare(screen, bytes(blinking))
            expect(not wrong and len(phases) == 1,
                   f"blinking cells in phases {phases}: {describe(box, screen, wrong)}")
            seen.update(phases)
            return len(seen) == 2

        dosbox.wait_until(both_phases, 10, "both blink phases", interval_s=0.05)
        box.keys("Return")
        box.wait_file("DONE.TXT")


# The keys typed into KEYPROBE.COM: xdotool's name and the model's name of each.
KEYS = [
    ("a", "a"),
    ("shift+a", "shift+a"),
    ("ctrl+a", "ctrl+a"),
    ("alt+a", "alt+a"),
    ("1", "1"),
    ("space", "space"),
    ("Return", "enter"),
    ("Escape", "esc"),
    ("BackSpace", "backspace"),
    ("Tab", "tab"),
    ("F1", "f1"),
    ("F10", "f10"),
    ("Up", "up"),
    ("Left", "left"),
    ("Home", "home"),
    ("KP_Begin", "kp5"),
    ("KP_Left", "kp4"),
    ("ctrl+alt+g", "ctrl+alt+g"),
]


def words_by_key(words):
    """The key words in groups, one for each key, split at the comma's word (332C)."""
    groups = [[]]
    for word in words[:-1]:  # the q that ends the probe
        if word == "332C":
            groups.append([])
        else:
            groups[-1].append(word)
    return groups


def test_keys():
    """The key words that BIOS INT 16h gives in DOSBox for keys typed as real presses and
    releases are the model's words for the same keys; Ctrl+Alt+G with no KESTRILO resident
    arrives as an ordinary key."""
    # A comma after each key keeps the words of one key together, also where a key gives none.
    typed = [m for _, m in KEYS]
    expected = words_by_key(model("keys", *[k for m in typed for k in (m, "comma")], "q").split())
    with dosbox.Dosbox(com("CALIB.COM", "KEYPROBE.COM"),
                       ["CALIB", "KEYPROBE > KEYS.TXT", "ECHO done> DONE.TXT"]) as box:
        box.calibrate()
        box.wait_text("KEYPROBE READY")
        for xdo, _ in KEYS:
            box.keys(xdo, "comma")
        box.keys("q")
        box.wait_file("DONE.TXT")
        got = words_by_key(box.read("KEYS.TXT").split())
    table = [f"{m:12} model {' '.join(e) or '-':10} DOSBox {' '.join(g) or '-':10}" +
             ("" if e == g else "<--") for m, e, g in zip(typed, expected, got)]
    expect(got == expected, "key words differ:\n  " + "\n  ".join(table))


def test_messages():
    """A second resident program's messages through standard output, redirected to files, are
    the model's: installed, removed, and refused when it is not the last hook. A key still
    reaches a program through the hook, and removal gives back all the memory."""
    printed = model("page0", script="run keyhook\nrun keyhook stop\nrun keyhook stop\n")
    expected = printed.partition("page0\n")[0].splitlines()
    with dosbox.Dosbox(com("CALIB.COM", "KEYHOOK.COM", "KEYPROBE.COM"), [
            "MEM > MEM1.TXT",
            "KEYHOOK > OUT1.TXT",
            "CALIB",
            "KEYPROBE > KEY.TXT",
            "KEYHOOK STOP > OUT2.TXT",
            "KEYHOOK STOP > OUT3.TXT",
            "MEM > MEM2.TXT",
            "ECHO done> DONE.TXT",
    ]) as box:
        box.calibrate()
        box.wait_text("KEYPROBE READY")
        box.keys("x", "q")
        box.wait_file("DONE.TXT")
        got = [box.read(f"OUT{i}.TXT").rstrip("\r\n") for i in (1, 2, 3)]
        expect(got == expected, f"messages: DOSBox {got}, model {expected}")
        expect(box.read("KEY.TXT").split() == ["2D78", "1071"],
               f"the key through the hook: {box.read('KEY.TXT')!r}")
        expect(box.read("MEM1.TXT") == box.read("MEM2.TXT"),
               "free memory after install and removal:\n" + box.read("MEM1.TXT") +
               box.read("MEM2.TXT"))


def test_dos():
    """What a resident program finds of DOS's own data when it starts, as the popup's DOS
    context switch uses it: the InDOS flag is clear in a program started from the prompt, and
    one word below the first memory block holds the current PSP (the model's `psp-words 1`)."""
    with dosbox.Dosbox(com("DOSPROBE.COM"), ["DOSPROBE > DOS.TXT", "ECHO done> DONE.TXT"]) as box:
        box.wait_file("DONE.TXT")
        lines = box.read("DOS.TXT").splitlines()
    facts = dict(line.split(" ", 1) for line in lines)
    expect(facts.get("indos-value") == "0000 0000", f"InDOS: {lines}")
    expect(facts.get("psp-places", "").startswith("0001 "), f"PSP places: {lines}")
    psp = facts.get("psp", "").split()
    expect(len(psp) == 2 and psp[0] == psp[1], f"functions 51h and 62h differ: {lines}")


# What BUSPROBE.COM prints in DOSBox 0.74 (DOS 5.0, 80 columns).
BUS_LINES = """\
dos-version 0005
open-missing 0001 0002
video-word 1E58
bios-columns 0050
wrap-word ABCD 00AB
pic-mask 0080 0001
interrupts 0000 0001
vector 0001
handler-ax 1234 4321
handler-bx-kept BEEF
nesting 0000 0001
own-stack 0001 0001
nesting-after FFFF
chain 4321 0000
call-far 4243
vector-back 0001""".splitlines()


def test_bus():
    """Each operation of the real bus, and handlers entered through the shared frame: nested,
    on their own stack, with the caller's registers in and out."""
    with dosbox.Dosbox(com("BUSPROBE.COM"), ["BUSPROBE > BUS.TXT", "ECHO done> DONE.TXT"]) as box:
        box.wait_file("DONE.TXT")
        got = box.read("BUS.TXT").splitlines()
    wrong = [f"{e!r:28} DOSBox {g!r}" for e, g in zip(BUS_LINES, got + [""] * len(BUS_LINES))
             if e != g]
    expect(not wrong, "bus probe lines differ (expected, got):\n  " + "\n  ".join(wrong))


# --- KESTRILO.COM ---

# The model's foreground that matches DOSBox's: InDOS reads 0 while a program waits for a key
# there and INT 28h is never called, so the popup starts from the timer handler; DOS keeps the
# current PSP in one word.
MODEL_SETUP = "psp-words 1\nforeground compute\n"
HELP_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs",
                         "KESTRILO.HLP")


README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
# The resident size the design allows (the program segment prefix, the image and its data).
DESIGN_PARAGRAPHS = 2121


def readme_paragraphs():
    """What the README's "On a real PC" says KESTRILO.COM keeps resident."""
    with open(README) as readme:
        text = readme.read().partition("## On a real PC")[2].partition("\n## ")[0]
    found = re.search(r"resident it keeps ([\d,]+)\s+paragraphs", text)
    if not found:
        raise dosbox.HarnessError("README.md's \"On a real PC\" gives no resident size")
    return int(found.group(1).replace(",", ""))


def resident_paragraphs():
    """What KESTRILO.COM keeps resident, from its link map."""
    with open(os.path.join(ARGS.com_dir, "KESTRILO.elf.map")) as link_map:
        for line in link_map:
            if "__image_paragraphs = " in line:
                return int(line.split()[0], 16)
    raise dosbox.HarnessError("no __image_paragraphs in KESTRILO.elf.map")


def model_messages(*runs):
    """What the model's copies print for the command lines, one after the other."""
    # The model's program names are lower case; the parameters go as typed.
    script = MODEL_SETUP + "".join(f"run {run.split(' ', 1)[0].lower()} "
                                   f"{run.partition(' ')[2]}\n" for run in runs)
    return model("page0", script=script).partition("page0\n")[0]


def dosbox_messages(box, files):
    return "".join(box.read(name).replace("\r\n", "\n") for name in files)


def expect_text(got, expected, what):
    expect(got == expected, f"{what} differ.\n--- DOSBox:\n{got}--- model:\n{expected}---")


def test_kestrilo_messages():
    """The start-up texts, a second start, STOP, STOP with no copy and a wrong parameter print
    the model's texts through standard output; after STOP, Ctrl+Alt+G reaches programs again.
    The help file beside the program is the one in docs/, as DOS types it. The resident copy's
    memory block is what the linker gives as the resident part, not the start-up's code above."""
    runs = ["KESTRILO", "KESTRILO", "KESTRILO STOP", "KESTRILO STOP", "KESTRILO WHAT"]
    files = [f"K{i}.TXT" for i in range(len(runs))]
    expected = model_messages(*runs)
    commands = [f"{run} > {name}" for run, name in zip(runs, files)]
    with dosbox.Dosbox(com("KESTRILO.COM", "KESTRILO.HLP", "CALIB.COM", "KEYPROBE.COM",
                           "DOSPROBE.COM"),
                       commands[:1] + ["DOSPROBE > DOS.TXT"] + commands[1:] +
                       ["TYPE KESTRILO.HLP > HELP.TXT", "CALIB", "KEYPROBE > KEYS.TXT",
                        "ECHO done> DONE.TXT"]) as box:
        box.calibrate()
        box.wait_text("KEYPROBE READY")
        box.keys("ctrl+alt+g", "q")
        box.wait_file("DONE.TXT")
        expect(box.read("KEYS.TXT").split() == ["2200", "1071"],
               f"Ctrl+Alt+G after STOP: {box.read('KEYS.TXT')!r}")
        expect_text(dosbox_messages(box, files), expected, "messages")
        blocks = [line.split()[1:] for line in box.read("DOS.TXT").splitlines()
                  if line.startswith("block ")]
        kept = [int(size, 16) for _, _, size, *name in blocks if name == ["KESTRILO"]]
        expect(kept == [resident_paragraphs()],
               f"the resident copy's block: {kept}, the linker's {resident_paragraphs()}")
        expect(kept == [readme_paragraphs()],
               f"the resident copy's block: {kept}, the README's {readme_paragraphs()}")
        expect(kept[0] <= DESIGN_PARAGRAPHS,
               f"the resident copy keeps {kept[0]} paragraphs, more than {DESIGN_PARAGRAPHS}")
        with open(HELP_FILE, newline="") as shipped:
            expect(box.read("HELP.TXT") == shipped.read(),
                   "KESTRILO.HLP beside the program is not docs/KESTRILO.HLP")


def test_kestrilo_refused():
    """Removal is refused while a later resident program holds the keyboard vector, and works
    once that one is gone; all memory comes back."""
    runs = ["KESTRILO", "KEYHOOK", "KESTRILO STOP", "KEYHOOK STOP", "KESTRILO STOP"]
    files = [f"K{i}.TXT" for i in range(len(runs))]
    expected = model_messages(*runs)
    with dosbox.Dosbox(com("KESTRILO.COM", "KEYHOOK.COM"),
                       ["MEM > MEM1.TXT"] + [f"{run} > {name}" for run, name in zip(runs, files)] +
                       ["MEM > MEM2.TXT", "ECHO done> DONE.TXT"]) as box:
        box.wait_file("DONE.TXT")
        expect_text(dosbox_messages(box, files), expected, "messages")
        expect(box.read("MEM1.TXT") == box.read("MEM2.TXT"),
               "free memory before and after:\n" + box.read("MEM1.TXT") + box.read("MEM2.TXT"))


POPUP = MODEL_SETUP + "run kestrilo\nfill\nwait 100\n"


def popup_session():
    return dosbox.Dosbox(com("KESTRILO.COM", "CALIB.COM", "FILL.COM"),
                         ["KESTRILO > K.TXT", "CALIB", "FILL", "ECHO done> DONE.TXT"])


def wait_cursor(box, page):
    return dosbox.wait_until(lambda: box.glyphs.compare(box.shot(), page.bytes, page.blink)[1], 10,
                             "the cursor to show")


def test_kestrilo_popup():
    """Over the fill pattern, Ctrl+Alt+G shows the model's menu, H the model's help screen,
    cell for cell with their attributes; ESC gives back every cell and the cursor."""
    _, filled = model_page0(POPUP)
    _, menu = model_page0(POPUP + "key ctrl+alt+g\nwait 500\n")
    _, help_screen = model_page0(POPUP + "key ctrl+alt+g\nwait 500\nkey h\nwait 500\n")
    with popup_session() as box:
        box.calibrate()
        screen_equals(box, filled, "the fill pattern")
        cursor = wait_cursor(box, filled)
        box.keys("ctrl+alt+g")
        screen_equals(box, menu, "the menu")
        box.keys("h")
        screen_equals(box, help_screen, "the help screen")
        box.keys("Escape")
        screen_equals(box, filled, "the screen after ESC")
        expect(wait_cursor(box, filled) == cursor, "the cursor is not where it was")
        box.keys("Return")
        box.wait_file("DONE.TXT")


def changed_cells(a, b):
    return [(r, c) for r in range(dosbox.ROWS) for c in range(dosbox.COLS)
            if a.cell(r, c) != b.cell(r, c)]


# Each game: its key in the menu, and keys that move something in its picture (Number Tiles'
# moves depend on where its gap is).
GAMES = [("s", ["Left", "Left", "Up"]), ("n", None), ("l", ["Left", "Up"]), ("w", ["Left"])]


def tiles_board(box, screen):
    """Number Tiles' board as text, four rows of four numbers with "" for the gap; None while
    it is not a whole board (being drawn or mixed)."""
    board = []
    for line in box.text(screen):
        if line.count("\u2551") == 3 and line.count("\u2502") == 2:
            inner = line.split("\u2502")[1]
            # DOSBox's font draws 0 and O alike, so the glyphs read back as either.
            board.append([cell.strip().replace("O", "0") for cell in inner.split("\u2551")])
    cells = [cell for row in board for cell in row]
    if len(board) != 4 or sorted(cells) != [""] + sorted(str(n) for n in range(1, 16)):
        return None
    return board


def tiles_playing(box):
    """Waits until Number Tiles reads keys, and returns its board. The game discards the keys
    typed before its loop starts (also while it mixes the board, which can rest on one picture
    for a while), so keys typed earlier are lost. The loop is seen when the cursor's highlight
    changes on a whole board: the attributes alone change."""
    last = [None]

    def highlight_changed(screen):
        board, previous = tiles_board(box, screen), last[0]
        last[0] = (screen, board)
        return board is not None and previous is not None and previous[1] == board and \
            previous[0] != screen

    box.wait_screen(highlight_changed, 10, "Number Tiles to read keys")
    return last[0][1]


def test_kestrilo_games():
    """Each game starts in its window with the model's frame and header, and a few moves change
    its picture. Number Tiles, whose picture stands still, comes back after a hide exactly."""
    _, filled = model_page0(POPUP)
    _, menu = model_page0(POPUP + "key ctrl+alt+g\nwait 500\n")
    with popup_session() as box:
        box.calibrate()
        screen_equals(box, filled, "the fill pattern")
        for key, moves in GAMES:
            _, start = model_page0(POPUP + f"key ctrl+alt+g\nwait 500\nkey {key}\nwait 100\n")
            # The window's top row (frame and header) is the model's, whatever the game's chance.
            top = min(i // 160 for i in range(0, 4000, 2)
                      if start.bytes[i:i + 2] != filled.bytes[i:i + 2])
            expected = bytearray(filled.bytes)
            expected[top * 160:(top + 1) * 160] = start.bytes[top * 160:(top + 1) * 160]
            box.keys("ctrl+alt+g")
            screen_equals(box, menu, "the menu")
            box.keys(key)
            last = [None]

            def header_right(screen):
                last[0] = screen
                return not [cell for cell in
                            box.glyphs.differences(screen, bytes(expected), start.blink)
                            if cell[0] == top]

            try:
                box.wait_screen(header_right, 10, f"the header of game {key}")
            except dosbox.HarnessError:
                raise Failure(f"the header of game {key} in row {top}: DOSBox shows\n" +
                              "\n".join("  | " + line for line in box.text(last[0])) +
                              "\nthe model:\n  | " + dosbox.decode_text(start.bytes[top * 160:(top + 1) * 160:2]))
            if key == "n":
                board = tiles_playing(box)
                before = box.settled_shot()
                box.keys("Escape")
                screen_equals(box, filled, "the screen after hiding Number Tiles")
                box.keys("ctrl+alt+g")
                box.wait_screen(lambda s: s == before, 10, "Number Tiles as it was")
                # From the cursor's first tile into the gap's row, off the gap's column: the
                # space slides tiles, and the numbers on the board change.
                tiles_playing(box)
                gap_row, gap_column = next((y, x) for y, row in enumerate(board)
                                           for x, cell in enumerate(row) if not cell)
                box.keys(*["Down"] * gap_row, *(["Right"] if gap_column == 0 else []), "space")
                box.wait_screen(lambda s: tiles_board(box, s) not in (None, board), 10,
                                "a slide in Number Tiles")
            else:
                before = box.settled_shot()
                for move in moves:
                    box.keys(move)
                box.wait_screen(lambda s: changed_cells(s, before), 10, f"a move in game {key}")
            box.keys("F1")  # the game is abandoned; back to the menu
            screen_equals(box, menu, f"the menu after game {key}")
            box.keys("Escape")
            screen_equals(box, filled, f"the screen after game {key}")
        box.keys("Return")
        box.wait_file("DONE.TXT")


def test_kestrilo_pause():
    """Pause and Ctrl+Pause in the menu (DOSBox sends Ctrl+Pause as the Pause bytes with Ctrl
    held, its Ctrl release between the two halves): the menu still answers ESC, and afterwards
    the BIOS counts no shift key as held and waits for no rest of a sequence."""
    _, filled = model_page0(POPUP)
    _, menu = model_page0(POPUP + "key ctrl+alt+g\nwait 500\n")
    with dosbox.Dosbox(com("KESTRILO.COM", "CALIB.COM", "FILL.COM", "SHIFTS.COM"),
                       ["KESTRILO > K.TXT", "CALIB", "FILL", "SHIFTS > SHIFTS.TXT",
                        "ECHO done> DONE.TXT"]) as box:
        box.calibrate()
        screen_equals(box, filled, "the fill pattern")
        box.keys("ctrl+alt+g")
        screen_equals(box, menu, "the menu")
        box.keys("Pause", "ctrl+Pause")
        screen_equals(box, menu, "the menu after Pause and Ctrl+Pause")
        box.keys("Escape")
        screen_equals(box, filled, "the screen after ESC")
        box.keys("Return")
        box.wait_file("DONE.TXT")
        flags = box.read("SHIFTS.TXT").splitlines()
    expect(flags == ["shift-flags 0000 0000", "keyboard-flags 0010"],
           f"the BIOS's keyboard flags afterwards: {flags}")


def test_kestrilo_short_memory():
    """With memory filled to leave a free block of 2,000 paragraphs, room for the file but less
    than KESTRILO needs while it starts, it says so and stays out of memory: MEM still runs
    afterwards and finds the same free memory, and KESTRILO STOP cannot start either."""
    # DOS itself refuses a .COM file that does not fit the block (with the environment's 10
    # paragraphs taken from it first); then the program would print nothing.
    file_paragraphs = (os.path.getsize(os.path.join(ARGS.com_dir, "KESTRILO.COM")) + 256 + 15) // 16
    expect(file_paragraphs <= 2000 - 10, f"KESTRILO.COM needs {file_paragraphs} paragraphs "
           "to load: the test's 2,000 free paragraphs no longer hold the file")
    with dosbox.Dosbox(com("KESTRILO.COM", "MEMFILL.COM"), [
            "MEMFILL 2000 > FILLED.TXT",
            "MEM > MEM1.TXT",
            "KESTRILO > K1.TXT",
            "MEM > MEM2.TXT",
            "KESTRILO STOP > K2.TXT",
            "ECHO done> DONE.TXT",
    ]) as box:
        box.wait_file("DONE.TXT")
        expect(box.read("FILLED.TXT") == "MEMFILL stays resident.\r\n",
               f"MEMFILL: {box.read('FILLED.TXT')!r}")
        expect(box.read("K1.TXT") == "KESTRILO cannot be installed: not enough memory.\r\n",
               f"KESTRILO with short memory printed {box.read('K1.TXT')!r}")
        expect("free" in box.read("MEM1.TXT") and box.read("MEM1.TXT") == box.read("MEM2.TXT"),
               "MEM before and after:\n" + box.read("MEM1.TXT") + "---\n" + box.read("MEM2.TXT"))
        expect(box.read("K2.TXT") == box.read("K1.TXT"),
               f"KESTRILO STOP afterwards: {box.read('K2.TXT')!r}")


# The games' pace in BIOS ticks: TICKS.COM shows the tick count in the screen's bottom-right
# corner at every tick, so each screenshot gives the clock and the game's picture together.
STAKKO_FIELD = (8, 3)  # the field's top-left cell: 10 columns, 10 rows of two pixels
CYCLES_SCORE = (24, 3)  # Light Cycles' score on its window's top frame row


def shown_ticks(box, screen):
    """The tick count's low word as TICKS.COM shows it, or None while it is not readable."""
    digits = box.text(screen)[24][76:80].replace("O", "0")
    try:
        return int(digits, 16)
    except ValueError:
        return None


def stakko_lowest_row(box, screen):
    """The lowest field row with a lit pixel, -1 on an empty field."""
    black = box.glyphs.palette[0]
    left, top = STAKKO_FIELD
    lowest = -1
    for y in range(20):
        for x in range(10):
            px = (left + x) * dosbox.CELL_W + dosbox.CELL_W // 2
            py = (top + y // 2) * dosbox.CELL_H + (dosbox.CELL_H * 3 // 4 if y & 1 else
                                                     dosbox.CELL_H // 4)
            if screen.pixel(px, py) != black:
                lowest = y
                break
    return lowest


def cycles_score(box, screen):
    """Light Cycles' score (the game writes every 0 as O), or None; -1 once a duel is won (the
    next one starts after a pause)."""
    column, row = CYCLES_SCORE
    lines = box.text(screen)
    if any("YOU WIN" in line for line in lines):
        return -1
    digits = ""
    for c in lines[row][column:column + 5].replace("O", "0"):
        if not c.isdigit():
            break
        digits += c
    return int(digits) if digits else None


def ticks_per_step(box, read_steps, seconds, done=lambda steps: False):
    """Watches the screen for `seconds`: the ticks between the first and the last change of the
    step count seen, over the steps made meanwhile. Each change is dated by the first screenshot
    that shows it, so the figure is good to about a tick in all."""
    changes = []
    last = None
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        screen = box.shot()
        ticks, steps = shown_ticks(box, screen), read_steps(box, screen)
        if ticks is None or steps is None:
            continue
        if last is not None and steps < last:
            break  # a new piece, duel or game: the count starts again
        if last is not None and steps > last:
            changes.append((ticks, steps))
        last = steps
        if done(steps):
            break
    expect(len(changes) >= 5, f"too few steps seen: {changes}")
    (t0, s0), (t1, s1) = changes[0], changes[-1]
    return ((t1 - t0) & 0xFFFF) / (s1 - s0), changes


def test_kestrilo_speed(cycles):
    """With DOSBox's CPU at `cycles`, Stakko's piece falls a row every 10 ticks at level 0 and
    the player's light cycle moves a step every 10 ticks at its slow pace, as in the model."""
    with dosbox.Dosbox(com("KESTRILO.COM", "TICKS.COM", "CALIB.COM"),
                       ["KESTRILO > K.TXT", "CALIB", "TICKS > T.TXT"], cycles=cycles) as box:
        box.calibrate()
        box.wait_screen(lambda s: shown_ticks(box, s) is not None, 10, "the tick count")
        box.keys("ctrl+alt+g")
        box.wait_text("KESTRILO")
        box.keys("s")
        box.wait_screen(lambda s: stakko_lowest_row(box, s) >= 0, 10, "Stakko's first piece")
        stakko, seen = ticks_per_step(box, stakko_lowest_row, 25, lambda row: row >= 19)
        box.log(f"cycles={cycles}: Stakko {stakko:.2f} ticks a row {seen}")
        box.keys("F1")
        box.wait_text("KESTRILO")
        box.keys("l")
        box.wait_screen(lambda s: cycles_score(box, s) is not None, 10, "Light Cycles' score")
        player, seen = ticks_per_step(box, cycles_score, 10)
        box.log(f"cycles={cycles}: Light Cycles {player:.2f} ticks a step {seen}")
        box.keys("Escape")
        expect(9.0 <= stakko <= 11.0 and 9.0 <= player <= 11.0,
               f"cycles={cycles}: Stakko {stakko:.2f} ticks a row, the player {player:.2f} "
               "ticks a step; both should be 10")


GROUPS = {"fill": test_fill, "keys": test_keys, "messages": test_messages, "dos": test_dos,
          "bus": test_bus, "kestrilo_messages": test_kestrilo_messages,
          "kestrilo_refused": test_kestrilo_refused, "kestrilo_popup": test_kestrilo_popup,
          "kestrilo_pause": test_kestrilo_pause,
          "kestrilo_short_memory": test_kestrilo_short_memory,
          "kestrilo_games": test_kestrilo_games,
          "kestrilo_speed_fixed": lambda: test_kestrilo_speed("fixed 3000"),
          "kestrilo_speed_max": lambda: test_kestrilo_speed("max")}


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[1])
    parser.add_argument("--com-dir", required=True)
    parser.add_argument("--model", required=True)
    parser.add_argument("groups", nargs="+", choices=sorted(GROUPS))
    ARGS = parser.parse_args()
    # Terminated (a time-out of the test runner): the session's `with` still tears DOSBox down.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    passed = failed = 0
    for name in ARGS.groups:
        try:
            GROUPS[name]()
            passed += 1
            print(f"ok: {name}")
        except Failure as failure:
            failed += 1
            print(f"FAILED: {name}: {failure}")
        except Exception:
            failed += 1
            print(f"FAILED: {name}: the harness stopped")
            traceback.print_exc(file=sys.stdout)
    print(f"dosbox: {passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
