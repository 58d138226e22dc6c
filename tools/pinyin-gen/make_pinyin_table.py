#!/usr/bin/env python3
"""Makes the pinyin table of the filter from the Unicode Han database.

Reads Unihan_Readings.txt (plain or .bz2), takes each character's Mandarin readings from the
dictionaries of today's language, kMandarin, kXHC1983 and kTGHZ2013 (in that order, so the most
usual reading comes first), drops tones and diacritics (ü becomes v) and writes a C++ source with:

  kSyllableText / kSyllableBegin   the distinct toneless syllables, in alphabetical order
  kSetItems / kSetBegin            the distinct lists of syllables a character can have
  kPageOf / kPageSets              per block of 256 code points, the list index of each one

kHanyuPinyin is read only for a character that none of those three list: it also holds
historical readings (不 as fou, 度 as zhai, 示 as zhi) that would let a dealer's initials find
products they do not spell, while the three modern ones keep every reading of a real polyphone.

usage: make_pinyin_table.py UNIHAN_READINGS OUTPUT.cpp
"""

import bz2
import re
import sys
import unicodedata

MODERN_FIELDS = ("kMandarin", "kXHC1983", "kTGHZ2013")
FALLBACK_FIELD = "kHanyuPinyin"
FIELDS = MODERN_FIELDS + (FALLBACK_FIELD,)
PAGE = 256


def toneless(reading):
    """The reading in plain a-z, ü as v; None when it holds anything else."""
    out = []
    decomposed = unicodedata.normalize("NFD", reading.lower())
    for i, ch in enumerate(decomposed):
        if "a" <= ch <= "z":
            if ch == "u" and decomposed[i + 1:i + 2] == "\u0308":
                out.append("v")
            else:
                out.append(ch)
        elif unicodedata.combining(ch):
            continue
        else:
            return None
    return "".join(out) or None


def readings_of(field, value):
    """The readings one field gives, in its own order."""
    if field == "kMandarin":
        return value.split()
    # "location(,location)*:reading(,reading)*" entries separated by spaces
    found = []
    for entry in value.split():
        found.extend(entry.rsplit(":", 1)[-1].split(","))
    return found


def read_unihan(path):
    opener = bz2.open if path.endswith(".bz2") else open
    per_field = {}
    skipped = 0
    line_re = re.compile(r"^U\+([0-9A-F]{4,6})\t(\w+)\t(.*)$")
    with opener(path, "rt", encoding="utf-8") as f:
        for line in f:
            m = line_re.match(line.rstrip("\n"))
            if not m or m.group(2) not in FIELDS:
                continue
            cp = int(m.group(1), 16)
            for reading in readings_of(m.group(2), m.group(3)):
                plain = toneless(reading)
                if plain is None:
                    skipped += 1
                    continue
                per_field.setdefault(cp, {}).setdefault(m.group(2), []).append(plain)
    table = {}
    for cp, fields in per_field.items():
        ordered = []
        chosen = MODERN_FIELDS if any(f in fields for f in MODERN_FIELDS) else (FALLBACK_FIELD,)
        for field in chosen:
            for r in fields.get(field, []):
                if r not in ordered:
                    ordered.append(r)
        table[cp] = ordered
    return table, skipped


def c_array(ctype, name, values, per_line=16):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(str(v) for v in values[i:i + per_line]) + ",")
    return "extern const %s %s[%d] = {\n%s\n};\n" % (ctype, name, len(values), "\n".join(lines))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    table, skipped = read_unihan(sys.argv[1])
    if not table:
        sys.exit("make_pinyin_table.py: no readings found in " + sys.argv[1])

    syllables = sorted({r for rs in table.values() for r in rs})
    syllable_id = {s: i for i, s in enumerate(syllables)}
    syllable_begin = [0]
    for s in syllables:
        syllable_begin.append(syllable_begin[-1] + len(s))

    # List 0 is the empty one: a code point without readings.
    sets = [()]
    set_id = {(): 0}
    cp_set = {}
    for cp in sorted(table):
        key = tuple(syllable_id[r] for r in table[cp])
        if key not in set_id:
            set_id[key] = len(sets)
            sets.append(key)
        cp_set[cp] = set_id[key]
    set_begin = [0]
    set_items = []
    for s in sets:
        set_items.extend(s)
        set_begin.append(len(set_items))

    # Page 0 of kPageSets is all zeros, shared by every block without readings.
    page_count = max(table) // PAGE + 1
    page_of = [0] * page_count
    page_sets = [0] * PAGE
    for page in range(page_count):
        ids = [cp_set.get(page * PAGE + i, 0) for i in range(PAGE)]
        if any(ids):
            page_of[page] = len(page_sets) // PAGE
            page_sets.extend(ids)

    for name, values, limit in (("syllable text", syllable_begin, 0xFFFF), ("sets", set_begin, 0xFFFF),
                                ("pages", page_of, 0xFFFF), ("lists", page_sets, 0xFFFF)):
        if max(values) > limit:
            sys.exit("make_pinyin_table.py: too many %s for 16-bit indices" % name)

    text = "".join(syllables)
    out = []
    out.append("// Made by tools/pinyin-gen/make_pinyin_table.py from the Unicode Han database\n")
    out.append("// (%d characters, %d syllables, %d lists of readings). Not to be edited.\n" %
               (len(table), len(syllables), len(sets)))
    out.append('#include "query/PinyinTableData.h"\n\nnamespace pinyindata {\n\n')
    out.append("extern const std::size_t kSyllableCount = %d;\n" % len(syllables))
    out.append("extern const std::size_t kPageCount = %d;\n" % page_count)
    out.append('extern const char kSyllableText[%d] = "%s";\n' % (len(text) + 1, text))
    out.append(c_array("std::uint16_t", "kSyllableBegin", syllable_begin))
    out.append(c_array("std::uint16_t", "kSetBegin", set_begin))
    out.append(c_array("std::uint16_t", "kSetItems", set_items))
    out.append(c_array("std::uint16_t", "kPageOf", page_of))
    out.append(c_array("std::uint16_t", "kPageSets", page_sets, 32))
    out.append("extern const std::size_t kDataBytes = %d;\n" %
               (len(text) + 1 + 2 * (len(syllable_begin) + len(set_begin) + len(set_items) + len(page_of) +
                                     len(page_sets))))
    out.append("\n}  // namespace pinyindata\n")
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write("".join(out))
    if skipped:
        print("make_pinyin_table.py: %d readings outside a-z left out" % skipped, file=sys.stderr)


if __name__ == "__main__":
    main()
