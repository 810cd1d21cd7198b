#!/usr/bin/env python3
"""Regenerates the runtime's built-in fonts from Debian's console fonts.

    python3 tools/make_font.py            # rewrites vrell/runtime/font_8x8.cpp and vrell/runtime/font_8x14.cpp
    python3 tools/make_font.py --check    # exits 1 when the committed files differ, 77 when
                                          # the console fonts are not installed

The glyphs come from the PSF fonts of the console-setup-linux package in
/usr/share/consolefonts. Every byte value is mapped through code page 437 (the
PC's own graphic characters, so 1 to 31 and 127 are symbols) to a Unicode code
point, and that code point through the font's Unicode table to its glyph. A code
point the sources lack is drawn from the font's table of hand-drawn glyphs below,
or failing that becomes the placeholder glyph, an outlined box with a dot.

PSF rows keep their leftmost pixel in bit 7; the runtime keeps it in bit 0, so
every row byte is bit-reversed here.
"""

import gzip
import os
import struct
import sys

FONT_DIR = "/usr/share/consolefonts"
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Code page 437's graphic characters for the control bytes 1 to 31; byte 0 is
# an empty cell, as on the PC.
CONTROL_GLYPHS = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"

# Same character, other code point: tried when a font lacks the first.
SUBSTITUTES = {
    0x25BA: [0x25B6, 0x25B8],  # black right-pointing pointer -> triangle
    0x25C4: [0x25C0, 0x25C2],  # black left-pointing pointer -> triangle
}

# Code points whose glyph in a font shows another character (found by looking
# at every glyph of the result): never taken from that font.
GREEK = set(range(0x0391, 0x03CA))
VGA14_WRONG = {0x00BC, 0x00B7, 0x207F}  # drawn as OE ligature, raised dot, copyright sign

# The project's own 8 x 8 glyphs for the code page 437 characters no 8-row
# source draws correctly, in the manner of the VGA8 neighbours: two-pixel
# stems, capitals on rows 0 to 6, small letters on rows 2 to 6, descenders on
# row 7. Leftmost pixel first.
DRAWN_8 = {
    0x20A7: [  # peseta sign
        "####....",
        "##.##...",
        "##.##.#.",
        "####.###",
        "##....#.",
        "##....#.",
        "##.....#",
        "........",
    ],
    0x2310: [  # reversed not sign: the not sign's mirror image
        "........",
        "........",
        "........",
        "#######.",
        "##......",
        "##......",
        "........",
        "........",
    ],
    0x03B1: [  # alpha
        "........",
        "........",
        ".###.##.",
        "##.###..",
        "##..#...",
        "##.###..",
        ".###.##.",
        "........",
    ],
    0x0393: [  # capital gamma
        "#######.",
        ".##...#.",
        ".##.....",
        ".##.....",
        ".##.....",
        ".##.....",
        "####....",
        "........",
    ],
    0x03C0: [  # pi
        "........",
        "........",
        "#######.",
        ".##..##.",
        ".##..##.",
        ".##..##.",
        ".##..##.",
        "........",
    ],
    0x03A3: [  # capital sigma
        "#######.",
        "##....#.",
        ".##.....",
        "..##....",
        ".##.....",
        "##....#.",
        "#######.",
        "........",
    ],
    0x03C3: [  # sigma
        "........",
        "........",
        ".######.",
        "##..##..",
        "##..##..",
        "##..##..",
        ".####...",
        "........",
    ],
    0x03C4: [  # tau
        "........",
        "........",
        ".######.",
        "##.##...",
        "...##...",
        "...##...",
        "...###..",
        "........",
    ],
    0x03A6: [  # capital phi
        "...##...",
        ".######.",
        "##.##.##",
        "##.##.##",
        "##.##.##",
        ".######.",
        "...##...",
        "........",
    ],
    0x0398: [  # capital theta
        ".#####..",
        "##...##.",
        "##...##.",
        "#######.",
        "##...##.",
        "##...##.",
        ".#####..",
        "........",
    ],
    0x03A9: [  # capital omega
        "..###...",
        ".##.##..",
        "##...##.",
        "##...##.",
        ".##.##..",
        ".##.##..",
        "###.###.",
        "........",
    ],
    0x03B4: [  # delta
        "..####..",
        ".##.....",
        "..##....",
        ".#####..",
        "##...##.",
        "##...##.",
        ".#####..",
        "........",
    ],
    0x221E: [  # infinity
        "........",
        "........",
        ".##..##.",
        "#..##..#",
        "#..##..#",
        ".##..##.",
        "........",
        "........",
    ],
    0x03C6: [  # phi
        "........",
        "........",
        ".#.###..",
        "##.#.##.",
        "##.#.##.",
        "##.#.##.",
        ".#####..",
        "...#....",
    ],
    0x03B5: [  # epsilon
        "........",
        "........",
        ".#####..",
        "##......",
        ".####...",
        "##......",
        ".#####..",
        "........",
    ],
    0x2229: [  # intersection
        "........",
        "..###...",
        ".##.##..",
        "##...##.",
        "##...##.",
        "##...##.",
        "##...##.",
        "........",
    ],
    0x2261: [  # identical to
        "........",
        ".######.",
        "........",
        ".######.",
        "........",
        ".######.",
        "........",
        "........",
    ],
}

