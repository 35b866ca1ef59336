#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A pupil who cannot see the screen works through exercises 2 and 8 by ear, with the real Orca:
keys alone, judged from what Orca spoke.

    orca_session.py PROGRAM TRANSCRIPT

Runs inside dbus-run-session (a private session bus) and tests/xserver/with-xserver; starts the
AT-SPI bus, speech-dispatcher (through Orca) and Orca itself, each with settings of this run's
own in a throw-away home. Writes what Orca spoke, key by key, to TRANSCRIPT.

Orca ends at once when another Orca of the same user runs anywhere on the machine, so runs
take turns on a lock of the machine's. Without a sound card speech-dispatcher plays into ALSA's
null device; that it really spoke is read from its own log, not only from Orca's.
"""

import fcntl
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

TITLE = "Действия с натуральными числами"
LOCK = "/tmp/natural-chains-orca.lock"
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'\s*(\{.*\})?\s*$")


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


class Orca:
    def __init__(self, work):
        self.work = work
        home = os.path.join(work, "home")
        self.env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_DATA_HOME=os.path.join(home, ".local/share"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"),
                        XDG_RUNTIME_DIR=os.path.join(work, "runtime"), LC_ALL="C.UTF-8")
        for folder in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
            os.makedirs(self.env[folder], mode=0o700, exist_ok=True)
        self.speechd_log = os.path.join(work, "speechd")
        os.makedirs(self.speechd_log)
        speechd = os.path.join(self.env["XDG_CONFIG_HOME"], "speech-dispatcher")
        os.makedirs(speechd)
        with open(os.path.join(speechd, "speechd.conf"), "w", encoding="utf-8") as conf:
            conf.write('AudioOutputMethod "alsa"\nAudioALSADevice "null"\n'
                       f'LogLevel 4\nLogDir "{self.speechd_log}"\n'
                       'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
                       'DefaultModule espeak-ng\nDefaultLanguage "ru"\n')
        orca = os.path.join(self.env["XDG_DATA_HOME"], "orca")
        os.makedirs(orca)
        # Orca's debug log is written through a buffer; line by line, it can be read as it goes.
        with open(os.path.join(orca, "orca-customizations.py"), "w", encoding="utf-8") as custom:
            custom.write("import orca.debug\norca.debug.debugFile.reconfigure(line_buffering=True)\n")
        self.log = os.path.join(work, "orca.log")
        self.launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                         env=self.env, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        said = open(os.path.join(work, "orca.err"), "w")
        self.orca = subprocess.Popen(["orca", "--debug", f"--debug-file={self.log}"], env=self.env,
                                     stdin=subprocess.DEVNULL, stdout=said, stderr=said)
        self.read = 0
        self.until(lambda: "Screen reader on." in self.spoken_so_far(), "Orca did not start")
        self.program = None

    def spoken_so_far(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as log:
                return [m.group(1) for m in map(SPOKEN.search, log) if m]
        except FileNotFoundError:
            return []

    def until(self, condition, what, seconds=30):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if condition():
                return
            if self.orca.poll() is not None:
                # Orca runs once for a user: it says so when another one runs.
                with open(os.path.join(self.work, "orca.err"), encoding="utf-8", errors="replace") as err:
                    said = " ".join(err.read().split()[-40:])
                fail(f"Orca ended ({self.orca.returncode}): {what}; it said: {said or 'nothing'}")
            time.sleep(0.1)
        fail(what)

    def quiet(self):
        """Waits until Orca has said nothing new for half a second."""
        size, still = -1, 0
        while still < 5:
            now = os.path.getsize(self.log)
            still = still + 1 if now == size else 0
            size = now
            time.sleep(0.1)

    def heard(self):
        """What Orca said since the last call."""
        said = self.spoken_so_far()
        new, self.read = said[self.read:], len(said)
        return new

    def start(self, program):
        self.program = subprocess.Popen([program], env=self.env, stdin=subprocess.DEVNULL,
                                        stderr=open(os.path.join(self.work, "program.err"), "w"))
        self.until(lambda: any(TITLE in s for s in self.spoken_so_far()), "Orca never said the window's title")
        self.quiet()

    def key(self, key):
        subprocess.run(["xdotool", "key", key], check=True)
        time.sleep(0.3)
        self.quiet()

    def stop(self):
        if self.program is not None:
            self.program.terminate()
            self.program.wait(timeout=20)
        self.orca.terminate()
        try:
            self.orca.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.orca.kill()
        self.launcher.terminate()

    def speech_dispatcher_spoke(self):
        try:
            with open(os.path.join(self.speechd_log, "speech-dispatcher.log"), encoding="utf-8",
                      errors="replace") as log:
                text = log.read()
        except FileNotFoundError:
            return False
        return "Adding client" in text and "Using alsa audio output method" in text


# The lesson, key by key, with what Orca must say after each key (in that order, each a part of
# one thing said). The chains as a pupil reads them on the screen, every withheld item a gap.
CHAIN_2 = "Пропуск, плюс 14, 62, минус, пропуск, 39, минус, пропуск, пропуск, плюс 79, 100."
CHAIN_8 = "пропуск, умножить на 6, 78, минус, пропуск, 42, разделить на, пропуск, пропуск, плюс 19, 33."
LESSON = [
    ("Tab", ["Пример 3 push button"]),
    ("Tab", ["Пример 2 push button"]),
    ("space", ["Пример 2. Каких чисел не хватает в цепочке вычислений? " + CHAIN_2]),
    ("F6", ["Число 1: неизвестно push button"]),
    ("Right", ["Действие 1: плюс 14"]),
    ("Right", ["Число 2: 62"]),
    ("Right", ["Открыть действие 2: минус, пропуск push button"]),
    ("Right", ["Число 3: 39"]),
    ("Right", ["Открыть действие 3: минус, пропуск push button"]),
    ("Right", ["Число 4: неизвестно push button"]),
    ("Right", ["Действие 4: плюс 79"]),
    ("Right", ["Число 5: 100"]),
    ("Right", ["проверка push button"]),
    ("space", ["Не готово!"]),
    ("Right", ["Число 1: неизвестно push button"]),
    ("space", ["Число 1: 48"]),
    ("Right", ["Действие 1: плюс 14"]),
    ("Right", ["Число 2: 62"]),
    ("Right", ["Открыть действие 2: минус, пропуск push button"]),
    ("space", ["Действие 2: минус 23"]),
    ("Right", ["Число 3: 39"]),
    ("Right", ["Открыть действие 3: минус, пропуск push button"]),
    ("space", ["Действие 3: минус 18"]),
    ("Right", ["Число 4: неизвестно push button"]),
    ("space", ["Число 4: 21"]),
    ("Right", ["Действие 4: плюс 79"]),
    ("Right", ["Число 5: 100"]),
    ("Right", ["проверка push button"]),
    ("space", ["Верно!"]),
    # Back to the exercise buttons, on to «Пример 8».
    ("F6", ["Пример 2"]),
    ("Tab", ["Пример 1"]), ("Tab", ["Пример 4"]), ("Tab", ["Пример 5"]), ("Tab", ["Пример 6"]),
    ("Tab", ["Пример 7"]), ("Tab", ["Пример 8 push button"]),
    ("space", ["Пример 8. Найдите числа, которых не хватает в цепочке вычислений: " + CHAIN_8]),
    ("F6", ["Число 1: неизвестно push button"]),
    ("space", ["Число 1: 13"]),
    ("Right", ["Действие 1: умножить на 6"]),
    ("Right", ["Число 2: 78"]),
    ("Right", ["Открыть действие 2: минус, пропуск push button"]),
    ("space", ["Действие 2: минус 36"]),
    ("Right", ["Число 3: 42"]),
    ("Right", ["Открыть действие 3: разделить на, пропуск push button"]),
    ("Right", ["Число 4: неизвестно push button"]),
    ("Right", ["Действие 4: плюс 19"]),
    ("Right", ["Число 5: 33"]),
    ("Right", ["проверка push button"]),
    ("space", ["Не готово!"]),
    ("Left", ["Число 5: 33"]),
    ("Left", ["Действие 4: плюс 19"]),
    ("Left", ["Число 4: неизвестно push button"]),
    ("space", ["Число 4: 14"]),
    ("Left", ["Открыть действие 3: разделить на, пропуск push button"]),
    ("space", ["Действие 3: разделить на 3"]),
    ("Right", ["Число 4: 14"]),
    ("Right", ["Действие 4: плюс 19"]),
    ("Right", ["Число 5: 33"]),
    ("Right", ["проверка push button"]),
    ("space", ["Верно!"]),
]
# What is withheld, as it would be said, and the step of LESSON that uncovers it: before that
# step nothing said may hold it.
SECRETS = [(r"\b48\b", 15), (r"\b23\b", 19), (r"\b18\b", 22), (r"\b21\b", 24),
           (r"\b13\b", 38), (r"\b36\b", 42), (r"\b14\b", 53), (r"разделить на 3", 55)]
# Where the second exercise starts: its given 14 may be said from there, the first's only
# before. Values of the other exercise are not secrets of this one.
SECOND = 30


def said_in(part, text):
    """Whether text says part, a button's role in each Orca's own word: Orca 43 says "push
    button", Orca 48 "button"."""
    if part.endswith(" push button"):
        name = part[:-len(" push button")]
        return any(name + word in text for word in (" push button", " button"))
    return part in text


