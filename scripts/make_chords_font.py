#!/usr/bin/python3
"""Builds the chord-symbol font "Chords" that the UI toolkit compiles in.

Source: DejaVu Sans (Debian package fonts-dejavu-core). Its licence allows changed
fonts only under a name without "Bitstream", "Vera", "Arev" or "Tavmjong Bah", so every
name record that names the font is replaced by "Chords"; the copyright and licence
records stay, and the licence text is written beside the font.

Added glyphs, composed from the font's own letters and digits:
    U+E020  "maj"  compact italic lettering
    U+E024  "sus"  compact italic lettering
    U+E025  "add"  compact italic lettering
    U+E026  "sus" with a lowered 2
    U+E027  "sus" with a lowered 4
The result keeps printable ASCII, Latin-1, the flat and sharp signs (U+266D, U+266F)
and the glyphs above; hinting is dropped (the toolkit draws outlines).

Usage: /usr/bin/python3 scripts/make_chords_font.py [source.ttf] [output folder]
Needs python3-fonttools. The output is deterministic for a given source font.
"""

import io
import math
import sys
from pathlib import Path

from fontTools import subset
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

DEFAULT_SOURCE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
DEFAULT_OUTPUT = Path(__file__).resolve().parent.parent / "kormi" / "ui" / "fonts"

FAMILY = "Chords"
STYLE = "Regular"
VERSION = "Version 1.000"

# Lettering: glyphs scaled to 70 %, slanted by 12 degrees, letters drawn a little
# closer than their normal advance.
LETTER_SCALE = 0.70
SLANT = math.tan(math.radians(12.0))
TIGHTEN = 0.04  # of the em, between letters
# The lowered digit of sus2 / sus4: smaller, below the baseline.
DIGIT_SCALE = 0.55
DIGIT_DROP = -0.14  # of the em

# code point -> (letters, lowered digit or None)
COMPOSED = {
    0xE020: ("maj", None),
    0xE024: ("sus", None),
    0xE025: ("add", None),
    0xE026: ("sus", "2"),
    0xE027: ("sus", "4"),
}

KEPT_CODE_POINTS = list(range(0x20, 0x7F)) + list(range(0xA0, 0x100)) + [0x266D, 0x266F]

# Name records that carry the font's name; the others (copyright, licence, version,
# maker) are kept or set apart.
FONT_NAME_IDS = {
    1: FAMILY,
    2: STYLE,
    3: FAMILY + " " + STYLE + " 1.000",
    4: FAMILY,
    5: VERSION,
    6: FAMILY + "-" + STYLE,
    16: FAMILY,
    17: STYLE,
}
FORBIDDEN_WORDS = ("bitstream", "vera", "arev", "tavmjong", "dejavu")


def compose(font, glyph_set, cmap, letters, digit):
    """Draws the lettering into a new simple glyph; returns (glyph, advance)."""
    upem = font["head"].unitsPerEm
    hmtx = font["hmtx"]
    pen = TTGlyphPen(glyph_set)
    x = 0.0
    for letter in letters:
        name = cmap[ord(letter)]
        transform = (LETTER_SCALE, 0, SLANT * LETTER_SCALE, LETTER_SCALE, x, 0)
        glyph_set[name].draw(TransformPen(pen, transform))
        x += hmtx[name][0] * LETTER_SCALE - TIGHTEN * upem
    if digit is not None:
        name = cmap[ord(digit)]
        drop = DIGIT_DROP * upem
        transform = (DIGIT_SCALE, 0, SLANT * DIGIT_SCALE, DIGIT_SCALE, x, drop)
        glyph_set[name].draw(TransformPen(pen, transform))
        x += hmtx[name][0] * DIGIT_SCALE
    # A little space after the lettering, as after a letter.
    advance = int(round(x + TIGHTEN * upem))
    return pen.glyph(), advance