# (output file, C++ name, rows, sources, hand-drawn glyphs): each source a PSF
# file and the code points not to take from it. The first source is the font;
# later ones only fill code points it lacks, from the same design where one has
# them. A hand-drawn glyph fills a code point no source has.
FONTS = [
    ("vrell/runtime/font_8x8.cpp", "FONT_8X8", 8, [
        ("FullCyrSlav-VGA8.psf.gz", GREEK),
        ("FullGreek-VGA8.psf.gz", GREEK),
        ("Uni2-VGA8.psf.gz", GREEK),
    ], DRAWN_8),
    ("vrell/runtime/font_8x14.cpp", "FONT_8X14", 14, [
        ("FullGreek-VGA14.psf.gz", VGA14_WRONG),
        ("Uni2-VGA14.psf.gz", set()),
        ("FullGreek-Fixed14.psf.gz", set()),
    ], {}),
]


def cp437_code_point(byte):
    if byte == 0:
        return None
    if byte < 32:
        return ord(CONTROL_GLYPHS[byte - 1])
    if byte == 127:
        return 0x2302  # house
    return ord(bytes([byte]).decode("cp437"))


class PsfError(Exception):
    pass


def read_psf(path):
    """Returns (rows, glyphs, table): glyphs a list of row-byte strings, table
    code point -> glyph index. Only 8-pixel-wide fonts are accepted."""
    with gzip.open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"\x36\x04":
        if len(data) < 4:
            raise PsfError("short PSF1 header")
        mode, rows = data[2], data[3]
        count = 512 if mode & 1 else 256
        offset, size, width = 4, rows, 8
        has_table = bool(mode & 6)
        unicode_psf1 = True
    elif data[:4] == b"\x72\xb5\x4a\x86":
        if len(data) < 32:
            raise PsfError("short PSF2 header")
        _, _, offset, flags, count, size, rows, width = struct.unpack_from("<8I", data)
        has_table = bool(flags & 1)
        unicode_psf1 = False
    else:
        raise PsfError("not a PSF font")
    if width != 8 or size != rows or rows == 0:
        raise PsfError(f"unsupported glyph size {width}x{rows}")
    end = offset + count * size
    if end > len(data):
        raise PsfError("glyph data truncated")
    glyphs = [data[offset + i * size: offset + (i + 1) * size] for i in range(count)]
    table = {}
    if has_table:
        pos = end
        for index in range(count):
            in_sequence = False  # a sequence names a composed character: not ours
            while True:
                if unicode_psf1:
                    if pos + 2 > len(data):
                        raise PsfError("Unicode table truncated")
                    (cp,) = struct.unpack_from("<H", data, pos)
                    pos += 2
                    if cp == 0xFFFF:
                        break
                    if cp == 0xFFFE:
                        in_sequence = True
                        continue
                else:
                    if pos >= len(data):
                        raise PsfError("Unicode table truncated")
                    if data[pos] == 0xFF:
                        pos += 1
                        break
                    if data[pos] == 0xFE:
                        pos += 1
                        in_sequence = True
                        continue
                    length = utf8_length(data[pos])
                    cp = ord(data[pos: pos + length].decode("utf-8"))
                    pos += length
                if not in_sequence:
                    table.setdefault(cp, index)
    return rows, glyphs, table


def utf8_length(lead):
    if lead < 0x80:
        return 1
    if lead >> 5 == 0b110:
        return 2
    if lead >> 4 == 0b1110:
        return 3
    if lead >> 3 == 0b11110:
        return 4
    raise PsfError("bad UTF-8 in Unicode table")


def reverse_bits(b):
    return int(f"{b:08b}"[::-1], 2)


