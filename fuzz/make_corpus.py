#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets, fuzz/corpus/<target>/.

Each seed is a small case in the layout that its check reads (see the
comments at the top of conversion_checks.h and input_checks.h): a few bytes
of settings, then the file or the keys. The WordStar seeds are pieces of
tests/data/PROJECT.WS. Run it again after changing the seeds; the files it
writes are kept in the repository, so the fuzzers and the regression test
need nothing but them.

    python3 fuzz/make_corpus.py
"""

import os
import shutil

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def project_ws():
    with open(os.path.join(ROOT, "tests", "data", "PROJECT.WS"), "rb") as f:
        return f.read()


def file_settings(small_block_index, fault_options, capacity):
    """soften and neuter: small block, options of the disk-full run, disk size."""
    return bytes([(small_block_index & 7) | ((fault_options & 7) << 3),
                  capacity & 0xFF, (capacity >> 8) & 0xFF])


def channel_settings(block_index, fail_at, ops):
    faulty = 1 if fail_at is not None else 0
    at = fail_at or 0
    return bytes([block_index & 15, faulty, at & 0xFF, (at >> 8) & 0xFF, len(ops)]) + bytes(ops)


CRLF = b"\r\n"

PLAIN = {
    "paragraphs": b"The first line of a paragraph\r\nand its second line   \r\nand the last.\r\n"
                  b"\r\n    An indented line\r\n.pa\r\n\tA tab line\r\nBody again\r\n\x1a",
    "long_lines": b"x" * 300 + CRLF + b"y" * 255 + CRLF + b"a " * 200 + CRLF + b"z" * 255 + b"\x1a",
    "odd_line_ends": b"a\rb\r\nc\nd\r\ne\n\rf\r\n\n\n\rg\r\x00h\x00\r\n   \r\n",
    "no_end_marker": b"one line\r\ntwo lines\r\n",
    "marker_inside": b"before\r\n\x1aafter\r\n",
    "high_bytes": bytes(range(0x80, 0x100)) + CRLF + b"\x8d\x0a\x1f" + CRLF,
    "record_edge": b"r" * 126 + CRLF + b"s" * 127 + b"\r",
}

NEUTER = {
    "soft_returns": b"one \x8d\ntwo \x8d\x8athree \x8dfour\x8d\xc1\x8d\x00\r\n\x1a",
    "dot_commands": b".pa\r\n.PA\r\n.Pa 2\r\n.page\r\n..comment\r\n.xx\r\n.p\r\n.\r\n"
                    b"\x02.pa\r\ntext\r\n.pa\rnot dropped\r\n\xae\xd0a\r\n\x1a",
    "codes": bytes(range(0, 32)) + b"x" + bytes(range(0x80, 0xA0)) + CRLF + b"\x9a\x1a",
    "tabs_and_hyphens": b"ab\tc\td\r\n\tstart\r\nsoft\x1fhyph\x9fen\x1edrop\x0fhard space\r\n",
    "lone_cr_lf": b"a\rb\nc\n\rd\r\r\n\r",
    "long_line": b"L" * 300 + CRLF + b"M" * 248 + CRLF + b"N" * 247 + b"\t" + CRLF,
    "form_feed": b"page one\x0cpage two\r\n\x0c\r\n",
}


# The folders this script writes; the reader's seeds are make_reader_corpus.py's.
TARGETS = ("soften", "neuter", "channel", "key_decoder", "entry", "command_line")


def main():
    for target in TARGETS:
        shutil.rmtree(os.path.join(CORPUS, target), ignore_errors=True)
    ws = project_ws()

    for i, (name, data) in enumerate(PLAIN.items()):
        write("soften", name, file_settings(i, i, 128 * (i + 1) + 17 * i) + data)
    write("soften", "project_ws_start", file_settings(3, 0, 1000) + ws[:2048])

    for i, (name, data) in enumerate(NEUTER.items()):
        write("neuter", name, file_settings(i, i, 100 + 150 * i) + data)
    for n, at in enumerate((0, 9000, 20000, len(ws) - 1800)):
        write("neuter", "project_ws_%d" % at, file_settings(n, n * 3, 700 * (n + 1)) + ws[at:at + 1800])

    channel_files = [
        (0, None, [1, 1, 0, 2, 3, 7, 1], b"abc\r\ndef\r\n\x1a"),
        (1, None, [1] * 8, b"x" * 300 + b"\r\n" + b"y" * 255 + b"\r\n"),
        (1, None, [2, 0, 2, 0, 11, 15, 1], b"a\nb\r\n\n\rc\x00d\re"),
        (2, 300, [1, 3, 255, 1, 0, 2], b"record " * 100),
        (3, 128, [2, 2, 2, 1], b"q" * 500),
        (1, 700, [7, 11, 1, 1], ws[:1200]),
    ]
    for i, (block, fail_at, ops, data) in enumerate(channel_files):
        write("channel", "case_%d" % i, channel_settings(block, fail_at, ops) + data)

    keys = {
        "cursor_keys": b"\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOH\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
        "modifiers": b"\x1b[1;5D\x1b[1;5C\x1b[1;2A\x1b[1;3B\x1b[3;5~\x1b[5D\x1bO5D\x1b[Z\x1b[3$\x1b[2^\x1b[3@",
        "function_keys": b"\x1bOP\x1bOQ\x1b[11~\x1b[15~\x1b[21~\x1b[24~\x1b[[A\x1b[[E",
        "utf8": "é ü £ ░ ♥ x".encode("utf-8") + b"\xc3\x28\xe2\x82\xf0\x9f\x98\x80\xed\xa0\x80\xc0\xaf\xff",
        "broken": b"\x1b\x1b[\x1b[1;\x1bO\x1b[999999999999999999999A\x1b[?1049h\x1b[200~paste\x1b[201~\x1b[M !!a",
        "controls": bytes(range(0, 32)) + b"\x7f\x08abc",
        "keypad": b"\x1bOM\x1bOj\x1bOp\x1bOy\x1bOX\x1bOI",
    }
    for i, (name, data) in enumerate(keys.items()):
        write("key_decoder", name, bytes([i & 3, 17 * i + 3]) + data)

    left, right, end, ins, dele, home = b"\x00K", b"\x00M", b"\x00O", b"\x00R", b"\x00S", b"\x00G"
    entries = {
        "editing": b"abc" + left + left + dele + b"x" + end + b"\x08\x08" + ins + b"yz" + b"\r",
        "quotes": b'  "a, b"  \r' + b"a, b\r" + b'"a"b\r' + b"  word  \r",
        "full_entry": b"n" * 300 + ins + left + b"m" + b"\t\r",
        "tabs": b"\ta\tbc\t" + left * 3 + ins + b"\t" + b"\r",
        "cut_and_clear": b"hello world" + left * 5 + b"\x05" + b"\x1b" + b"again\x0e\x12x\x1c\x1d\x7f\r",
        "refused": home + b"\x00H\x00P\x00;\x00w\x00s\x00t\x02\x06\x0a\x0b\x0c\x1e\x1f" + b"\x00v\r",
        "bell_and_break": b"a\x07b\x07" + left + b"\x08\xff\xff" + b"\x03",
    }
    for i, (name, data) in enumerate(entries.items()):
        write("entry", name, bytes([3 + 5 * i, 10 * i + 1, (11 * i) | (64 if i % 2 else 0)]) + data)
    write("entry", "bottom_of_screen", bytes([23, 70, 20]) + b"s" * 255 + left * 100 + b"\x08" * 50 + b"\r")

    command_lines = {
        "two_paths": ["to-wordstar", "in.txt", "new.ws"],
        "replace": ["from-wordstar", "--strip-soft-returns", "--unix", "in.ws", "out.ws"],
        "standard_streams": ["from-wordstar", "--identify-codes", "-", "-"],
        "output_dir": ["from-wordstar", "--jobs", "2", "--output-dir", "d", "d/b.ws", "in.ws", "d/a.txt"],
        "utf8": ["to-wordstar", "--utf8", "--lf", "d/a.txt", "d/a.ws"],
        "escapes": ["to-wordstar", "\x1b]0;title\x07", "--\xc2\x9b31m", "\x9b2J\xff"],
        "usage": ["from-wordstar", "--jobs=0", "--output-dir", "--", "-"],
        "info": ["info", "in.ws", "--json", "d/a.txt", "-", "\x1b[2Jmissing"],
        "utf8_reading": ["from-wordstar", "--utf8", "--comments", "--codepage", "850", "-t", "/tmp",
                         "in.txt", "d/b.ws"],
        "utf8_as": ["from-wordstar", "--utf8", "--as", "ws5", "--force", "-u", "-", "-"],
        "help": ["--help"],
        "version": ["--version"],
    }
    for name, args in command_lines.items():
        write("command_line", name, b"".join(a.encode("latin-1") + b"\0" for a in args))

    # utf8_decoding: triples and reading ahead, feed size, read size; the text.
    texts = {
        "characters_as_triples": (1, 7, 3, "caf\u00e9 \u2502 na\u00efve\r\nline two\n".encode()),
        "byte_order_mark": (2, 0, 0, "\ufeffthe byte order mark first\n".encode()),
        "not_in_code_page": (1, 2, 16, "price: \u20ac 10\n".encode()),
        "not_utf8": (0, 5, 5, b"bad \xff byte, \xc3 cut, \xed\xa0\x80 surrogate"),
        "cut_short": (3, 1, 0, b"cut at the end \xe2\x94"),
    }
    for name, (flags, feed, piece, text) in texts.items():
        write("utf8_decoding", name, bytes([flags, feed, piece]) + text)


if __name__ == "__main__":
    main()
