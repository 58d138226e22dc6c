#!/usr/bin/python3
"""quorvel-cli find against a second, independent reading of the filter and sort rules.

The databases are written by quorvel-pricedb (a generated demo catalogue and a hand-written one
with the awkward cases), read back with mdb-export (through search_oracle's reader, not our
loader), and the Mandarin readings come straight from Unihan_Readings (kMandarin, kXHC1983,
kTGHZ2013; kHanyuPinyin only for a character none of those lists), not from the program's
generated table. Then:

- a query is split at white space into terms; a product is listed when every term matches its
  name, model or unit;
- a term matches a field when, after folding both (full-width ASCII and the ideographic space to
  ASCII, capitals to small letters), it is a substring of it; or a substring once - / . _ * ×
  and space are dropped from both; or, when what is left is Latin letters and digits, some run
  of the field's characters spells it: a letter or digit as itself, a dropped separator as
  nothing, a Chinese character as a non-empty prefix of one of its readings (ü written v, which
  a u of the term also matches);
- --sort 2 / 3 orders by the texts spelled character by character (a Chinese character as its
  first reading, anything else folded), then by code points; ties keep the list's order, also
  when reversed.

    filter_oracle.py --cli QUORVEL_CLI --pricedb QUORVEL_PRICEDB --unihan Unihan_Readings.txt.bz2
                     [--queries N] [--products N] [--keep DIR]

Exit status 0 when every query agreed.
"""

import argparse
import bz2
import functools
import os
import random
import re
import shutil
import sys
import tempfile
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import search_oracle  # noqa: E402  (the mdb-export reader and the CLI runner)

TODAY = ("kMandarin", "kXHC1983", "kTGHZ2013")
FIELDS = TODAY + ("kHanyuPinyin",)
SEPARATORS = set("-/._*× ")
ALNUM = set("abcdefghijklmnopqrstuvwxyz0123456789")


# --- the readings ------------------------------------------------------------------------------

def plain(reading):
    """A toneless reading in a-z with ü as v; None when it holds anything else."""
    out = ""
    for ch in unicodedata.normalize("NFD", reading.lower()):
        if ch == "\u0308" and out.endswith("u"):
            out = out[:-1] + "v"
        elif unicodedata.combining(ch):
            continue
        elif "a" <= ch <= "z":
            out += ch
        else:
            return None
    return out or None


def read_readings(path):
    """{character: [readings]}, kMandarin's first, then the other fields' in their order; the
    historical kHanyuPinyin counts only for a character that today's dictionaries lack."""
    by_field = {}
    opener = bz2.open if path.endswith(".bz2") else open
    with opener(path, "rt", encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) != 3 or parts[1] not in FIELDS:
                continue
            char = chr(int(parts[0][2:], 16))
            words = parts[2].split() if parts[1] == "kMandarin" else \
                [r for entry in parts[2].split() for r in entry.split(":")[-1].split(",")]
            by_field.setdefault(char, {}).setdefault(parts[1], []).extend(words)
    readings = {}
    for char, fields in by_field.items():
        seen = []
        today = any(plain(word) for field in TODAY for word in fields.get(field, []))
        for field in (TODAY if today else FIELDS):
            for word in fields.get(field, []):
                p = plain(word)
                if p and p not in seen:
                    seen.append(p)
        if seen:
            readings[char] = seen
    return readings


# --- the rules ---------------------------------------------------------------------------------

def fold(text):
    out = []
    for c in text:
        o = ord(c)
        if 0xFF01 <= o <= 0xFF5E:
            c = chr(o - 0xFEE0)
        elif o == 0x3000:
            c = " "
        o = ord(c)
        if "A" <= c <= "Z" or 0x391 <= o <= 0x3A9 or 0x410 <= o <= 0x42F or o == 0x401:
            c = c.lower()
        out.append(c)
    return "".join(out)


def strip(text):
    return "".join(c for c in text if c not in SEPARATORS)


