#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A pupil's whole session with the real program on a real X server.

Runs inside tests/xserver/with-xserver. Input goes in through xdotool alone (XTEST: real
pointer presses and key presses, never events sent to a window, which Qt ignores), at the
places the design sheet gives (tests/window/design-sheet.txt, written by hand from the design,
so that a control moved in the program's design table is pressed at its right place and
missed). Results are read back from the screen
alone: screenshots of the root window (xwd), taken apart here.

    pupil_session.py PROGRAM DESIGN_SHEET DISPLAY_STATE [--leak-check | --wine]

--leak-check: the program is an AddressSanitizer build running with leak detection on; the
session fails on any report of it.
--wine: the program is the Windows build, run with wine in the prefix of $WINEPREFIX. Without a
window manager Wine draws the window's frame itself, inside the X window.
"""

import collections
import itertools
import os
import re
import struct
import subprocess
import sys
import tempfile
import time

TITLE = "Действия с натуральными числами"

# One exercise of the check sheet: its button, the marker's place beside it, the chain's values
# and operations as shown at the start (a withheld operation as its sign and "__"), the value
# slots given and the answers of the withheld operations by slot.
Exercise = collections.namedtuple("Exercise", "button marker values operations given answers")


def read_check_sheet(path=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check-sheet.txt")):
    """The check sheet, written by hand from the design (tests/check-sheet.txt): exercises 1-10."""
    exercises = {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            if not line.strip() or line.startswith("#"):
                continue
            number, button, left, top, chain = line.split(maxsplit=4)
            items = [item.strip() for item in chain.split("|")]
            withheld = [item.startswith("[") and item.endswith("]") for item in items]
            items = [item[1:-1] if w else item for item, w in zip(items, withheld)]
            if len(items) != 9 or int(number) != len(exercises) + 1:
                raise ValueError(f"the check sheet's line '{line.strip()}' does not read")
            exercises[int(number)] = Exercise(
                button, (int(left), int(top)), items[0::2],
                [item[:2] + "__" if w else item for item, w in zip(items[1::2], withheld[1::2])],
                {i for i in range(1, 6) if not withheld[2 * i - 2]},
                {j: items[2 * j - 1] for j in range(1, 5) if withheld[2 * j - 1]})
    if sorted(exercises) != list(range(1, 11)):
        raise ValueError(f"the check sheet lists exercises {sorted(exercises)}, not 1-10")
    return exercises


EXERCISES = read_check_sheet()
BUTTONS = [EXERCISES[n].button for n in range(1, 11)]  # exercises 1-10

WHITE = (255, 255, 255)
RED = (255, 0, 0)
GREEN = (0, 128, 0)
ANSWER_BLUE = (240, 251, 255)
REVEAL_PEACH = (240, 202, 166)
SANITIZER_REPORT = re.compile(r"ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: \w+Sanitizer")

# Left, right and middle: every button uncovers a value.
MOUSE_BUTTONS = {1: "left", 3: "right", 2: "middle"}


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=30).stdout


# --- The screen ------------------------------------------------------------------------------


class Shot:
    """One screenshot of the root window, read in the window's client coordinates."""

    def __init__(self, origin):
        data = subprocess.run(["xwd", "-root", "-silent"], check=True, capture_output=True, timeout=30).stdout
        fields = struct.unpack(">25I", data[:100])
        header_size, version, pixmap_format, depth, width, height = fields[:6]
        byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
        masks, colours = fields[14:17], fields[19]
        # Xtigervnc packs 3 bytes a pixel after a mode switch, 4 before.
        self.step = bits_per_pixel // 8
        check(version == 7 and pixmap_format == 2 and depth == 24 and bits_per_pixel in (24, 32)
              and bytes_per_line >= width * self.step and masks == (0xFF0000, 0xFF00, 0xFF),
              f"xwd gave an image this reader does not know (format {pixmap_format}, {bits_per_pixel} bpp, "
              f"{bytes_per_line} bytes a line, masks {masks})")
        self.pixels = data[header_size + 12 * colours:]
        self.stride = bytes_per_line
        self.width, self.height = width, height
        # In memory a pixel is B, G, R least significant byte first, else R, G, B after any pad.
        pad = self.step - 3
        self.red, self.green, self.blue = (2, 1, 0) if byte_order == 0 else (pad, pad + 1, pad + 2)
        self.ox, self.oy = origin

    def rgb(self, x, y):
        at = (self.oy + y) * self.stride + (self.ox + x) * self.step
        p = self.pixels
        return p[at + self.red], p[at + self.green], p[at + self.blue]

    def count(self, left, top, right, bottom, wanted):
        """Pixels in [left, right) x [top, bottom) for which wanted(rgb) holds."""
        return sum(1 for y in range(top, bottom) for x in range(left, right) if wanted(self.rgb(x, y)))

    def region(self, left, top, right, bottom):
        return tuple(self.rgb(x, y) for y in range(top, bottom) for x in range(left, right))


