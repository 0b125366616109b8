#!/usr/bin/env python3
"""Writes the seed corpus of the utf8_reader fuzz target, fuzz/corpus/utf8_reader/.

Each seed is four bytes of settings (see the comment at the top of
reader_checks.h: the options, the reading, the block and the notes' memory
bound) and then a file: release 5+ documents built from the layout, pieces of
tests/data/PROJECT.WS, broken sequences, text files and binary data. The
files it writes are kept in the repository.

    python3 fuzz/make_reader_corpus.py
"""

import os
import random
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDER = os.path.join(ROOT, "fuzz", "corpus", "utf8_reader")

DETECTED, WS5, WS4, CP437, UTF8 = 0, 1, 2, 3, 4
STRIP_SOFT, STRIP_DOTS, IDENTIFY, LF, COMMENTS, CP850 = 1, 2, 4, 8, 16, 32


def settings(options=0, reading=DETECTED, block=255, note_memory=255):
    return bytes([options, reading, (block - 1) & 0xFF, (note_memory - 1) & 0xFF])


def header(version, driver, style=0):
    """The 128-byte header: 1Dh, count 125, type 0, version, driver, ..., count, 1Dh."""
    name = driver.encode("ascii")[:9].ljust(9, b"\0")
    body = bytes([version]) + name + b"\0\0" + struct.pack("<HH", style & 0xFFFF, style >> 16)
    return b"\x1d\x7d\x00\x00" + body + bytes(105) + b"\x7d\x00\x1d"


def sequence(kind, payload):
    count = struct.pack("<H", len(payload) + 4)
    return b"\x1d" + count + bytes([kind]) + payload + count + b"\x1d"


def note(text, tag=1):
    return b"\x01\x00" + struct.pack("<H", tag) + b"\x00" + text


def letter():
    d = header(0x55, "HPLASER", 512)
    d += b"Dear reader,\r\n\r\n"
    d += sequence(0x02, b"\x0c\x00\x0a\x00\x00\x00\x0c\x00\x1a\x00\x1d\x00")
    d += b"The quick brown fox\xa0 jumps \x8d\nover the lazy dog"
    d += sequence(0x03, note(sequence(0x0b, b"\x01\x00") + b"A foot\r\nnote.", 0x8001))
    d += b". Caf\x1b\x82\x1c au lait" + sequence(0x04, note(b"An end.", 2))
    d += b", \x82gr\x82" + sequence(0x05, note(b"Note", 0)) + sequence(0x06, note(b"Secret!!", 0))
    d += b".\r\n" + sequence(0x0d, b"\x01\x01\x00" b"1.\x00")
    d += b"Yours," + sequence(0x01, b"\x04\x00") + b"\r\n\x1a"
    d = d.ljust(512, b"\x1a")
    d += b"\x1d\x7f\x00\x11\x1b\x82\x1cSTYLE LIBRARY\x00\x01\x02\x03\xff\xfe\r\n"
    return d.ljust(640, b"\0")


def project_ws():
    with open(os.path.join(ROOT, "tests", "data", "PROJECT.WS"), "rb") as f:
        return f.read()


def main():
    os.makedirs(FOLDER, exist_ok=True)
    for name in os.listdir(FOLDER):
        os.remove(os.path.join(FOLDER, name))
    project = project_ws()
    h = header(0x60, "PS")
    seeds = {
        "letter": settings() + letter(),
        "letter_comments_lf": settings(COMMENTS | LF | STRIP_SOFT, block=7, note_memory=3) + letter(),
        "letter_codes": settings(IDENTIFY | STRIP_DOTS, WS5, block=1) + letter(),
        "letter_as_ws4": settings(0, WS4) + letter(),
        "releases": settings(LF) + header(0x50, "EPSON") + b"5.0\r\n" + sequence(0x03, note(b"n")),
        "release_70": settings() + header(0x70, "NINECHARS") + b"Seven\x1b\x8b\x1c\r\n",
        "notes_of_each_kind": settings(LF, block=3) + h + b"A" + sequence(0x03, note(b"foot")) + b"B"
        + sequence(0x04, note(b"end", 2)) + b"C" + sequence(0x05, note(b"annot", 0)) + b"\r\n",
        "note_in_note": settings(LF) + h + b"A"
        + sequence(0x03, note(b"x" + sequence(0x04, note(b"y")) + b"z")) + b"\r\n",
        "count_past_end": settings(IDENTIFY) + h + b"A\x1d\xff\x00\x02BC",
        "count_mismatch": settings() + h + b"A\x1d\x06\x00\x01\xaa\xbb\x07\x00\x1dZ",
        "no_closing_mark": settings() + h + b"A\x1d\x06\x00\x01\xaa\xbb\x06\x00Z\r\n",
        "count_too_small": settings() + h + b"\x1d\x02\x00\x1d\x00\x00\x1d",
        "sequence_with_1a": settings(LF) + h + sequence(0x11, b"\x1a\x1a\x1d\x1d") + b"B\x1aC",
        "project_start": settings(STRIP_SOFT | STRIP_DOTS) + project[:3000],
        "project_codes": settings(IDENTIFY | LF, block=64) + project[9000:12000],
        "project_hard": settings(0, WS4, block=13) + project[20000:23000],
        "extended": settings(STRIP_SOFT) + b"Caf\x1b\x82\x1c \x8d\x1b\x01\x1c\x1b\x1a\x1c\x1b\x82\r\n",
        "extended_850": settings(CP850 | LF) + b"\x1b\xd0\x1c\x1b\x82\x1c na\x1b\x8b\x1cve\r\n",
        "odd_bytes": settings(STRIP_SOFT | IDENTIFY) + b"A\x7f\xff\x8d\x02\x8d\rB\x8d\tC\r\x8aD\x9a",
        "cp437_text": settings(LF) + "Le café est très bon, ça va?\r\n╔═╗\r\n".encode("cp437"),
        "cp850_text": settings(CP850, CP437) + bytes(range(0x80, 0x100)) + b"\r\n",
        "utf8_text": settings() + "Grüße — 日本 🙂\nnext\r\n".encode("utf-8"),
        "utf8_broken": settings(LF, UTF8, block=2) + b"caf\x82 \xc3\xa9 \xe2\x82 \xc0\xaf\xed\xa0\x80\xf4",
        "binary": settings() + bytes(random.Random(7).randrange(256) for _ in range(2048)),
        "empty": settings(),
    }
    for name, data in seeds.items():
        with open(os.path.join(FOLDER, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