def add_glyphs(font):
    glyph_set = font.getGlyphSet()
    cmap = font.getBestCmap()
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    order = list(font.getGlyphOrder())
    added = {}
    for code_point, (letters, digit) in COMPOSED.items():
        name = "uni%04X" % code_point
        glyph, advance = compose(font, glyph_set, cmap, letters, digit)
        glyph.recalcBounds(glyf)
        added[name] = (glyph, advance)
    for name, (glyph, advance) in added.items():
        order.append(name)
        glyf.glyphs[name] = glyph
        hmtx.metrics[name] = (advance, glyph.xMin)
    glyf.glyphOrder = order
    font.setGlyphOrder(order)
    for table in font["cmap"].tables:
        if table.isUnicode():
            for code_point in COMPOSED:
                table.cmap[code_point] = "uni%04X" % code_point


def rename(font):
    name_table = font["name"]
    for record in list(name_table.names):
        if record.nameID in FONT_NAME_IDS or record.nameID in (18, 21, 22):
            name_table.removeNames(nameID=record.nameID)
    for name_id, text in FONT_NAME_IDS.items():
        name_table.setName(text, name_id, 3, 1, 0x409)
        name_table.setName(text, name_id, 1, 0, 0)
    for record in name_table.names:
        if record.nameID in FONT_NAME_IDS:
            text = record.toUnicode().lower()
            assert not any(word in text for word in FORBIDDEN_WORDS), record


def licence_text(font):
    record = font["name"].getName(13, 3, 1, 0x409)
    copyright_record = font["name"].getName(0, 3, 1, 0x409)
    if record is None or copyright_record is None:
        sys.exit("the source font carries no licence text")
    return (
        "The font Chords.ttf is composed from DejaVu Sans by scripts/make_chords_font.py:\n"
        "renamed \"Chords\" as the licence below requires, with chord lettering added at\n"
        "U+E020 and U+E024 to U+E027, and cut down to Latin-1 and these signs.\n\n"
        + copyright_record.toUnicode().strip()
        + "\n\n"
        + record.toUnicode().strip()
        + "\n"
    )


def build(source, output_folder):
    font = TTFont(source, recalcTimestamp=False)
    # Per-glyph device tables would need entries for the new glyphs; the toolkit draws
    # outlines, so they go with the hinting below.
    for tag in ("hdmx", "LTSH", "VDMX", "FFTM"):
        if tag in font:
            del font[tag]
    add_glyphs(font)
    rename(font)
    font["head"].created = font["head"].modified = 0x00000000DAD2A100

    buffer = io.BytesIO()
    font.save(buffer)
    buffer.seek(0)
    font = TTFont(buffer, recalcTimestamp=False)

    options = subset.Options()
    options.hinting = False
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.glyph_names = True
    options.layout_features = ["*"]
    options.drop_tables += ["MATH", "FFTM"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=KEPT_CODE_POINTS + list(COMPOSED))
    subsetter.subset(font)
    font["head"].created = font["head"].modified = 0x00000000DAD2A100

    output_folder.mkdir(parents=True, exist_ok=True)
    target = output_folder / "Chords.ttf"
    temporary = output_folder / "Chords.ttf.part"
    font.save(temporary)
    temporary.replace(target)
    (output_folder / "LICENSE").write_text(licence_text(TTFont(source)), encoding="utf-8")

    check = TTFont(target)
    cmap = check.getBestCmap()
    missing = [hex(c) for c in KEPT_CODE_POINTS + list(COMPOSED) if c not in cmap and c not in (0xAD,)]
    if missing:
        sys.exit("missing code points: " + ", ".join(missing))
    print("%s: %d bytes, %d glyphs" % (target, target.stat().st_size, len(check.getGlyphOrder())))


if __name__ == "__main__":
    src = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_SOURCE
    out = Path(sys.argv[2]) if len(sys.argv) > 2 else DEFAULT_OUTPUT
    build(src, out)