class Rules:
    def __init__(self, readings):
        self.readings = readings

    def spells(self, field, term):
        @functools.lru_cache(maxsize=None)
        def run(i, j):
            if j == len(term):
                return True
            if i == len(field):
                return False
            c = field[i]
            if c in ALNUM:
                return c == term[j] and run(i + 1, j + 1)
            for reading in self.readings.get(c, ()):
                for n in range(1, len(reading) + 1):
                    if j + n > len(term):
                        break
                    want, got = reading[n - 1], term[j + n - 1]
                    if got != want and not (want == "v" and got == "u"):
                        break
                    if run(i + 1, j + n):
                        return True
            return False
        return any(run(i, 0) for i in range(len(field)))

    def term_matches(self, term, field):
        t, f = fold(term), fold(field)
        if t in f:
            return True
        st, sf = strip(t), strip(f)
        if st in sf:
            return True
        return all(c in ALNUM for c in st) and self.spells(sf, st)

    def listed(self, query, rec):
        terms = [t for t in re.split("[ \t\n\r\f\v\u3000]+", query) if t]
        fields = [rec.name.decode("gb18030"), rec.model.decode("gb18030"), rec.unit.decode("gb18030")]
        return all(any(self.term_matches(t, f) for f in fields) for t in terms)

    def sort_key(self, text):
        spelled = tuple(self.readings[c][0] if c in self.readings else fold(c) for c in text)
        return spelled, tuple(ord(c) for c in text)


# --- queries as dealers type them --------------------------------------------------------------

def full_width(c):
    return chr(ord(c) + 0xFEE0) if "!" <= c <= "~" else c


def typed_like_a_dealer(text, readings, rng):
    """A run of text written as pinyin initials, syllables or prefixes, in either case or width,
    with separators dropped or added."""
    out = ""
    for c in text:
        if c in readings:
            reading = rng.choice(readings[c])
            out += reading[:rng.choice([1, 1, 2, len(reading)])]
        elif c in SEPARATORS and rng.random() < 0.5:
            continue
        else:
            out += c
        if rng.random() < 0.1:
            out += rng.choice("-/.")
    variant = rng.randrange(4)
    if variant == 1:
        out = out.upper()
    elif variant == 2:
        out = "".join(full_width(c) for c in out)
    return out.replace(" ", "")


def generated_queries(current, readings, count, rng):
    queries = ["", "-", "dlq", "zhz", "lv", "lu", "3*4", "DN50", "ｄｎ５０", "q41 dn50", "bxg fm"]
    while len(queries) < count:
        rec = rng.choice(current)
        kind = rng.randrange(6)
        if kind == 5:
            queries.append("".join(rng.choice("abcdfghjlmnqstxyz0123456") for _ in range(rng.randint(1, 4))))
            continue
        terms = []
        for field in rng.sample([rec.name, rec.model, rec.unit], rng.choice([1, 1, 2])):
            text = field.decode("gb18030")
            if not text:
                continue
            a = rng.randrange(len(text))
            b = rng.randrange(a + 1, min(len(text), a + 5) + 1)
            part = text[a:b]
            terms.append(part if kind == 0 else typed_like_a_dealer(part, readings, rng))
        query = " ".join(t for t in terms if t.strip())
        if query:
            queries.append(query)
    return queries


# --- running and comparing ---------------------------------------------------------------------

def listed_seqs(out):
    lines = out.split("\n")
    return [line.split("\t")[0] for line in lines[1:] if line]


