#!/usr/bin/env python3
"""Deterministic test corpora for the throughput benchmarks.

  make_corpus.py OUT --size 256M [--kind mixed|wordstar|plain|utf8|held] [--seed N]
  make_corpus.py OUTDIR --size 4M --count 64 [--kind ...]

wordstar: documents as WordStar 3 and 4 wrote them: a block of dot commands
at the top (.op, .mt, .he, .fo ...), paragraphs whose lines end in soft
returns (0x8D 0x0A) and whose last line ends hard, bit 7 set on word ends
and on soft spaces (0xA0) of justified lines, print codes around words (^B
bold, ^S underline, ^Y italic, ^D double strike, ^T/^V super- and
subscript), hard spaces (^O), soft hyphens (0x1F) at line ends, tabs, .pa
and .cp lines, and an end marker padded to a whole 128-byte record.

plain: text as other programs write it: CR LF lines wrapped at 60 to 76
columns, blank lines between paragraphs, headings, indented quotations,
lists, tab-indented tables, the odd trailing space, an end marker.

mixed: the two kinds in turn, documents of 64 KiB to 512 KiB, and only one
end marker, at the very end (an inner one would end the input there).

utf8: the plain text as today's tools write it, for to-wordstar --utf8:
UTF-8, LF line ends, no end marker, and now and then characters beyond
ASCII that code page 437 has (words with "ee" and "oo" spelt with accents,
tables ruled with box drawing), about one in every 30 words.

held: the wordstar documents, each with bold turned on before its first
byte, so that the document's bold toggles leave it on across nearly every
paragraph break: --markdown read in pieces can keep none of them, the case
of a document whose every break fails.

The same arguments always give the same bytes.
"""
import argparse
import os
import random
import sys

WORDS = (
    "the of and to a in that is was he for it with as his on be at by had not are but from or "
    "have an they which one you were her all she there would their we him been has when who will "
    "more no if out so said what up its about into than them can only other new some could time "
    "these two may then do first any my now such like our over man me even most made after also "
    "did many before must through back years where much your way well down should because each "
    "just those people how too little state good very make world still own see men work long get "
    "here between both life being under never day same another know while last might us great old "
    "year off come since against go came right used take three himself few house use during "
    "without again place american around however home small found thought went say part once "
    "general high upon school every don does got united left number course war until always away "
    "something fact though water less public put think almost hand enough far took head yet "
    "government system better set told nothing night end why called didn eyes find going look "
    "asked later knew point next program city business give group toward young days let room "
    "president side social given present several order national possible rather second face per "
    "among form important often things looked early white case john become large big need four "
    "within felt children along saw best church ever least power development light thing seemed "
    "family interest want members mind country area others done turned although open god service "
    "certain kind problem began different door thus help sense means whole matter perhaps itself "
    "manuscript chapter printer margin paragraph draft letter report editor publisher typescript "
    "footnote index proof galley revision archive correspondence memorandum WordStar CP/M diskette"
).split()

# Words that usually begin a sentence or a heading.
CAPITALS = [w.capitalize() for w in WORDS[:120]]


def sentence(rng):
    n = rng.randint(6, 22)
    words = [rng.choice(CAPITALS)] + rng.choices(WORDS, k=n - 1)
    if rng.random() < 0.3:
        words[rng.randrange(1, n)] += ","
    return words, rng.choice((".", ".", ".", ".", "?", "!", ":"))


def paragraph_words(rng, sentences):
    out = []
    for _ in range(sentences):
        words, stop = sentence(rng)
        words[-1] += stop
        out.extend(words)
    return out


def wrap(words, width):
    lines, line = [], []
    length = 0
    for w in words:
        if line and length + 1 + len(w) > width:
            lines.append(line)
            line, length = [], 0
        length += len(w) + (1 if line else 0)
        line.append(w)
    if line:
        lines.append(line)
    return lines


# ---------------------------------------------------------------- WordStar

PRINT_CODES = (b"\x02", b"\x13", b"\x19", b"\x04", b"\x14", b"\x16")


def ws_word(rng, w):
    b = w.encode("latin-1")
    r = rng.random()
    if r < 0.03:
        code = rng.choice(PRINT_CODES)
        b = code + b + code
    elif r < 0.04:
        b = b.replace(b"e", b"\x0fe", 1) if b"e" in b else b
    # Bit 7 on the word's last letter, as WordStar's reformatting leaves it.
    if rng.random() < 0.5:
        b = b[:-1] + bytes([b[-1] | 0x80])
    return b


def ws_paragraph(rng, width):
    words = paragraph_words(rng, rng.randint(2, 7))
    lines = wrap(words, width)
    indent = b"\t" if rng.random() < 0.25 else b""
    out = bytearray()
    for i, line in enumerate(lines):
        last = i == len(lines) - 1
        encoded = [ws_word(rng, w) for w in line]
        if not last and rng.random() < 0.6:
            # A justified line: soft spaces (0xA0) fill it out to the margin.
            gaps = len(encoded) - 1
            extra = max(0, width - sum(len(w) for w in line) - gaps)
            seps = [b" "] * gaps
            for _ in range(min(extra, gaps * 2)):
                seps[rng.randrange(gaps)] += b"\xa0" if gaps else b""
            text = bytearray(encoded[0])
            for sep, w in zip(seps, encoded[1:]):
                text += sep + w
        else:
            text = bytearray(b" ".join(encoded))
        if i == 0:
            text = bytearray(indent) + text
        if last:
            out += text + b"\r\n"
        elif rng.random() < 0.04:
            out += text + b"\x1f\x8d\x0a"  # a soft hyphen at the line's end
        else:
            out += text + b" \x8d\x0a"
    return bytes(out)


