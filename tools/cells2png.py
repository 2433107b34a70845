#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Turns console dumps (80 x 25 pairs of CP437 byte and PC attribute) into PNG
pictures, drawn with a monospaced font in the PC's sixteen colours.

usage: cells2png.py FILE.cells... (writes FILE.png beside each)
needs: Pillow (Debian: python3-pil) and DejaVu Sans Mono (fonts-dejavu-core)
"""
import os
import sys

try:
    from PIL import Image, ImageDraw, ImageFont
except ImportError:
    sys.exit(f"cells2png.py: {sys.executable} has no Pillow; install Debian's python3-pil "
             "and run it with /usr/bin/python3 (make screens finds one itself)")

PALETTE = [
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170),
    (170, 0, 0), (170, 0, 170), (170, 85, 0), (170, 170, 170),
    (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255),
    (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255),
]
LOW = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
CELL_W, CELL_H = 10, 20
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"


def glyph(b):
    if b < 32:
        return LOW[b]
    if b == 127:
        return "⌂"
    return bytes([b]).decode("cp437")


def render(path):
    if not os.path.exists(FONT):
        sys.exit(f"cells2png.py: no {FONT}; install Debian's fonts-dejavu-core")
    data = open(path, "rb").read()
    img = Image.new("RGB", (80 * CELL_W, 25 * CELL_H))
    draw = ImageDraw.Draw(img)
    font = ImageFont.truetype(FONT, 16)
    for i in range(80 * 25):
        ch, attr = data[2 * i], data[2 * i + 1]
        x, y = (i % 80) * CELL_W, (i // 80) * CELL_H
        draw.rectangle([x, y, x + CELL_W - 1, y + CELL_H - 1], fill=PALETTE[(attr >> 4) & 7])
        g = glyph(ch)
        fg = PALETTE[attr & 15]
        # Block elements are drawn as shapes so they meet without gaps.
        if g == "█":
            draw.rectangle([x, y, x + CELL_W - 1, y + CELL_H - 1], fill=fg)
        elif g == "▀":
            draw.rectangle([x, y, x + CELL_W - 1, y + CELL_H // 2 - 1], fill=fg)
        elif g == "▄":
            draw.rectangle([x, y + CELL_H // 2, x + CELL_W - 1, y + CELL_H - 1], fill=fg)
        elif g == "▌":
            draw.rectangle([x, y, x + CELL_W // 2 - 1, y + CELL_H - 1], fill=fg)
        elif g == "▐":
            draw.rectangle([x + CELL_W // 2, y, x + CELL_W - 1, y + CELL_H - 1], fill=fg)
        elif g != " ":
            draw.text((x, y + 1), g, font=font, fill=fg)
    out = path[: -len(".cells")] + ".png"
    img.save(out)
    print("wrote", out)


if __name__ == "__main__":
    for p in sys.argv[1:]:
        render(p)