def placeholder(rows):
    """An outlined box with a dot in the middle, one pixel inside the cell."""
    top, bottom = 1 if rows > 8 else 0, rows - (3 if rows > 8 else 2)
    glyph = []
    for r in range(rows):
        if r == top or r == bottom:
            glyph.append(0x7E)  # columns 1..6
        elif top < r < bottom:
            glyph.append(0x42 | (0x18 if r in ((top + bottom) // 2, (top + bottom + 1) // 2) else 0))
        else:
            glyph.append(0)
    return bytes(glyph)


def drawn_glyph(rows, cp, picture):
    """Row strings ("#" set, "." clear, leftmost pixel first) as row bytes."""
    if len(picture) != rows or any(len(r) != 8 or set(r) - set("#.") for r in picture):
        raise ValueError(f"hand-drawn U+{cp:04X} is not {rows} rows of 8 '#' or '.'")
    return bytes(sum(1 << k for k, c in enumerate(r) if c == "#") for r in picture)


def build(rows, sources, drawn):
    fonts = []
    for name, avoid in sources:
        font_rows, glyphs, table = read_psf(os.path.join(FONT_DIR, name))
        if font_rows != rows:
            raise PsfError(f"{name} has {font_rows} rows, wanted {rows}")
        fonts.append((name, glyphs, {cp: i for cp, i in table.items() if cp not in avoid}))
    out = [None] * 256
    notes = []
    out[0] = bytes(rows)
    # The first font decides every glyph it has. Console fonts also map code
    # points they lack to a look-alike of another character (a double box line
    # drawn single, alpha drawn as sharp s): a later font's glyph is taken only
    # when it differs from every glyph already chosen.
    for first_pass in (True, False):
        pass_fonts = fonts[:1] if first_pass else fonts[1:]
        for byte in range(1, 256):
            if out[byte] is not None:
                continue
            cp = cp437_code_point(byte)
            for candidate in [cp] + SUBSTITUTES.get(cp, []):
                glyph = find_glyph(pass_fonts, candidate, None if first_pass else out)
                if glyph is not None:
                    out[byte], source = glyph
                    if source != sources[0][0] or candidate != cp:
                        notes.append(f"{byte}: U+{candidate:04X} from {source}")
                    break
    for byte in range(256):
        cp = cp437_code_point(byte)
        if out[byte] is None and cp in drawn:
            glyph = drawn_glyph(rows, cp, drawn[cp])
            if glyph in out:  # drawn by mistake like another character
                raise ValueError(f"hand-drawn U+{cp:04X} repeats byte {out.index(glyph)}")
            out[byte] = glyph
            notes.append(f"{byte}: U+{cp:04X} hand-drawn")
    for byte in range(256):
        if out[byte] is None:
            out[byte] = placeholder(rows)
            notes.append(f"{byte}: U+{cp437_code_point(byte):04X} missing, placeholder")
    return out, notes


def find_glyph(fonts, cp, taken):
    for name, glyphs, table in fonts:
        if cp not in table:
            continue
        glyph = bytes(reverse_bits(b) for b in glyphs[table[cp]])
        if taken is not None and (glyph in taken or not any(glyph)):  # a blank is no glyph here
            continue
        return glyph, name
    return None


def render(path, name, rows, sources, glyphs, notes):
    lines = [
        f"// Generated by tools/make_font.py: do not edit, rerun the tool.",
        f"//",
        f"// 8 x {rows} glyphs for the byte values 0 to 255 in code page 437 order,",
        f"// from {', '.join(name for name, _ in sources)} of Debian's console-setup-linux",
        f"// (public domain; see vrell/runtime/FONTS.md). Bit 0 of each row is the leftmost pixel.",
    ]
    if any(n.endswith("hand-drawn") for n in notes):
        lines += [
            "//",
            "// The glyphs marked hand-drawn are this project's own, drawn in make_font.py",
            "// and placed in the public domain like the rest.",
        ]
    if notes:
        lines.append("//")
        lines.append("// Not taken from the first font:")
        lines += [f"//   {n}" for n in notes]
    lines += [
        "",
        "#include <vrell/runtime/font.h>",
        "",
        "namespace vrell {",
        "",
        "namespace {",
        "",
        f"const std::uint8_t BITMAP[256 * {rows}] = {{",
    ]
    for byte, glyph in enumerate(glyphs):
        cells = ", ".join(f"0x{b:02X}" for b in glyph)
        lines.append(f"    {cells},  // {byte}")
    lines += [
        "};",
        "",
        "}  // namespace",
        "",
        f"const Font {name} = {{8, {rows}, BITMAP}};",
        "",
        "}  // namespace vrell",
        "",
    ]
    return "\n".join(lines)


def main(argv):
    check = "--check" in argv[1:]
    if not os.path.isdir(FONT_DIR):
        print(f"{FONT_DIR} not found: install console-setup-linux", file=sys.stderr)
        return 77 if check else 1
    status = 0
    for path, name, rows, sources, drawn in FONTS:
        glyphs, notes = build(rows, sources, drawn)
        text = render(path, name, rows, sources, glyphs, notes)
        target = os.path.join(ROOT, path)
        if check:
            try:
                with open(target, encoding="utf-8") as f:
                    same = f.read() == text
            except OSError:
                same = False
            if not same:
                print(f"{path} differs from what the tool makes", file=sys.stderr)
                status = 1
        else:
            with open(target, "w", encoding="utf-8") as f:
                f.write(text)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
