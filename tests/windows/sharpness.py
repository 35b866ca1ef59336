#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""How sharp a screenshot is against the same window at 96 dpi scaled to its size: the mean of
the steepest twentieth of each picture's grey steps (to the right and below), the first's over
the second's. Blur spreads each edge of text and outlines over more pixels and lowers it.

    sharpness.py SHOT.pgm REFERENCE_SCALED.pgm     (binary PGM, the same size)
"""
import sys


def read_pgm(path):
    with open(path, 'rb') as f:
        data = f.read()
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b'#':
            at = data.index(b'\n', at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b'P5' or int(fields[3]) != 255:
        sys.exit(f"{path}: not an 8-bit binary PGM")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:at + 1 + width * height]


def steepness(width, height, pixels):
    steps = []
    for y in range(height - 1):
        row = pixels[y * width:(y + 1) * width]
        below = pixels[(y + 1) * width:(y + 2) * width]
        for x in range(width - 1):
            steps.append(max(abs(row[x] - row[x + 1]), abs(row[x] - below[x])))
    steps.sort(reverse=True)
    top = steps[:max(1, len(steps) // 20)]
    return sum(top) / len(top)


shot = read_pgm(sys.argv[1])
reference = read_pgm(sys.argv[2])
if shot[:2] != reference[:2]:
    sys.exit("the pictures differ in size")
print(f"{steepness(*shot) / steepness(*reference):.2f}")
