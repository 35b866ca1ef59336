#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A pupil without a mouse: the real program on a real X server, driven by keys alone (xdotool
key, through XTEST; the pointer never moves) and read back from screenshots. Tab along the
design's order to each exercise button, Space to load it, F6 into the exercise, one step Right
and back with Shift+Tab, Space and Right along the chain from the first withheld item up to
«проверка», Space there for a green «Верно!», F6 back; Escape at the end, and the display is as
it was.

    keyboard_session.py PROGRAM DESIGN_SHEET DISPLAY_STATE
"""

import re
import subprocess
import sys
import time

from pupil_session import BUTTONS, EXERCISES, TITLE, Failure, Session, Shot, check, run

# The design's Tab order, from «выход» where the focus starts: the buttons of exercises 3, 2, 1
# and then 4 to 10.
TAB_ORDER = ["Btn_close"] + [BUTTONS[n - 1] for n in (3, 2, 1, 4, 5, 6, 7, 8, 9, 10)]


class KeyboardSession(Session):
    def __init__(self, program, sheet, display_state):
        super().__init__(program, sheet, display_state, leak_check=False, wine=False)
        self.focus = "Btn_close"
        self.keys = 0

    def key(self, name):
        run("xdotool", "key", "--delay", "30", name)
        self.last = None
        self.keys += 1

    def start(self):
        self.before = run(self.display_state)
        self.process = subprocess.Popen([self.program], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=open(f"{self.work}/program.err", "w"))
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", TITLE],
                               capture_output=True, text=True, timeout=30).stdout.split()
        check(found, f"no window titled '{TITLE}' appeared")
        info = run("xwininfo", "-id", found[0])
        self.origin = tuple(int(re.search(rf"{f}: *(-?\d+)", info).group(1))
                            for f in ("Absolute upper-left X", "Absolute upper-left Y"))
        check(re.search(r"dimensions: +1600x900 pixels", run(self.display_state)), "the screen was not switched")
        time.sleep(0.5)

    def tab_to(self, button):
        while self.focus != button:
            self.key("Tab")
            self.focus = TAB_ORDER[(TAB_ORDER.index(self.focus) + 1) % len(TAB_ORDER)]

    def play(self, n):
        given, withheld = EXERCISES[n].given, tuple(EXERCISES[n].answers)
        self.tab_to(BUTTONS[n - 1])
        self.key("space")
        self.wait_for(f"exercise {n} chosen", lambda s: self.marker_beside(s, n))
        # F6 enters at the first withheld item; from there Space and Right along the rest of the
        # chain's nine places (values at 0, 2, … 8, operations between), given ones too.
        self.key("F6")
        first = min([2 * (i - 1) for i in range(1, 6) if i not in given] + [2 * j - 1 for j in withheld])
        # One step on and back with Shift+Tab, as the keyboard sends it (ISO_Left_Tab): back at
        # the first withheld item, not out of the exercise.
        self.key("Right")
        self.key("shift+Tab")
        for _ in range(first, 9):
            self.key("space")
            self.key("Right")
        # «проверка» has the focus now.
        self.key("space")
        shot = self.wait_for(f"«Верно!» in exercise {n}", lambda s: self.message(s)[1] > 10)
        boxes = self.value_boxes(shot)
        check(all(self.text_pixels(shot, b) > 20 for b in boxes), f"exercise {n}: a value is still covered")
        check(len(self.answer_boxes(shot)) == len(withheld), f"exercise {n}: not every operation is uncovered")
        self.key("F6")  # back to the exercise's button

    def main(self):
        self.start()
        for n in range(1, 11):
            self.play(n)
            print(f"ok: exercise {n} with the keyboard alone", flush=True)
        self.key("Escape")
        status = self.process.wait(timeout=20)
        self.process = None
        check(status == 0, f"the program exited with {status} after Escape")
        check(run(self.display_state) == self.before, "the display is not back as it was")
        print(f"keys pressed: {self.keys}; the pointer never moved; screenshots: {self.shots}")


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    session = KeyboardSession(*sys.argv[1:])
    try:
        session.main()
    except (Failure, subprocess.SubprocessError) as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    finally:
        session.cleanup()
    print("ok: every exercise without a mouse")
    return 0


if __name__ == "__main__":
    sys.exit(main())
