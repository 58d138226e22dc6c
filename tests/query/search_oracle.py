#!/usr/bin/python3
"""quorvel-cli search and changes against a second, independent reading of the query rules.

The databases are written by quorvel-pricedb (generated demo catalogues and hand-written CSV
files with the awkward cases), read back with mdb-export rather than through our loader, turned
into the catalogue by the loading rules (a NULL field keeps the value of the row before it,
trailing single-byte white space is removed, a later previous price replaces an earlier one of
the same model), and queried here:

- search: "*" alone gives every product; any other text is folded to lower case, as is each
  model, and a product is kept when the folded text occurs in its folded model starting on a
  character boundary. Folding: ASCII A-Z to a-z; a double-byte GBK capital letter (Unicode
  category Lu) to the small form the Unicode tables give it when that is again one double-byte
  GBK character. Letters only: the Roman numerals Ⅰ-Ⅹ have small forms too, but are numbers.
- changes: in catalogue order, every product whose model has no previous price (old price 0)
  or whose previous single-precision price differs from the current one, numbered from 1.

mdb-export prints a Single with eight significant digits, which does not name every float; a
price whose neighbours print alike may be either of them, and a cell that any of them would
print the same is accepted. Where that leaves a product's place in the price-change list open,
the price is taken from `quorvel-cli dump --exact` (nine digits), after checking that it is one
of the floats that mdb-export's digits allow.

    search_oracle.py --cli QUORVEL_CLI --pricedb QUORVEL_PRICEDB [--queries N] [--full] [--keep DIR]

Exit status 0 when every query agreed.
"""

import argparse
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import unicodedata

NULL_MARK = "NULL"
WHITE = b" \t\n\v\f\r"
SEARCH_TITLES = ["序列", "产品名称", "型号规格", "单位", "装箱数", "面价(元)"]
CHANGE_TITLES = ["序列", "产品名称", "型号规格", "原列表价(元)", "现列表价(元)"]


# --- reading the tables back -------------------------------------------------------------------

def parse_export(text):
    """Rows of mdb-export's CSV; None for an unquoted NULL_MARK, text for everything else."""
    rows, row, field, quoted, i, n = [], [], [], False, 0, len(text)
    at_start = True
    while i < n:
        c = text[i]
        if at_start and c == '"':
            quoted, at_start = True, False
            i += 1
            while True:
                if i >= n:
                    raise ValueError("unterminated quoted field")
                if text[i] == '"':
                    if i + 1 < n and text[i + 1] == '"':
                        field.append('"')
                        i += 2
                        continue
                    i += 1
                    break
                field.append(text[i])
                i += 1
            continue
        if c in ",\n":
            value = "".join(field)
            row.append(None if not quoted and value == NULL_MARK else value)
            field, quoted, at_start = [], False, True
            if c == "\n":
                rows.append(row)
                row = []
            i += 1
            continue
        field.append(c)
        at_start = False
        i += 1
    if field or row:
        value = "".join(field)
        row.append(None if not quoted and value == NULL_MARK else value)
        rows.append(row)
    return rows


def export_table(db, table):
    run = subprocess.run(["mdb-export", "-H", "-0", NULL_MARK, db, table], capture_output=True)
    if run.returncode != 0:
        raise RuntimeError("mdb-export %s %s failed: %s" % (db, table, run.stderr.decode(errors="replace")))
    return parse_export(run.stdout.decode("utf-8"))


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def f32_neighbours(value):
    bits = struct.unpack("<I", struct.pack("<f", value))[0]
    out = []
    for b in (bits - 1, bits + 1):
        if 0 <= b <= 0xFFFFFFFF:
            out.append(struct.unpack("<f", struct.pack("<I", b))[0])
    return out


class Price:
    """A Single as mdb-export printed it: the float it names and the floats it may stand for."""

    def __init__(self, text):
        self.text = text
        self.value = f32(float(text))
        self.candidates = [self.value]
        if not math.isnan(self.value) and not math.isinf(self.value):
            self.candidates += [v for v in f32_neighbours(self.value) if "%.8g" % v == "%.8g" % self.value]

    def shown(self):
        """Every text the program may print for it with two decimals."""
        return {format_price(v) for v in self.candidates}

    def certainly_equal(self, other):
        return len(self.candidates) == 1 and len(other.candidates) == 1 and self.value == other.value

    def maybe_equal(self, other):
        return any(a == b for a in self.candidates for b in other.candidates)


ZERO = Price("0")


def format_price(v):
    if math.isnan(v):
        return "-nan" if math.copysign(1.0, v) < 0 else "nan"
    return "%.2f" % v