def judge(start, steps):
    problems = []
    program = [s for s in start if s != "Screen reader on."]
    if not program or TITLE not in program[0]:
        problems.append(f"the start did not begin with the title: {program}")
    elif len(program) < 2 or not said_in("выход push button", program[1]):
        problems.append(f"the title was not followed by the focused button: {program}")
    for index, ((key, expected), (_, said)) in enumerate(zip(LESSON, steps)):
        at = 0
        for part in expected:
            found = next((k for k in range(at, len(said)) if said_in(part, said[k])), None)
            if found is None:
                problems.append(f"step {index} ({key}): '{part}' not said in order; said {said}")
                break
            at = found + 1
    everything = [s for step in [start] + [said for _, said in steps] for s in step]
    invalid = [s for s in everything if "invalid" in s]
    if invalid:
        problems.append(f"Orca said 'invalid': {invalid}")
    for pattern, uncovered in SECRETS:
        first = SECOND if uncovered >= SECOND else 0
        for index in range(first, uncovered):
            leaked = [s for s in steps[index][1] if re.search(pattern, s)]
            if leaked:
                problems.append(f"'{pattern}' said at step {index} ({steps[index][0]}), before it is uncovered: {leaked}")
    return problems


def main(program, transcript_path):
    lock = open(LOCK, "a")
    fcntl.flock(lock, fcntl.LOCK_EX)
    work = tempfile.mkdtemp(prefix="natural-chains-orca.")
    orca = Orca(work)
    start, steps = [], []
    try:
        orca.start(program)
        start = orca.heard()
        for key, _ in LESSON:
            orca.key(key)
            steps.append((key, orca.heard()))
    finally:
        orca.stop()
        with open(transcript_path, "w", encoding="utf-8") as out:
            for key, said in [("start", start)] + steps:
                out.write(f"[{key}]\n" + "".join(f"  {s}\n" for s in said))
    check(orca.speech_dispatcher_spoke(), "speech-dispatcher had no client or played nothing")
    with open(os.path.join(work, "orca.err"), encoding="utf-8", errors="replace") as err:
        warnings = [line.strip() for line in err if "warning" in line.lower()]
    problems = judge(start, steps)
    if warnings:
        problems.append(f"{len(warnings)} warnings from Orca, the first: {warnings[0]}")
    if problems:
        print(f"what Orca said is in {transcript_path}; its log and settings in {work}", file=sys.stderr)
        fail("\n  ".join(problems))
    shutil.rmtree(work, ignore_errors=True)
    print(f"ok: {len(steps)} keys through exercises 2 and 8, heard as a pupil needs them ({transcript_path})")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