def check(cli, db, rules, queries, rng, label):
    current, _ = search_oracle.load_catalogue(db)
    problems = []
    for query in queries:
        expected = [rec for rec in current if rules.listed(query, rec)]
        args = ["find"]
        column = None
        if rng.random() < 0.25:
            column = rng.choice([2, 3])
            descending = rng.random() < 0.5
            args += ["--sort", "%d%s" % (column, ":desc" if descending else "")]
            field = "name" if column == 2 else "model"
            expected = sorted(expected, key=lambda r: rules.sort_key(getattr(r, field).decode("gb18030")),
                              reverse=descending)
        # "--" ends the options: a query may start with two dashes.
        code, out, err = cli(db, *args, "--", query)
        want = [str(rec.seq) for rec in expected]
        if code != 0 or listed_seqs(out) != want:
            got = listed_seqs(out) if code == 0 else err.strip()
            problems.append("%s: find %r%s: expected %d rows %s..., got %s..." % (
                label, query, " --sort %d" % column if column else "", len(want), want[:8],
                got[:8] if isinstance(got, list) else got))
    return problems


AWKWARD = [
    (1, "小型断路器", "DZ47-63 C32 3P", "只", 12, 25.5),
    (2, "漏电保护器", "DZ47漏电 2P C20", "只", 6, 48),
    (3, "重合闸", "ＺＣＨ－１０", "台", 1, 350),
    (4, "调节阀", "ZDLP-16 DN50", "个", 1, 1200),
    (5, "绿色指示灯", "AD16-22DS", "只", 100, 3.5),
    (6, "电缆", "YJV 3×4+1×2.5", "米", 100, 12.8),
    (7, "长城牌行程开关", "LX19-111", "个", 20, 15),
    (8, "乐清电器", "sk_10.5/a*b", "套", 1, 99),
    (9, "西安", "xian", "只", 1, 1),
    (10, "先导阀", "XIAN", "只", 1, 1),
    (11, "Ｓｏｃｋｅｔ　插座", "ＡＢ-12", "pcs", 1, 1),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--pricedb", required=True)
    parser.add_argument("--unihan", required=True)
    parser.add_argument("--queries", type=int, default=120)
    parser.add_argument("--products", type=int, default=1500)
    parser.add_argument("--seed", type=int, default=13)
    parser.add_argument("--keep")
    args = parser.parse_args()

    rules = Rules(read_readings(args.unihan))
    cli = search_oracle.Cli(args.cli)
    rng = random.Random(args.seed)
    tmp = args.keep or tempfile.mkdtemp(prefix="quorvel-filter-oracle-")
    os.makedirs(tmp, exist_ok=True)
    problems = []
    try:
        demo = os.path.join(tmp, "demo.mdb")
        made = search_oracle.subprocess.run([args.pricedb, "demo", demo, "--products", str(args.products),
                                             "--seed", str(args.seed)], capture_output=True)
        if made.returncode != 0:
            sys.exit("quorvel-pricedb demo failed: " + made.stderr.decode(errors="replace"))
        csv = os.path.join(tmp, "awkward.csv")
        with open(csv, "w", encoding="utf-8") as f:
            f.write(search_oracle.csv_rows(AWKWARD))
        awkward = os.path.join(tmp, "awkward.mdb")
        history = os.path.join(tmp, "history.csv")
        with open(history, "w", encoding="utf-8") as f:
            f.write(search_oracle.csv_rows(AWKWARD[:2]))
        texts = os.path.join(tmp, "texts.csv")
        with open(texts, "w", encoding="utf-8") as f:
            f.write(search_oracle.TEXT_HEADER + "4,1,2026-12-01\n")
        made = search_oracle.subprocess.run([args.pricedb, "build", awkward, "--new", csv, "--history", history,
                                             "--texts", texts], capture_output=True)
        if made.returncode != 0:
            sys.exit("quorvel-pricedb build failed: " + made.stderr.decode(errors="replace"))

        for db, label, count in ((awkward, "awkward", max(40, args.queries // 3)), (demo, "demo", args.queries)):
            current, _ = search_oracle.load_catalogue(db)
            queries = generated_queries(current, rules.readings, count, rng)
            problems += check(cli, db, rules, queries, rng, label)
            print("%s: %d queries" % (label, len(queries)))
    finally:
        if not args.keep:
            shutil.rmtree(tmp, ignore_errors=True)
    for p in problems:
        print(p)
    print("%d runs of quorvel-cli, %d disagreements" % (cli.runs, len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