def gbk_text(value):
    # A character that GBK lacks (the demo's "²") keeps GB18030's four-byte form.
    return value.encode("gb18030").rstrip(WHITE)


class Record:
    def __init__(self, seq, name, model, unit, qty, price):
        self.seq, self.name, self.model, self.unit, self.qty, self.price = seq, name, model, unit, qty, price

    def copy(self):
        return Record(self.seq, self.name, self.model, self.unit, self.qty, self.price)


def load_catalogue(db):
    """Current records in table order and previous records by model, as the loader keeps them."""
    buf = Record(0, b"", b"", b"", 0, ZERO)

    def read(row):
        fields = (row + [None] * 6)[:6]
        if fields[0] is not None:
            buf.seq = int(fields[0])
        if fields[1] is not None:
            buf.name = gbk_text(fields[1])
        if fields[2] is not None:
            buf.model = gbk_text(fields[2])
        if fields[3] is not None:
            buf.unit = gbk_text(fields[3])
        if fields[4] is not None:
            buf.qty = int(fields[4])
        if fields[5] is not None:
            buf.price = Price(fields[5])
        return buf.copy()

    current = [read(row) for row in export_table(db, "tNewPrice")]
    previous = {}
    for row in export_table(db, "tHisPrice"):
        rec = read(row)
        previous[rec.model] = rec
    return current, previous


# --- the two queries ---------------------------------------------------------------------------

def characters(gbk):
    """(start, length) of each character: a lead byte 0x81-0xFE with a trail byte 0x40-0xFE
    other than 0x7F makes one double-byte character, and GB18030's four-byte form of a
    character outside GBK is one character; every other byte is one of its own."""
    i, n = 0, len(gbk)
    while i < n:
        c = gbk[i]
        if (0x81 <= c <= 0xFE and i + 3 < n and 0x30 <= gbk[i + 1] <= 0x39 and 0x81 <= gbk[i + 2] <= 0xFE
                and 0x30 <= gbk[i + 3] <= 0x39):
            yield i, 4
            i += 4
        elif 0x81 <= c <= 0xFE and i + 1 < n and 0x40 <= gbk[i + 1] <= 0xFE and gbk[i + 1] != 0x7F:
            yield i, 2
            i += 2
        else:
            yield i, 1
            i += 1


def fold(gbk):
    out = bytearray()
    for start, size in characters(gbk):
        ch = gbk[start:start + size]
        if size == 1:
            c = ch[0]
            out.append(c + 0x20 if 0x41 <= c <= 0x5A else c)
            continue
        if size == 4:
            out += ch
            continue
        try:
            char = ch.decode("gbk")
            lower = char.lower()
            letter = unicodedata.category(char) == "Lu"
            small = lower.encode("gbk") if letter and len(lower) == 1 else ch
        except UnicodeError:
            small = ch
        out += small if len(small) == 2 else ch
    return bytes(out)


def contains(model, text):
    folded, needle = fold(model), fold(text)
    starts = {start for start, _ in characters(model)}
    at = folded.find(needle)
    while at != -1:
        if at in starts:
            return True
        at = folded.find(needle, at + 1)
    return False


def search(current, text):
    if text == b"*":
        return list(current)
    return [rec for rec in current if contains(rec.model, text)]


def changes(current, previous):
    """Rows of (seq, name, model, old price, new price); undecided: products whose listing
    depends on a bit that mdb-export does not show."""
    rows, undecided = [], []
    for rec in current:
        old = previous.get(rec.model)
        if old is not None and old.price.certainly_equal(rec.price):
            continue
        if old is not None and old.price.maybe_equal(rec.price):
            undecided.append(rec.model)
        rows.append((len(rows) + 1, rec.name, rec.model, old.price if old else ZERO, rec.price))
    return rows, undecided


# --- comparing with quorvel-cli ----------------------------------------------------------------