def dark(rgb):
    return max(rgb) < 100


def greenish(rgb):
    r, g, b = rgb
    return g >= 100 and g - r >= 40 and g - b >= 40


def exactly(colour):
    return lambda rgb: rgb == colour


def runs(values):
    """[start, end] of each stretch of consecutive integers in sorted values."""
    stretches = []
    for v in values:
        if stretches and v == stretches[-1][1] + 1:
            stretches[-1][1] = v
        else:
            stretches.append([v, v])
    return [tuple(s) for s in stretches]


# --- The session -----------------------------------------------------------------------------


class Session:
    def __init__(self, program, sheet, display_state, leak_check, wine):
        self.command = ["wine", program] if wine else [program]
        self.program = program
        self.wine = wine
        self.design = {}
        with open(sheet, encoding="utf-8") as lines:
            for line in lines:
                if line.strip() and not line.startswith("#"):
                    name, *numbers = line.split()
                    self.design[name] = tuple(int(n) for n in numbers)
        self.display_state = display_state
        self.leak_check = leak_check
        self.events = {"pointer moves": 0, "button presses": 0, "key presses": 0}
        self.presses_by_button = {name: 0 for name in MOUSE_BUTTONS.values()}
        self.work = tempfile.mkdtemp(prefix="natural-chains-session.")
        self.process = None
        self.stderr = None
        self.origin = None
        self.pointer = None
        self.last = None
        self.shots = 0

    # Places on the design sheet, in client coordinates: (left, top, right, bottom).
    def place(self, name):
        left, top, width, height = self.design[name]
        return left, top, left + width, top + height

    def centre(self, name):
        left, top, right, bottom = self.place(name)
        return (left + right) // 2, (top + bottom) // 2

    # Input, all of it through XTEST; the pointer never leaves the window, so the window
    # keeps the keyboard (no window manager: the focus follows the pointer).
    def move(self, x, y):
        w, h = self.design["window"][2:]
        check(0 <= x < w and 0 <= y < h, f"({x}, {y}) is outside the window")
        # xdotool's --sync waits for a motion, which a move to where the pointer is never makes.
        if (x, y) == self.pointer:
            return
        run("xdotool", "mousemove", "--sync", str(self.origin[0] + x), str(self.origin[1] + y))
        self.last = None
        self.pointer = (x, y)
        self.events["pointer moves"] += 1

    def press(self, x, y, button=1):
        self.move(x, y)
        # A press and a release; "click" would sleep a tenth of a second after.
        run("xdotool", "mousedown", str(button), "mouseup", str(button))
        self.last = None
        self.events["button presses"] += 1
        self.presses_by_button[MOUSE_BUTTONS[button]] += 1

    def key(self, name):
        run("xdotool", "key", name)
        self.last = None
        self.events["key presses"] += 1

    def shot(self):
        """The screen now; the last screenshot when no input was sent since."""
        if self.last is None:
            self.last = Shot(self.origin)
            self.shots += 1
        return self.last

    def wait_for(self, what, condition, seconds=10):
        """The first screenshot for which condition holds; fails after seconds."""
        deadline = time.monotonic() + seconds
        while True:
            self.last = None
            shot = self.shot()
            if condition(shot):
                return shot
            if time.monotonic() > deadline:
                raise Failure(f"the screen never showed {what}")
            time.sleep(0.05)

    # What the screen shows.
    def value_boxes(self, shot):
        """The five value boxes as (left, right) of the straight part of their top outline,
        found on the design's top row of the boxes: their lefts depend on text widths."""
        top = self.place("img_1")[1]
        group_left, _, group_right, _ = self.place("GB")
        black = [x for x in range(group_left, group_right) if dark(shot.rgb(x, top))]
        return [r for r in runs(black) if r[1] - r[0] >= 30]

    def box_fill(self, shot, box):
        top = self.place("img_1")[1]
        colours = [shot.rgb(x, top + 2) for x in range(box[0] + 2, box[1] - 1)]
        return max(set(colours), key=colours.count)

    def box_inside(self, box):
        top, bottom = self.place("img_1")[1], self.place("img_1")[3]
        return box[0], top + 3, box[1] + 1, bottom - 3

    def text_pixels(self, shot, box):
        return shot.count(*self.box_inside(box), dark)

    def coloured_columns(self, shot, name, colour, minimum):
        """(left, right) of each stretch of columns holding at least minimum pixels of colour
        in the rows of control name (any of its kind: they share their rows)."""
        _, top, _, bottom = self.place(name)
        group_left, _, group_right, _ = self.place("GB")
        columns = [x for x in range(group_left, group_right)
                   if sum(1 for y in range(top, bottom) if shot.rgb(x, y) == colour) >= minimum]
        return runs(columns)

    def reveal_squares(self, shot):
        return self.coloured_columns(shot, "pup_1", REVEAL_PEACH, 10)

    def answer_boxes(self, shot):
        return self.coloured_columns(shot, "up_1", ANSWER_BLUE, 3)

    def message(self, shot):
        left, top, right, bottom = self.place("otvet")
        return shot.count(left, top, right, bottom, exactly(RED)), shot.count(left, top, right, bottom, exactly(GREEN))

    def marker(self, shot):
        """Bounding box of the green pixels beside the exercise buttons, or None."""
        group_right = self.place("GB")[2]
        w = self.design["window"][2]
        rows = [self.place(b)[k] for b in BUTTONS for k in (1, 3)]
        points = [(x, y) for y in range(min(rows) - 8, max(rows) + 8) for x in range(group_right, w)
                  if greenish(shot.rgb(x, y))]
        if not points:
            return None
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        return min(xs), min(ys), max(xs) + 1, max(ys) + 1

    def marker_beside(self, shot, n):
        box = self.marker(shot)
        if box is None:
            return False
        left, top, right, bottom = self.place(BUTTONS[n - 1])
        gap = left - box[2] if box[2] <= left else box[0] - right
        return 0 <= gap <= 12 and top - 3 <= box[1] and box[3] <= bottom + 3

    # Steps.
    def start(self):
        self.before = run(self.display_state)
        check(re.search(r"dimensions: +1920x1080 pixels", self.before), "the server does not start at 1920x1080")
        self.stderr = open(os.path.join(self.work, "program.err"), "w+")
        self.process = subprocess.Popen(self.command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr)
        # Looked for again and again: Wine makes and destroys windows of its own while a program
        # starts, and xdotool's search gives up on one that goes while it looks (BadWindow).
        found, deadline = [], time.monotonic() + 30
        while not found and time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$"],
                                   capture_output=True, text=True).stdout.split()
            if not found:
                time.sleep(0.2)
        check(found, f"no window titled '{TITLE}' appeared")
        info = run("xwininfo", "-id", found[0])
        field = lambda name: int(re.search(rf"{name}: *(-?\d+)", info).group(1))
        self.origin = field("Absolute upper-left X"), field("Absolute upper-left Y")
        size = field("Width"), field("Height")
        client = tuple(self.design["window"][2:])
        if self.wine:
            # Wine's own frame: the same border left, right and below, the caption above.
            border = (size[0] - client[0]) // 2
            top = size[1] - client[1] - border
            check(border >= 0 and top >= border, f"the window is {size}, too small for a frame around {client}")
            self.origin = self.origin[0] + border, self.origin[1] + top
            size = size[0] - 2 * border, size[1] - top - border
        check(size == client, f"the client area is {size}, not the design's")
        check(re.search(r"dimensions: +1600x900 pixels", run(self.display_state)), "the screen was not switched")
        # Somewhere on the board that reacts to nothing, so the first shots see no hover.
        self.move(*self.centre("zagol"))

    def expect_exercise_start(self, shot, n):
        given, withheld = EXERCISES[n].given, tuple(EXERCISES[n].answers)
        boxes = self.value_boxes(shot)
        check(len(boxes) == 5, f"exercise {n}: {len(boxes)} value boxes on the screen, not 5")
        fills = [self.box_fill(shot, b) for b in boxes]
        asked = {fills[i - 1] for i in range(1, 6) if i not in given}
        for i in range(1, 6):
            shown = self.text_pixels(shot, boxes[i - 1]) > 20
            if i in given:
                check(fills[i - 1] == WHITE and shown, f"exercise {n}: value {i} is given, yet box {i} is "
                      f"{fills[i - 1]} {'with' if shown else 'without'} its value")
            else:
                check(fills[i - 1] != WHITE and not shown, f"exercise {n}: value {i} is asked, yet box {i} is "
                      f"{fills[i - 1]} {'with' if shown else 'without'} a value")
        check(len(asked) <= 1, f"exercise {n}: the asked boxes differ in colour: {asked}")
        squares = self.reveal_squares(shot)
        check(len(squares) == len(withheld), f"exercise {n}: {len(squares)} reveal squares, not {len(withheld)}")
        # Square j lies under operation j, between the middles of value boxes j and j + 1 (it
        # keeps the place the previous exercise's layout gave, so not always between the boxes).
        middle = lambda stretch: (stretch[0] + stretch[1]) / 2
        for j, square in zip(withheld, squares):
            check(middle(boxes[j - 1]) < middle(square) < middle(boxes[j]),
                  f"exercise {n}: reveal square at {square} is not under operation {j}")
        check(self.answer_boxes(shot) == [], f"exercise {n}: an answer box shows before anything is uncovered")
        check(self.message(shot) == (0, 0), f"exercise {n}: the message is not empty")
        check(self.marker_beside(shot, n), f"exercise {n}: the marker {self.marker(shot)} is not beside "
              f"button {BUTTONS[n - 1]} {self.place(BUTTONS[n - 1])}")
        return boxes, dict(zip(withheld, squares))

    def press_check(self, expect_green):
        self.press(*self.centre("SpeedButton1"))
        colour = "green" if expect_green else "red"
        shot = self.wait_for(f"a {colour} message", lambda s: self.message(s)[1 if expect_green else 0] > 10)
        red, green = self.message(shot)
        check((red == 0) if expect_green else (green == 0), f"the message is both red ({red}) and green ({green})")
        return red, green

    def uncover_value(self, boxes, i, at, button):
        """Presses at `at` and expects value i to appear in its box, and nothing else to change."""
        before = self.shot()
        others = [b for k, b in enumerate(boxes) if k != i - 1]
        inside = self.box_inside(boxes[i - 1])
        self.press(*at, button=button)
        shot = self.wait_for(f"value {i} after a {MOUSE_BUTTONS[button]} press",
                             lambda s: s.region(*inside) != before.region(*inside) and self.text_pixels(s, boxes[i - 1]) > 20)
        for b in others:
            check(shot.region(*self.box_inside(b)) == before.region(*self.box_inside(b)),
                  f"uncovering value {i} changed the box at {b}")

    def uncover_operation(self, boxes, j, square):
        before = len(self.answer_boxes(self.shot()))
        self.press((square[0] + square[1]) // 2, self.centre("pup_1")[1])
        shot = self.wait_for(f"answer box {j}", lambda s: len(self.answer_boxes(s)) == before + 1)
        # Above operation j: from value box j's right edge, the design's width across.
        width = self.design["up_1"][2]
        found = [a for a in self.answer_boxes(shot) if boxes[j - 1][1] < a[0] <= boxes[j - 1][1] + 12]
        check(len(found) == 1, f"no answer box starts at value box {j}'s right edge {boxes[j - 1][1]}: "
              f"{self.answer_boxes(shot)}")
        check(abs(found[0][1] - found[0][0] + 1 - width) <= 4, f"answer box {j} is {found[0]}, not {width} wide")
        _, top, _, bottom = self.place("up_1")
        check(shot.count(found[0][0], top + 3, found[0][1], bottom - 3, dark) > 20, f"answer box {j} holds no text")
        return found[0]

    def play(self, n, mouse_buttons):
        given, withheld = EXERCISES[n].given, tuple(EXERCISES[n].answers)
        if n != 1:
            self.press(*self.centre(BUTTONS[n - 1]))
        shot = self.wait_for(f"exercise {n} chosen", lambda s: self.marker_beside(s, n))
        boxes, squares = self.expect_exercise_start(shot, n)
        self.press_check(expect_green=False)
        # Operations first: in exercises 2 and 8 a shown answer box then uncovers value 1.
        steps = [("operation", j) for j in withheld] + [("value", i) for i in range(1, 6) if i not in given]
        answers = {}
        for k, (kind, slot) in enumerate(steps):
            if k == len(steps) - 1:
                self.press_check(expect_green=False)  # all but one uncovered: not ready yet
            if kind == "operation":
                answers[slot] = self.uncover_operation(boxes, slot, squares[slot])
            elif slot == 1 and answers:
                # The answer box's rim above its label, the part the label leaves uncovered.
                a = next(iter(answers.values()))
                self.uncover_value(boxes, 1, ((a[0] + a[1]) // 2, self.place("up_1")[1] + 2), 1)
            else:
                box = boxes[slot - 1]
                self.uncover_value(boxes, slot, ((box[0] + box[1]) // 2, self.centre("img_1")[1]),
                                   next(mouse_buttons))
        self.press_check(expect_green=True)
        # Squares stay after being pressed.
        check(len(self.reveal_squares(self.shot())) == len(withheld), f"exercise {n}: a reveal square went away")

    def reload(self, n):
        """Choosing the current exercise again covers everything again."""
        self.press(*self.centre(BUTTONS[n - 1]))
        shot = self.wait_for(f"exercise {n} covered again", lambda s: not self.answer_boxes(s) and self.message(s) == (0, 0))
        self.expect_exercise_start(shot, n)

    def close(self):
        self.move(*self.centre("zagol"))
        self.key("Escape")
        try:
            status = self.process.wait(timeout=60 if self.leak_check else 20)
        except subprocess.TimeoutExpired:
            raise Failure("the program still runs after Escape")
        self.process = None
        check(status == 0, f"the program exited with {status} after Escape, not 0")
        after = run(self.display_state)
        check(after == self.before, "the display is not back as it was:\n" + after)

    def stderr_text(self):
        if self.stderr is None:
            return ""
        self.stderr.seek(0)
        return self.stderr.read()

    def main(self):
        if self.leak_check:
            check("libasan" in run("ldd", self.program), f"{self.program} is not an AddressSanitizer build")
            check("detect_leaks=1" in os.environ.get("ASAN_OPTIONS", ""), "leak detection is not on")
        self.start()
        mouse_buttons = itertools.cycle(MOUSE_BUTTONS)
        for n in range(1, 11):
            self.play(n, mouse_buttons)
            print(f"ok: exercise {n}", flush=True)
        self.reload(10)
        self.close()
        errors = self.stderr_text()
        check(not SANITIZER_REPORT.search(errors), "a sanitizer reported:\n" + errors)
        total = sum(self.events.values())
        presses = ", ".join(f"{k} {v}" for k, v in self.presses_by_button.items())
        print(f"screenshots: {self.shots}; events sent: {total} ({', '.join(f'{k} {v}' for k, v in self.events.items())}); "
              f"presses by mouse button: {presses}")

    def cleanup(self):
        if self.process is not None:
            self.process.kill()
            self.process.wait()


def main():
    args = sys.argv[1:]
    leak_check = "--leak-check" in args
    wine = "--wine" in args
    args = [a for a in args if a not in ("--leak-check", "--wine")]
    if len(args) != 3 or (leak_check and wine):
        print(__doc__, file=sys.stderr)
        return 2
    session = Session(*args, leak_check=leak_check, wine=wine)
    try:
        session.main()
    except (Failure, subprocess.SubprocessError) as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        if session.stderr_text():
            print("--- program's stderr\n" + session.stderr_text(), file=sys.stderr)
        return 1
    finally:
        session.cleanup()
    print("ok: a pupil's session")
    return 0


if __name__ == "__main__":
    sys.exit(main())