def wordstar_document(rng, size):
    out = bytearray()
    title = " ".join(rng.choices(CAPITALS, k=rng.randint(2, 5)))
    out += b".op\r\n.mt 3\r\n.mb 8\r\n.pl 66\r\n.po 8\r\n"
    out += b".he " + title.encode() + b"\r\n.fo Page #\r\n..draft " + str(rng.randint(1, 9)).encode() + b"\r\n"
    width = rng.choice((60, 65, 65, 70))
    while len(out) < size:
        r = rng.random()
        if r < 0.04:
            out += rng.choice((b".pa\r\n", b".cp 5\r\n", b".uj 1\r\n", b".lh 8\r\n", b"..note\r\n"))
        elif r < 0.07:
            heading = " ".join(rng.choices(CAPITALS, k=rng.randint(2, 6))).encode()
            out += b"\x02" + heading + b"\x02\r\n\r\n"
        else:
            out += ws_paragraph(rng, width) + b"\r\n"
    return bytes(out)


# ------------------------------------------------------------------- plain

def plain_document(rng, size):
    out = bytearray()
    width = rng.randint(60, 76)
    while len(out) < size:
        r = rng.random()
        if r < 0.05:
            heading = " ".join(rng.choices(CAPITALS, k=rng.randint(2, 6)))
            out += heading.upper().encode() + b"\r\n\r\n"
        elif r < 0.10:
            for line in wrap(paragraph_words(rng, rng.randint(1, 3)), width - 8):
                out += b"    " + " ".join(line).encode() + b"\r\n"
            out += b"\r\n"
        elif r < 0.14:
            for _ in range(rng.randint(2, 6)):
                out += b"  - " + " ".join(rng.choices(WORDS, k=rng.randint(3, 9))).encode() + b"\r\n"
            out += b"\r\n"
        elif r < 0.16:
            for _ in range(rng.randint(2, 5)):
                out += b"\t".join(w.encode() for w in rng.choices(WORDS, k=4)) + b"\r\n"
            out += b"\r\n"
        else:
            for line in wrap(paragraph_words(rng, rng.randint(2, 7)), width):
                trailing = b" " if rng.random() < 0.1 else b""
                out += " ".join(line).encode() + trailing + b"\r\n"
            out += b"\r\n"
    return bytes(out)


# -------------------------------------------------------------------- utf8

# Whole-byte replacements, so that a document is made at the speed of the
# plain one: every character is one that code page 437 has.
UTF8_SPELLINGS = (
    (b"ee", "\u00e9\u00e9".encode()),   # é
    (b"oo", "\u00f6\u00f6".encode()),   # ö
    (b"\t", " \u2502 ".encode()),      # │
    (b"  - ", "  \u00b7 ".encode()),    # ·
)


def utf8_document(rng, size):
    doc = plain_document(rng, size).replace(b"\r\n", b"\n")
    for ascii_form, utf8_form in UTF8_SPELLINGS:
        doc = doc.replace(ascii_form, utf8_form)
    return doc


# ------------------------------------------------------------------ corpus

def write_corpus(f, kind, size, seed):
    """Writes `size` bytes (a whole number of records) to the file f."""
    rng = random.Random(seed)
    if kind == "utf8":
        written = 0
        while written < size:
            doc = utf8_document(rng, min(rng.randint(64 << 10, 512 << 10), size - written))
            doc = doc[: size - written]
            # Never a character cut in two: what is left of it becomes spaces.
            try:
                doc.decode("utf-8")
            except UnicodeDecodeError as e:
                doc = doc[: e.start] + b" " * (len(doc) - e.start)
            f.write(doc)
            written += len(doc)
        return
    body = size - 128  # the end marker's record follows
    written, turn = 0, 0
    while written < body:
        piece = rng.randint(64 << 10, 512 << 10)
        k = kind if kind != "mixed" else ("wordstar", "plain")[turn % 2]
        held = k == "held"
        # A document is made only as long as it is kept: the same bytes,
        # and small files made quickly.
        want = min(piece, body - written)
        doc = wordstar_document(rng, want) if k in ("wordstar", "held") else plain_document(rng, want)
        if held:
            doc = b"\x02" + doc
        doc = doc[: body - written]
        f.write(doc)
        written += len(doc)
        turn += 1
    f.write(b"\x1a" * 128)


def parse_size(text):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    if text[-1].upper() in units:
        return int(float(text[:-1]) * units[text[-1].upper()])
    return int(text)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("out")
    p.add_argument("--size", default="256M", help="bytes per file (suffix K, M or G)")
    p.add_argument("--kind", default="mixed", choices=("mixed", "wordstar", "plain", "utf8", "held"))
    p.add_argument("--seed", type=int, default=1984)
    p.add_argument("--count", type=int, default=0, help="write this many files into the directory OUT")
    a = p.parse_args()
    size = parse_size(a.size)
    if size < 256 or size % 128:
        p.error("--size must be a whole number of 128-byte records, at least two")
    if a.count:
        os.makedirs(a.out, exist_ok=True)
        for i in range(a.count):
            path = os.path.join(a.out, "doc%02d.ws" % i)
            with open(path, "wb") as f:
                write_corpus(f, a.kind, size, a.seed + i)
    else:
        with open(a.out, "wb") as f:
            write_corpus(f, a.kind, size, a.seed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