def tsv(value):
    return (value.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r"))


def utf8(gbk):
    return tsv(gbk.decode("gb18030"))


def expected_search_rows(rows):
    return [[{str(r.seq)}, {utf8(r.name)}, {utf8(r.model)}, {utf8(r.unit)}, {str(r.qty)}, r.price.shown()]
            for r in rows]


def expected_change_rows(rows):
    return [[{str(seq)}, {utf8(name)}, {utf8(model)}, old.shown(), new.shown()]
            for seq, name, model, old, new in rows]


def compare(what, titles, expected, out):
    lines = out.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    problems = []
    if not lines or lines[0].split("\t") != titles:
        problems.append("%s: header %r" % (what, lines[:1]))
    got = [line.split("\t") for line in lines[1:]]
    if len(got) != len(expected):
        problems.append("%s: %d rows, expected %d" % (what, len(got), len(expected)))
    for i, (cells, want) in enumerate(zip(got, expected)):
        if len(cells) != len(want) or any(c not in w for c, w in zip(cells, want)):
            problems.append("%s: row %d is %r, expected %r" % (what, i + 1, cells, [sorted(w) for w in want]))
            break
    return problems


class Cli:
    def __init__(self, path):
        self.path = path
        self.runs = 0

    def __call__(self, db, *args):
        self.runs += 1
        run = subprocess.run([self.path, "--db", db] + list(args), capture_output=True,
                             env=dict(os.environ, LC_ALL="C.UTF-8"))
        return run.returncode, run.stdout.decode("utf-8"), run.stderr.decode("utf-8")


# --- databases and query texts -----------------------------------------------------------------

PRICE_HEADER = "seq,name,model,unit,qty,price\n"
TEXT_HEADER = "kind,line,text\n"


def csv_field(value):
    return '"' + value.replace('"', '""') + '"'


def csv_rows(rows):
    """rows of fields; None is written as an unquoted empty field (NULL)."""
    out = PRICE_HEADER
    for row in rows:
        out += ",".join("" if f is None else csv_field(f) if isinstance(f, str) else str(f) for f in row) + "\n"
    return out


# Characters whose trail byte is an ASCII letter or '@': a search for that letter must not find
# them, nor be changed by folding.
TRAIL_LETTERS = bytes([0x81, 0x41]).decode("gbk") + bytes([0x81, 0x61]).decode("gbk") + bytes([0xAA, 0x42]).decode("gbk")
TRAIL_AT = bytes([0x8C, 0x40]).decode("gbk")

FULL_WIDTH_CAPITALS = "".join(chr(c) for c in range(0xFF21, 0xFF3B))
GREEK_CAPITALS = bytes(b for c in range(0xA1, 0xB9) for b in (0xA6, c)).decode("gbk")
CYRILLIC_CAPITALS = bytes(b for c in range(0xA1, 0xC2) for b in (0xA7, c)).decode("gbk")

CASES_NEW = [
    (1, "球阀", "Q41F-16P DN50", "个", 10, "128.5"),
    (2, "闸阀", "q41f-16p dn50", "个", 10, "128.5"),
    (3, "截止阀", "Ｑ４１Ｆ－１６Ｐ", "台", 1, "99.99"),
    (4, "止回阀", "ｑ４１ｆ ａｂ", "台", 1, "100"),
    (5, "蝶阀", "AB CD  ", "只", 2, "1"),
    (6, "法兰", "  lead space", "只", 2, "1.00000012"),
    (7, "重复", "DUP-1", "个", 1, "10"),
    (8, "重复", "DUP-1", "个", 1, "11"),
    (9, "末位", "BIT-1", "个", 1, "1.00000012"),
    (10, "相同", "BIT-2", "个", 1, "0.1"),
    (11, "极小", "TINY-1", "个", 1, "1e-45"),
    (None, None, "NULL-ROW", None, None, None),
    (13, "中文", "阀门ABC型", "套", 3, "1020.00006"),
    (14, "尾字节", "X" + TRAIL_LETTERS + "Y" + TRAIL_AT, "件", 4, "7.5"),
    (15, "制表", "T\tAB\t", "件", 4, "2.675"),
    (16, "全角空格", "END　", "件", 4, "0.005"),
    (17, "希腊", "ΑΒΓ-Дж", "件", 4, "3.4e38"),
    (18, "罗马", "Ⅱ型-2", "件", 4, "5"),
    (19, "星号", "*", "件", 4, "-1.5"),
    (20, "星号", "a*b * c", "件", 4, "16777217"),
    (21, "新品", "ONLY-NEW", "件", 4, "0"),
    (22, "引号", 'say "hi", ok', "件", 4, "12345.678"),
    (23, "字母", FULL_WIDTH_CAPITALS + "-" + GREEK_CAPITALS + "-" + CYRILLIC_CAPITALS, "件", 1, "1"),
]
CASES_HISTORY = [
    (1, "球阀", "Q41F-16P DN50", "个", 10, "120"),
    (3, "截止阀", "Ｑ４１Ｆ－１６Ｐ", "台", 1, "99.99"),
    (5, "蝶阀", "AB CD   ", "只", 2, "1"),
    (7, "重复", "DUP-1", "个", 1, "9"),
    (7, "重复", "DUP-1", "个", 1, "10"),
    (9, "末位", "BIT-1", "个", 1, "1"),
    (10, "相同", "BIT-2", "个", 1, "0.1"),
    (11, "极小", "TINY-1", "个", 1, "1.4e-45"),
    (13, "中文", "阀门ABC型", "套", 3, None),
    (14, "旧品", "GONE", "件", 4, "1"),
    (17, "希腊", "ΑΒΓ-Дж", "件", 4, "3.4e38"),
    (18, "罗马", "Ⅱ型-2", "件", 4, "5.0000005"),
    (19, "星号", "*", "件", 4, "-1.5"),
    (20, "星号", "a*b * c", "件", 4, "16777216"),
    (22, "引号", 'say "hi", ok', "件", 4, "12345.679"),
]
# The awkward query texts, always run.
CASES_QUERIES = [
    "*", " *", "* ", "*b", "q41f", "Q41F-16P DN50", "q41f-16p dn50 ", "ｑ４１ｆ", "Ｑ４１Ｆ", "ａｂ", "ab",
    "AB CD ", "b c", "  lead", "dup", "门a", "a", "@", TRAIL_LETTERS[1:], "t\tab", "　", "end　",
    "αβγ", "дж", "ⅱ", (FULL_WIDTH_CAPITALS + "-" + GREEK_CAPITALS + "-" + CYRILLIC_CAPITALS).lower(),
    '"hi"', " ",
]
# More of the same kind, with --full.
MORE_CASES_QUERIES = [
    "**", "Q41F", "41F-16P  DN", "ｑ４１ｆ ａ", "ＡＢ", "AB CD", "d", "lead", "bit", "阀门", "ABC型", "型",
    "x", "y", "b", TRAIL_LETTERS, "\t", "END", "ΑΒΓ", "ДЖ", "Ⅱ", FULL_WIDTH_CAPITALS.lower(),
    GREEK_CAPITALS.lower(), CYRILLIC_CAPITALS.lower(), "'", "say \"", "only", "-", "zzz", "中文", "新品",
]


def ascii_to_full_width(text):
    return "".join(chr(ord(c) + 0xFEE0) if "!" <= c <= "~" else c for c in text)


def generated_queries(current, count, rng):
    models = [r.model.decode("gb18030") for r in current if r.model]
    queries = ["*", " *"]
    while models and len(queries) < count:
        model = rng.choice(models)
        a = rng.randrange(len(model))
        b = rng.randrange(a + 1, min(len(model), a + 6) + 1)
        part = model[a:b]
        variant = rng.randrange(7)
        if variant == 1:
            part = part.upper()
        elif variant == 2:
            part = part.lower()
        elif variant == 3:
            part = part.swapcase()
        elif variant == 4:
            part = ascii_to_full_width(part)
        elif variant == 5:
            part += " "
        elif variant == 6 and len(part) >= 2:
            part = part[0] + " " + part[1:]
        if part.strip("\0"):
            queries.append(part)
    # Two bytes that straddle a character boundary of a model and happen to form a character.
    for model in (r.model for r in current):
        starts = [s for s, size in characters(model) if size == 2]
        for s in starts:
            if s + 3 <= len(model) and model[s + 2] >= 0x81:
                try:
                    straddle = model[s + 1:s + 3].decode("gbk")
                except UnicodeError:
                    continue
                if len(straddle) == 1:
                    queries.append(straddle)
                    break
        if len(queries) >= count + 3:
            break
    return queries


def pin_prices(cli, db, current, previous):
    """Prices that mdb-export's eight digits leave open, taken from the program's own nine-digit
    dump; each must be one of the floats those eight digits allow. Returns the problems found."""
    problems = []
    code, out, err = cli(db, "dump", "new", "--exact")
    lines = out.split("\n")[1:-1] if code == 0 else []
    if len(lines) != len(current):
        return ["dump new gave %d rows for %d products: %s" % (len(lines), len(current), err)]
    for rec, line in zip(current, lines):
        cells = line.split("\t")
        problems += pin(rec, cells)
    code, out, err = cli(db, "dump", "history", "--exact")
    by_model = {line.split("\t")[2]: line.split("\t") for line in out.split("\n")[1:-1]} if code == 0 else {}
    for model, rec in previous.items():
        cells = by_model.get(utf8(model))
        problems += pin(rec, cells) if cells else ["dump history lacks %r" % model]
    return problems


def pin(rec, cells):
    if len(cells) != 6 or cells[2] != utf8(rec.model):
        return ["dump row %r does not match %r" % (cells, rec.model)]
    exact = f32(float(cells[5]))
    if len(rec.price.candidates) > 1:
        if not any(exact == c for c in rec.price.candidates):
            return ["%r: the program read %s where mdb-export shows %s" % (rec.model, cells[5], rec.price.text)]
        rec.price = Price(rec.price.text)
        rec.price.value, rec.price.candidates = exact, [exact]
    return []


def check_database(cli, db, queries, label):
    current, previous = load_catalogue(db)
    problems = []
    # The empty text is refused.
    code, out, err = cli(db, "search", "")
    if code == 0 or out != "" or err != "请输入型号规格信息\n":
        problems.append("%s: empty search gave %d %r %r" % (label, code, out, err))
    for text in queries:
        code, out, err = cli(db, "search", text)
        if code != 0:
            problems.append("%s: search %r failed: %s" % (label, text, err))
            continue
        rows = search(current, text.encode("gb18030"))
        problems += compare("%s: search %r" % (label, text), SEARCH_TITLES, expected_search_rows(rows), out)
    code, out, err = cli(db, "changes")
    rows, undecided = changes(current, previous)
    if undecided:
        pinned = pin_prices(cli, db, current, previous)
        problems += ["%s: %s" % (label, p) for p in pinned]
        rows, undecided = changes(current, previous)
    if code != 0:
        problems.append("%s: changes failed: %s" % (label, err))
    elif undecided:
        problems.append("%s: changes undecidable from mdb-export's digits for %r" % (label, undecided[:5]))
    else:
        problems += compare("%s: changes" % label, CHANGE_TITLES, expected_change_rows(rows), out)
    return problems, len(current), len(rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--pricedb", required=True)
    parser.add_argument("--queries", type=int, default=8, help="generated query texts per demo database")
    parser.add_argument("--full", action="store_true", help="more and larger demo databases")
    parser.add_argument("--keep", help="write the databases into this folder and keep them")
    args = parser.parse_args()
    if shutil.which("mdb-export") is None:
        print("mdb-export is missing (package mdbtools)", file=sys.stderr)
        return 1

    work = args.keep or tempfile.mkdtemp(prefix="quorvel-oracle-")
    os.makedirs(work, exist_ok=True)
    cli = Cli(args.cli)

    def build(name, new_rows, history_rows=None, texts=TEXT_HEADER + "4,1,2026-12-01\n"):
        paths = {"new": os.path.join(work, name + "-new.csv")}
        with open(paths["new"], "w", encoding="utf-8") as f:
            f.write(csv_rows(new_rows))
        cmd = [args.pricedb, "build", os.path.join(work, name + ".mdb"), "--new", paths["new"]]
        if history_rows is not None:
            paths["history"] = os.path.join(work, name + "-history.csv")
            with open(paths["history"], "w", encoding="utf-8") as f:
                f.write(csv_rows(history_rows))
            cmd += ["--history", paths["history"]]
        paths["texts"] = os.path.join(work, name + "-texts.csv")
        with open(paths["texts"], "w", encoding="utf-8") as f:
            f.write(texts)
        cmd += ["--texts", paths["texts"]]
        subprocess.run(cmd, check=True, capture_output=True)
        return os.path.join(work, name + ".mdb")

    databases = [
        ("hand-written cases", build("cases", CASES_NEW, CASES_HISTORY),
         CASES_QUERIES + (MORE_CASES_QUERIES if args.full else [])),
        ("no previous prices", build("no-history", CASES_NEW[:8], []), ["*", "q41f", "dup", "Ｑ"]),
        ("no products", build("empty", [], CASES_HISTORY), ["*", "a", " "]),
    ]
    rng = random.Random(20261213)
    demos = [(300, 1)] + ([(1500, 7), (20000, 3), (5000, 11), (2000, 42)] if args.full else [])
    for products, seed in demos:
        path = os.path.join(work, "demo-%d-%d.mdb" % (products, seed))
        subprocess.run([args.pricedb, "demo", path, "--products", str(products), "--seed", str(seed)],
                       check=True, capture_output=True)
        current, _ = load_catalogue(path)
        databases.append(("demo %d products, seed %d" % (products, seed), path,
                          generated_queries(current, args.queries * (2 if args.full else 1), rng)))

    problems = []
    for label, db, queries in databases:
        found, products, changed = check_database(cli, db, queries, label)
        print("%-36s %6d products, %3d query texts, %5d price changes: %s" %
              (label, products, len(queries), changed, "agree" if not found else "%d disagreements" % len(found)))
        problems += found
    for p in problems:
        print("DISAGREE " + p)
    print("%d runs of quorvel-cli, %d disagreements" % (cli.runs, len(problems)))
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
