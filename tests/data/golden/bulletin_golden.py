#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the bulletin golden files, bulletin_<case>.ans and .asc.

This is a second, separate rendering of the bulletin rules, written without
looking at the C++ generator, so that the golden files are not just whatever
the door happens to emit. Run it from this directory; the cases must match
kGoldenCases in tests/setup/bulletin_test.cpp.
"""

D = "04261537"
CODES = "123456789ABCDEF"
CRLF = b"\r\n"
VERSION = "0.05"


def cp(text):
    return text.encode("cp437")


def char_class(b):
    if 65 <= b <= 90:
        return 0
    if 97 <= b <= 122 or 129 <= b <= 141 or 147 <= b <= 152 or 160 <= b <= 164:
        return 1
    if 48 <= b <= 57:
        return 2
    if 33 <= b <= 47 or 58 <= b <= 64 or 91 <= b <= 96 or 123 <= b <= 126:
        return 3
    if b in (10, 13, 32):
        return None
    return 4


def seq(k):
    if k == 7:
        return b"\x1b[0m"
    if k < 7:
        return b"\x1b[0;3" + D[k].encode() + b"m"
    return b"\x1b[1;3" + D[k % 8].encode() + b"m"


def class_coloured(text, colours):
    out = b""
    current = 0
    for b in text:
        c = char_class(b)
        if c is not None and colours[c] != current:
            current = colours[c]
            out += seq(current)
        out += bytes([b])
    return out


def convert(line):
    out = b""
    current = 0
    i = 0
    while i < len(line):
        b = line[i]
        if b != ord("`"):
            out += bytes([b])
            i += 1
            continue
        if i == len(line) - 1:
            break
        p = CODES.find(chr(line[i + 1]).upper()) + 1
        i += 2
        if p != 0 and p != current:
            current = p
            out += seq(p)
    return out


def remove(line):
    out = b""
    i = 0
    while i < len(line):
        if line[i] == ord("`"):
            i += 2
        else:
            out += bytes([line[i]])
            i += 1
    return out


def indent(line):
    n = line.count(b"`")
    return (80 - (len(line) - 2 * n)) // 2


def ascii_file(note, cfg):
    rule = b" " + cp("─") * 78
    out = b"\x0c" + rule + CRLF
    out += cp("             Qel Note to the Next User v" + VERSION + "  ■  by the DezEvoz developers") + CRLF
    out += rule + CRLF + CRLF
    if cfg["centre"]:
        w = 30 if note["anon"] else 47 - len(note["author"])
        out += b" " * (w // 2) + b"On "
    else:
        out += b"  On "
    out += note["day"] + b", "
    out += b"an anonymous user" if note["anon"] else note["author"]
    out += b" had this to say...\r\n" + CRLF
    for line in note["lines"]:
        if not line:
            continue
        out += (b" " * indent(line)) if cfg["centre"] else b"   "
        out += remove(line) + CRLF
    out += CRLF + rule + b"\r\n\r\n" + b" " * 23 + b"-=> Press [ENTER] to continue <=-\x01"
    return out


def ansi_file(note, cfg, header, footer):
    colours = cfg["class"]
    out = b"\x1b[0m\x1b[2J"
    if not note["lines"][6] and not note["lines"][7]:
        out += CRLF
    out += header
    out += b"\x1b[B\x1b[19C"
    out += class_coloured(cp("DezEvoz v" + VERSION + " ∙ (C) 2026 DezEvoz Developers"), colours) + CRLF
    out += CRLF
    i = 16 if note["anon"] else (49 - len(note["author"])) // 2
    out += b"\x1b[" + str(i).encode() + b"C"
    out += class_coloured(b"On " + note["day"] + b", ", colours)
    if note["anon"]:
        out += class_coloured(b"An Anonymous User", colours)
    else:
        nc = cfg["name"]
        out += (b"\x1b[0;3" if nc < 8 else b"\x1b[1;3") + D[nc % 8].encode() + b"m"
        out += note["author"]
    out += class_coloured(b" Had This To Say:", colours)
    tc = cfg["text"]
    out += (b"\x1b[0;" if tc < 8 else b"\x1b[1;") + b"3" + D[tc % 8].encode() + b"m\x1b[B" + CRLF
    for line in note["lines"]:
        if not line:
            continue
        if cfg["centre"]:
            out += b"\x1b[" + str(indent(line)).encode() + b"C"
        else:
            out += b" " * 10
        out += convert(line) + CRLF
    out += CRLF + footer + CRLF
    out += (b"\x1b[23C\x1b[0;1;34m-=> \x1b[37mPress \x1b[0m[\x1b[1;36mENTER\x1b[0m] "
            b"\x1b[1mto Continue \x1b[34m<=-\x1b[0m\x01")
    return out


DEFAULT = {"class": [15, 7, 14, 9, 11], "name": 15, "text": 7, "centre": False}

HEADER = cp("\x1b[0;1;34m▄▄▄▄▄▄▄▄\x1b[0m\r\n\x1b[1;36m ≡ The Board's Own Header ≡\x1b[0m\r\n")
FOOTER = cp("\x1b[1;30m▀▀▀▀▀▀▀▀\x1b[0m Footer ░▒▓")

CASES = {
    # Signed, all eight lines, not centred; codes of every kind.
    "signed_full": (
        {"author": b"Jane Doe", "anon": False, "day": b"05-Mar-96", "lines": [
            cp("Hello there, next caller!"),
            cp("`CRed `2green `9blue `Eyellow `Fwhite"),
            cp("Digits 0123456789 and punctuation: !?#{}~"),
            cp("`1`2`3`4`5`6`7`8 every low code"),
            cp("`a`b`c`d`e`f lower-case codes, `A`B`C`D`E`F upper"),
            cp("Accents: café ñ ü, capitals Ç Ä Ü count as other"),
            cp("Line seven `7back to grey"),
            cp("Line eight ends in a lone backquote`"),
        ]},
        DEFAULT, HEADER, FOOTER),
    # Anonymous, only lines 1 and 2, centred; "0", "G", a repeated code.
    "anonymous_short_centred": (
        {"author": b"Jane Doe", "anon": True, "day": b"29-Feb-96", "lines": [
            cp("Short note"),
            cp("`BSecond `Bline, `brepeated`G code`0 gone"),
            b"", b"", b"", b"", b"", b"",
        ]},
        dict(DEFAULT, centre=True), cp("HEADER\r\n"), cp("FOOTER")),
    # A 30-character name, centred, an empty line in the middle, line 7
    # empty but line 8 filled, name colour 7 and bright note text.
    "long_name_centred": (
        {"author": b"Bartholomew Maximilian Fiddles", "anon": False, "day": b"01-Jan-00", "lines": [
            cp("`Cred`2"),
            cp("`Cabcdefgh"),
            b"",
            cp("after an empty line"),
            cp("`0zero `Ggee `g `` double backquote"),
            cp("````"),
            b"",
            cp("last line, all sixty characters of it, to fill the width...."),
        ]},
        dict(DEFAULT, centre=True, name=7, text=12), HEADER, b""),
    # Every class colour 0: no class-coloured text carries a sequence.
    "class_zero": (
        {"author": b"Jane Doe", "anon": True, "day": b"31-Dec-99", "lines": [
            cp("One"), cp("Two"), cp("Three"), cp("Four"), cp("Five"), cp("Six"),
            cp("`4Seven in red"), b"",
        ]},
        dict(DEFAULT, **{"class": [0, 0, 0, 0, 0], "text": 0}), b"", FOOTER),
    # Signed, short, not centred, every class coloured alike.
    "signed_short_one_colour": (
        {"author": b"Al", "anon": False, "day": b"01-Jan-80", "lines": [
            cp("Hi!"), b"", b"", b"", b"", cp("line six"), b"", b"",
        ]},
        dict(DEFAULT, **{"class": [3, 3, 3, 3, 3], "name": 8, "text": 15}), HEADER, FOOTER),
}

if __name__ == "__main__":
    for name, (note, cfg, header, footer) in CASES.items():
        with open(f"bulletin_{name}.ans", "wb") as f:
            f.write(ansi_file(note, cfg, header, footer))
        with open(f"bulletin_{name}.asc", "wb") as f:
            f.write(ascii_file(note, cfg))
