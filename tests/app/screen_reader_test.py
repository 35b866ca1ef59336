#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader gets of the real program, asked over AT-SPI from outside the process, as
Orca asks: the tree, its order and roles, no withheld value or operation anywhere before it is
uncovered, and what is announced on loading, uncovering and checking.

    screen_reader_test.py PROGRAM

Runs inside dbus-run-session (a private session bus) and tests/xserver/with-xserver; starts the
AT-SPI bus itself. Debian's python3 with python3-pyatspi.
"""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

from pupil_session import EXERCISES

TITLE = "Действия с натуральными числами"
SIGNS = {"+": "плюс", "-": "минус", "*": "умножить на", ":": "разделить на"}
UNITS = {"см": ("сантиметр", "сантиметра", "сантиметров"), "дм": ("дециметр", "дециметра", "дециметров"),
         "м": ("метр", "метра", "метров"), "мин": ("минута", "минуты", "минут"),
         "ч": ("час", "часа", "часов"), "с": ("секунда", "секунды", "секунд")}


def said(text):
    """How a chain text is said: the test's own, from Russian grammar."""
    words = []
    rest = text.strip()
    if rest and rest[0] in SIGNS:
        words.append(SIGNS[rest[0]])
        rest = rest[1:].strip()
    if rest == "__":
        return ", ".join(words + ["пропуск"]) if words else "пропуск"
    parts = rest.split()
    if parts:
        words.append(parts[0])
    if len(parts) == 2:
        n = int(parts[0])
        one, few, many = UNITS[parts[1]]
        words.append(many if 11 <= n % 100 <= 14 else one if n % 10 == 1 else few if 2 <= n % 10 <= 4 else many)
    return " ".join(words)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def pump(seconds):
    """Lets AT-SPI's events arrive for a while."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while context.pending():
            context.iteration(False)
        time.sleep(0.01)


class Reader:
    def __init__(self, program):
        self.launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        time.sleep(0.5)
        self.heard = []
        pyatspi.Registry.registerEventListener(self.on_showing, "object:state-changed:showing")
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.program = subprocess.Popen([program], env=env, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.frame = None
        for _ in range(200):
            pump(0.05)
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.name == TITLE and app.childCount:
                    self.app, self.frame = app, app[0]
            if self.frame is not None:
                break
        check(self.frame is not None, f"no application named '{TITLE}' on the AT-SPI bus")
        pump(0.5)

    def on_showing(self, event):
        if event.detail1 == 1 and event.source.getRole() == pyatspi.ROLE_NOTIFICATION:
            self.heard.append(event.source.name)

    def items(self):
        return [self.frame[k] for k in range(self.frame.childCount)]

    def item(self, name):
        found = [i for i in self.items() if i.name == name]
        check(len(found) == 1, f"{len(found)} items named '{name}': {[i.name for i in self.items()]}")
        return found[0]

    def press(self, name):
        action = self.item(name).queryAction()
        check(action.nActions == 1 and action.getName(0) == "Press", f"'{name}' cannot be pressed")
        action.doAction(0)
        pump(0.2)

    def everything_said(self):
        """Every name, description and text of every object, walked down from the application."""
        texts, stack = [], [self.app]
        while stack:
            node = stack.pop()
            texts += [node.name or "", node.description or ""]
            try:
                text = node.queryText()
                texts.append(text.getText(0, -1))
            except NotImplementedError:
                pass
            stack += [node[k] for k in range(node.childCount)]
        return texts

    def close(self):
        self.program.terminate()
        self.program.wait(timeout=20)
        self.launcher.terminate()


def main(program):
    reader = Reader(program)
    try:
        check(reader.app.name == TITLE, "the application is not named in Russian")
        check(reader.frame.getRole() == pyatspi.ROLE_FRAME and reader.frame.name == TITLE,
              f"the window is a {reader.frame.getRoleName()} named '{reader.frame.name}'")
        for n in range(1, 11):
            _, _, values, operations, given, answers = EXERCISES[n]
            reader.heard.clear()
            reader.press(f"Пример {n}")
            pump(0.3)
            names = [i.name for i in reader.items()]
            # Reading order: heading first; the chain left to right; проверка; buttons 1-10; выход.
            chain = [x for x in names if x.startswith(("Число", "Действие", "Открыть"))]
            expected_chain = []
            for i in range(1, 6):
                expected_chain.append(f"Число {i}: " + (said(values[i - 1]) if i in given else "неизвестно"))
                if i < 5:
                    expected_chain.append(f"Действие {i}: {said(operations[i - 1])}")
                    if i in answers:
                        expected_chain.append(f"Открыть действие {i}: {said(operations[i - 1])}")
            check(chain == expected_chain, f"exercise {n}: the chain reads {chain}, not {expected_chain}")
            check(names.index("проверка") > names.index(chain[-1]), f"exercise {n}: «проверка» before the chain")
            check([x for x in names if x.startswith("Пример ")][:10] == [f"Пример {k}" for k in range(1, 11)],
                  f"exercise {n}: the exercise buttons are not in number order: {names}")
            check(names.index("выход") > names.index("Пример 10"), f"exercise {n}: «выход» is not last")
            for i in reader.items():
                if i.name.startswith("Пример ") and i.name[7:].isdigit():
                    check(i.getState().contains(pyatspi.STATE_CHECKED) == (i.name == f"Пример {n}"),
                          f"exercise {n}: '{i.name}' checked wrongly")
            # Nothing withheld is said anywhere before it is uncovered.
            secrets = [f"Число {i}: {said(values[i - 1])}" for i in range(1, 6) if i not in given]
            secrets += [f"Ответ к действию {j}: {said(a)}" for j, a in answers.items()]
            everything = reader.everything_said()
            for secret in secrets:
                check(not any(secret in text for text in everything), f"exercise {n}: '{secret}' is said before uncovering")
            # Uncovered through the press actions, each is said, and the check says so.
            for j in answers:
                reader.press(f"Открыть действие {j}: {said(operations[j - 1])}")
            for i in range(1, 6):
                if i not in given:
                    reader.press(f"Число {i}: неизвестно")
            names = [i.name for i in reader.items()]
            for secret in secrets:
                check(secret in names, f"exercise {n}: '{secret}' is not said after uncovering: {names}")
            reader.press("проверка")
            pump(0.3)
            check("Верно!" in [i.name for i in reader.items()], f"exercise {n}: no «Верно!» after uncovering everything")
            # The load says the chain as it is on the screen, each gap as «пропуск».
            gaps = []
            for i in range(1, 6):
                gaps.append(said(values[i - 1]) if i in given else "пропуск")
                if i < 5:
                    gaps.append(said(operations[i - 1]))
            check(reader.heard and reader.heard[0].lower().endswith(", ".join(gaps).lower() + "."),
                  f"exercise {n}: the load said {reader.heard[:1]}, not the chain {gaps}")
            expected_heard = [f"Пример {n}. "] + secrets_heard(values, given, answers) + ["Верно!"]
            check(len(reader.heard) == len(expected_heard) and reader.heard[0].startswith(expected_heard[0])
                  and reader.heard[1:] == expected_heard[1:],
                  f"exercise {n}: announced {reader.heard}, not {expected_heard}")
            print(f"ok: exercise {n}: {len(names)} items; announced: {' | '.join(reader.heard)}", flush=True)
        roles = {i.getRoleName() for i in reader.items()}
        print(f"roles met: {', '.join(sorted(roles))}")
    finally:
        reader.close()


def secrets_heard(values, given, answers):
    """What uncovering says, in the order this test uncovers: operations, then values."""
    heard = [f"Действие {j}: {said(a)}" for j, a in answers.items()]
    heard += [f"Число {i}: {said(values[i - 1])}" for i in range(1, 6) if i not in given]
    return heard


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    try:
        main(sys.argv[1])
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)
    print("ok: what a screen reader gets")
