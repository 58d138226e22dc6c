#!/usr/bin/python3
"""Independent reading, checking and making of workbooks for the export tests.

    read FILE              JSON of every sheet: cells with type, value and style (xlrd / openpyxl)
    check FILE             JSON list of structural faults that xlrd, openpyxl and office suites
                           pass silently (record offsets, counts, order, dangling references)
    same FILE_A FILE_B S   JSON list of differences outside sheet S between two workbooks
    cells FILE S C...      JSON of a few cells of sheet S and its row count (for big files)
    results FILE           JSON of every formula cell's text, stored result and attributes
    formulas FILE S        JSON of the formula tokens of BIFF8 sheet S: {cell: [shared, hex tokens]}
    make KIND OUT [N]      writes an input workbook for the update tests (see MAKERS)

Written against the file formats, not against the exporter's code: xlwt and openpyxl make the
inputs, xlrd, openpyxl and olefile read the outputs, and the BIFF/zip walking below is our own.
"""
import bisect
import json
import re
import struct
import sys
import xml.etree.ElementTree as ET
import zipfile

import olefile

MAIN = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
RELNS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
PKG = 'http://schemas.openxmlformats.org/package/2006/relationships'
CT = 'http://schemas.openxmlformats.org/package/2006/content-types'
PRICE = '最新价格'


def is_ole(path):
    with open(path, 'rb') as f:
        return f.read(8) == b'\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1'


def col_name(c):
    s = ''
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


def cell_name(r, c):
    return '%s%d' % (col_name(c), r + 1)


def parse_cell_name(name):
    m = re.fullmatch(r'\$?([A-Z]{1,3})\$?(\d+)', name)
    col = 0
    for ch in m.group(1):
        col = col * 26 + ord(ch) - 64
    return int(m.group(2)) - 1, col - 1


def parse_range(ref):
    a, _, b = ref.partition(':')
    r1, c1 = parse_cell_name(a)
    r2, c2 = parse_cell_name(b) if b else (r1, c1)
    return r1, c1, r2, c2


# ----------------------------------------------------------------------------------------- read

def read_xls(path):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    sheets = []
    for sh in book.sheets():
        cells = {}
        for r in range(sh.nrows):
            for c in range(sh.ncols):
                cell = sh.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                kind = {xlrd.XL_CELL_TEXT: 's', xlrd.XL_CELL_NUMBER: 'n', xlrd.XL_CELL_BOOLEAN: 'b',
                        xlrd.XL_CELL_ERROR: 'e', xlrd.XL_CELL_DATE: 'n'}[cell.ctype]
                xf = book.xf_list[sh.cell_xf_index(r, c)]
                font = book.font_list[xf.font_index]
                entry = {'t': kind, 'v': cell.value, 'bold': bool(font.bold), 'italic': bool(font.italic)}
                if xf.background.fill_pattern:
                    entry['fill'] = str(xf.background.pattern_colour_index)
                runs = sh.rich_text_runlist_map.get((r, c))
                if runs:
                    entry['runs'] = runs
                cells[cell_name(r, c)] = entry
        sheets.append({'name': sh.name, 'cells': cells, 'visible': sh.visibility == 0})
    return {'format': 'xls', 'sheets': sheets}


def unescape_x(text):
    # _xHHHH_ stands for the character; _x005F_ for the underscore of a literal _xHHHH_.
    return re.sub(r'_x([0-9A-Fa-f]{4})_', lambda m: chr(int(m.group(1), 16)), text)


def raw_strings(z, sst_part):
    if sst_part is None:
        return []
    root = ET.fromstring(z.read(sst_part))
    out = []
    for si in root.findall('{%s}si' % MAIN):
        out.append(unescape_x(''.join(t.text or '' for t in si.iter('{%s}t' % MAIN)
                                      if not any(t in list(rph) for rph in si.findall('{%s}rPh' % MAIN)))))
    return out


def workbook_parts(z):
    rels = ET.fromstring(z.read('_rels/.rels'))
    wb = next(r.get('Target') for r in rels if r.get('Type').endswith('/officeDocument')).lstrip('/')
    d = wb.rsplit('/', 1)[0] + '/'
    wrels = {r.get('Id'): r for r in ET.fromstring(z.read(d + '_rels/' + wb.rsplit('/', 1)[1] + '.rels'))}
    return wb, d, wrels


def resolve(d, target):
    if target.startswith('/'):
        return target[1:]
    parts = []
    for seg in (d + target).split('/'):
        if seg == '..':
            parts.pop()
        elif seg and seg != '.':
            parts.append(seg)
    return '/'.join(parts)


def read_xlsx(path):
    import io
    import openpyxl
    # From bytes: openpyxl judges a path by its extension, and the content is what counts.
    book = openpyxl.load_workbook(io.BytesIO(open(path, 'rb').read()))
    z = zipfile.ZipFile(path)
    wb, d, wrels = workbook_parts(z)
    sst_part = next((resolve(d, r.get('Target')) for r in wrels.values()
                     if r.get('Type').endswith('/sharedStrings')), None)
    strings = raw_strings(z, sst_part)
    wbroot = ET.fromstring(z.read(wb))
    sheet_parts = {}
    for s in wbroot.find('{%s}sheets' % MAIN):
        sheet_parts[s.get('name')] = resolve(d, wrels[s.get('{%s}id' % RELNS)].get('Target'))
    sheets = []
    for ws in book.worksheets:
        raw = {}
        root = ET.fromstring(z.read(sheet_parts[ws.title]))
        for c in root.iter('{%s}c' % MAIN):
            v = c.find('{%s}v' % MAIN)
            if c.get('t') == 's' and v is not None:
                raw[c.get('r')] = strings[int(v.text)]
        cells = {}
        for row in ws.iter_rows():
            for cell in row:
                if cell.value is None:
                    continue
                v = cell.value
                if isinstance(v, str) and v.startswith('=') and cell.data_type == 'f':
                    kind = 'f'
                elif isinstance(v, str):
                    kind = 's'
                elif isinstance(v, bool):
                    kind = 'b'
                elif isinstance(v, (int, float)):
                    kind = 'n'
                    v = float(v)
                else:
                    kind, v = 'o', str(v)
                entry = {'t': kind, 'v': v, 'bold': bool(cell.font.b), 'italic': bool(cell.font.i)}
                if cell.fill is not None and cell.fill.fill_type:
                    entry['fill'] = str(cell.fill.fgColor.rgb)
                if cell.number_format != 'General':
                    entry['format'] = cell.number_format
                if cell.coordinate in raw:
                    entry['raw'] = raw[cell.coordinate]
                cells[cell.coordinate] = entry
        sheets.append({'name': ws.title, 'cells': cells, 'visible': ws.sheet_state == 'visible'})
    return {'format': 'xlsx', 'sheets': sheets}


def read_cells(path, sheet, names):
    """Only the named cells and the sheet's size, for workbooks too big to dump whole."""
    if is_ole(path):
        import xlrd
        sh = xlrd.open_workbook(path, on_demand=True).sheet_by_name(sheet)
        rows, get = sh.nrows, lambda r, c: sh.cell_value(r, c)
    else:
        import io
        import openpyxl
        ws = openpyxl.load_workbook(io.BytesIO(open(path, 'rb').read()), read_only=True)[sheet]
        data = [list(r) for r in ws.iter_rows(values_only=True)]
        rows, get = len(data), lambda r, c: data[r][c]
    out = {'rows': rows}
    for n in names:
        r, c = parse_cell_name(n)
        out[n] = get(r, c)
    return out


# ----------------------------------------------------------------------------------- BIFF walking

def records(stream):
    out, pos = [], 0
    depth = 0
    while pos + 4 <= len(stream):
        t, n = struct.unpack_from('<HH', stream, pos)
        out.append((t, stream[pos + 4:pos + 4 + n], pos))
        pos += 4 + n
        if t == 0x0809:
            depth += 1
        elif t == 0x000A:
            depth -= 1
            if depth == 0 and (pos + 4 > len(stream) or struct.unpack_from('<H', stream, pos)[0] != 0x0809):
                break
    return out


def substreams(recs):
    """[(start, end)] record index ranges of the top-level substreams."""
    out, depth, start = [], 0, 0
    for i, (t, _, _) in enumerate(recs):
        if t == 0x0809:
            if depth == 0:
                start = i
            depth += 1
        elif t == 0x000A:
            depth -= 1
            if depth == 0:
                out.append((start, i))
    return out


def top_records(recs, s, e):
    """Records at the sheet's own level (charts inside it skipped)."""
    depth = 0
    for i in range(s, e + 1):
        t = recs[i][0]
        before = depth
        if t == 0x0809:
            depth += 1
        elif t == 0x000A:
            depth -= 1
        if before == 1 and t not in (0x0809, 0x000A):
            yield i


def short_ustr(data, at):
    n, flags = data[at], data[at + 1]
    if flags & 1:
        return data[at + 2:at + 2 + 2 * n].decode('utf-16-le')
    return data[at + 2:at + 2 + n].decode('latin-1')


def parse_sst(segs):
    """Entries of an SST split over records; answers (entries, start offsets as (seg, pos))."""
    total, unique = struct.unpack_from('<II', segs[0], 0)
    si, pos = 0, 8
    entries, starts = [], []

    def take(n):
        nonlocal si, pos
        out = b''
        while len(out) < n:
            if pos >= len(segs[si]):
                si, pos = si + 1, 0
            k = min(n - len(out), len(segs[si]) - pos)
            out += segs[si][pos:pos + k]
            pos += k
        return out

    while len(entries) < unique:
        if pos >= len(segs[si]):
            si, pos = si + 1, 0
        starts.append((si, pos))
        cch, flags = struct.unpack('<HB', take(3))
        runs = struct.unpack('<H', take(2))[0] if flags & 8 else 0
        ext = struct.unpack('<I', take(4))[0] if flags & 4 else 0
        wide, text, units = flags & 1, '', 0
        while units < cch:
            if pos >= len(segs[si]):
                si += 1
                wide, pos = segs[si][0] & 1, 1
            width = 2 if wide else 1
            k = min(cch - units, (len(segs[si]) - pos) // width)
            if k == 0:
                raise ValueError('a character is split between records')
            text += segs[si][pos:pos + k * width].decode('utf-16-le' if wide else 'latin-1', 'surrogatepass')
            pos += k * width
            units += k
        take(4 * runs)
        take(ext)
        entries.append((text, runs, ext))
    return total, entries, starts


def xls_stream(path):
    ole = olefile.OleFileIO(path)
    return ole.openstream('Workbook').read()


def check_xls(path):
    faults = []
    stream = xls_stream(path)
    recs = records(stream)
    subs = substreams(recs)
    if not subs:
        return ['no substreams']
    gs, ge = subs[0]
    bof_at = {recs[s][2]: (s, e) for s, e in subs[1:]}
    for t, d, off in recs:
        if len(d) > 8224:
            faults.append('record 0x%04X at %d is longer than 8224 bytes' % (t, off))
    sheets = []
    tabids = None
    for i in range(gs, ge + 1):
        t, d, off = recs[i]
        if t == 0x0085:
            pos = struct.unpack_from('<I', d, 0)[0]
            name = short_ustr(d, 6)
            if pos not in bof_at:
                faults.append('BOUNDSHEET %s points at %d, not at a BOF' % (name, pos))
            else:
                sheets.append((name, bof_at[pos], d[5]))
        if t == 0x013D:
            tabids = list(struct.unpack_from('<%dH' % (len(d) // 2), d))
    if tabids is not None and (len(tabids) != len(sheets) or len(set(tabids)) != len(tabids)):
        faults.append('TABID %r does not give each of %d sheets its own id' % (tabids, len(sheets)))
    names = [s[0].lower() for s in sheets]
    if len(set(names)) != len(names):
        faults.append('sheet names repeat: %r' % names)

    # Shared strings, their index and every reference to them.
    sst_i = [i for i in range(gs, ge + 1) if recs[i][0] == 0x00FC]
    labels = []
    for name, (s, e), dt in sheets:
        for i in top_records(recs, s, e):
            if recs[i][0] == 0x00FD:
                labels.append(struct.unpack_from('<I', recs[i][1], 6)[0])
    if sst_i:
        i = sst_i[0]
        segs, heads = [recs[i][1]], [recs[i][2]]
        while recs[i + 1][0] == 0x003C:
            i += 1
            segs.append(recs[i][1])
            heads.append(recs[i][2])
        try:
            total, entries, starts = parse_sst(segs)
        except (ValueError, IndexError, struct.error) as ex:
            return faults + ['SST cannot be read: %s' % ex]
        if total != len(labels):
            faults.append('SST total %d, but %d LABELSST cells' % (total, len(labels)))
        used = set(labels)
        for k in range(len(entries)):
            if k not in used:
                faults.append('shared string %d (%r) is used by no cell' % (k, entries[k][0]))
        for k in used:
            if k >= len(entries):
                faults.append('a LABELSST refers to string %d of %d' % (k, len(entries)))
        ext = [recs[j] for j in range(i + 1, ge + 1) if recs[j][0] == 0x00FF]
        if not ext:
            faults.append('no EXTSST')
        else:
            d = ext[0][1]
            per = struct.unpack_from('<H', d, 0)[0]
            buckets = (len(d) - 2) // 8
            want = (len(entries) + per - 1) // per if per else -1
            if buckets != want:
                faults.append('EXTSST has %d buckets for %d strings of %d' % (buckets, len(entries), per))
            for b in range(min(buckets, want)):
                ib, cb = struct.unpack_from('<IH', d, 2 + 8 * b)
                seg, pos = starts[b * per]
                if ib != heads[seg] + 4 + pos or cb != 4 + pos:
                    faults.append('EXTSST bucket %d points at %d/%d, string is at %d/%d'
                                  % (b, ib, cb, heads[seg] + 4 + pos, 4 + pos))
    elif labels:
        faults.append('LABELSST cells but no SST')

    selected = 0
    for name, (s, e), dt in sheets:
        faults += check_xls_sheet(name, recs, s, e)
        for i in top_records(recs, s, e):
            if recs[i][0] == 0x023E and struct.unpack_from('<H', recs[i][1], 0)[0] & 0x0200:
                selected += 1
    if selected != 1:
        faults.append('%d sheets are selected' % selected)
    return faults


CELLS = {0x0201, 0x0205, 0x0006, 0x0204, 0x00FD, 0x00BE, 0x00BD, 0x0203, 0x027E, 0x00D6}


def check_xls_sheet(name, recs, s, e):
    faults = []
    idx = list(top_records(recs, s, e))
    cells = {}
    order = []
    rows = {}
    formulas = {}
    anchors = {}
    dims = index = defcol = None
    dbcells = []
    row_pos = {}
    for n, i in enumerate(idx):
        t, d, off = recs[i]
        if t == 0x0200:
            dims = struct.unpack_from('<IIHH', d, 0)
        elif t == 0x020B:
            index = (d, off)
        elif t == 0x0055:
            defcol = off
        elif t == 0x00D7:
            dbcells.append((off, d))
        elif t == 0x0208:
            r = struct.unpack_from('<H', d, 0)[0]
            rows[r] = struct.unpack_from('<HH', d, 2)
            row_pos[off] = r
        elif t in CELLS:
            r, c = struct.unpack_from('<HH', d, 0)
            last = struct.unpack_from('<H', d, len(d) - 2)[0] if t in (0x00BD, 0x00BE) else c
            for cc in range(c, last + 1):
                if (r, cc) in cells:
                    faults.append('%s: cell %s written twice' % (name, cell_name(r, cc)))
                cells[(r, cc)] = off
            order.append((r, c, last))
            if t == 0x0006:
                formulas[(r, c)] = d
                nxt = recs[idx[n + 1]] if n + 1 < len(idx) else None
                if nxt and nxt[0] in (0x04BC, 0x0221, 0x0236):
                    anchors[(r, c)] = nxt
    for a, b in zip(order, order[1:]):
        if (b[0], b[1]) < (a[0], a[2] + 1) or b[0] < a[0]:
            faults.append('%s: cell %s comes after %s' % (name, cell_name(b[0], b[1]), cell_name(a[0], a[2])))
            break
    if cells:
        r1 = min(r for r, c in cells)
        r2 = max(r for r, c in cells)
        c1 = min(c for r, c in cells)
        c2 = max(c for r, c in cells)
        if dims is None or not (dims[0] <= r1 and dims[1] >= r2 + 1 and dims[2] <= c1 and dims[3] >= c2 + 1):
            faults.append('%s: DIMENSIONS %r do not cover %s:%s' % (name, dims, cell_name(r1, c1), cell_name(r2, c2)))
    by_row = {}
    for (r, c), off in cells.items():
        by_row.setdefault(r, []).append((c, off))
    for r, (mic, mac) in rows.items():
        cols = [c for c, _ in by_row.get(r, [])]
        if cols and (mic > min(cols) or mac < max(cols) + 1):
            faults.append('%s: ROW %d says columns %d-%d, cells are %d-%d' % (name, r + 1, mic, mac, min(cols), max(cols) + 1))
    for (r, c) in cells:
        if r not in rows:
            faults.append('%s: row %d has cells but no ROW record' % (name, r + 1))
            break
    # Formulas that point to a shared or array formula need its first cell and record.
    for (r, c), d in formulas.items():
        cce = struct.unpack_from('<H', d, 20)[0]
        if cce == 5 and d[22] == 0x01:
            ar, ac = struct.unpack_from('<HH', d, 23)
            if (ar, ac) not in anchors:
                faults.append('%s: %s points to %s, which holds no shared or array formula'
                              % (name, cell_name(r, c), cell_name(ar, ac)))
            else:
                rt, rd, _ = anchors[(ar, ac)]
                fr, lr, fc, lc = struct.unpack_from('<HHBB', rd, 0)
                if not (fr <= r <= lr and fc <= c <= lc):
                    faults.append('%s: %s lies outside the shared range of %s' % (name, cell_name(r, c), cell_name(ar, ac)))
    if index is None and name == PRICE:
        # Other writers leave INDEX out; the sheet we write always has one.
        faults.append('%s: no INDEX' % name)
    if index is not None:
        d, off = index
        rw_mic, rw_mac, ibxf = struct.unpack_from('<III', d, 4)
        ptrs = list(struct.unpack_from('<%dI' % ((len(d) - 16) // 4), d, 16))
        if ptrs != [o for o, _ in dbcells]:
            faults.append('%s: INDEX points at %r, DBCELLs are at %r' % (name, ptrs[:4], [o for o, _ in dbcells][:4]))
        if ibxf != (defcol or 0):
            faults.append('%s: INDEX points at %d for DEFCOLWIDTH, which is at %r' % (name, ibxf, defcol))
        all_rows = sorted(set(rows) | {r for r, c in cells})
        if all_rows and (rw_mic != all_rows[0] or rw_mac != all_rows[-1] + 1):
            faults.append('%s: INDEX rows %d-%d, table rows %d-%d' % (name, rw_mic, rw_mac, all_rows[0], all_rows[-1] + 1))
    row_list = sorted(row_pos.items())
    for off, d in dbcells:
        first_row = off - struct.unpack_from('<I', d, 0)[0]
        if first_row not in row_pos:
            faults.append('%s: DBCELL at %d points at %d, not at a ROW' % (name, off, first_row))
            continue
        # Each row's first cell, walking the offsets from the end of the first ROW record.
        lo = bisect.bisect_left(row_list, (first_row, -1))
        hi = bisect.bisect_left(row_list, (off, -1))
        block_rows = sorted(r for _, r in row_list[lo:hi])
        pos = first_row + 20
        for k, r in enumerate(block_rows):
            pos += struct.unpack_from('<H', d, 4 + 2 * k)[0]
            row_cells = [o for c, o in by_row.get(r, [])]
            if row_cells and min(row_cells) != pos:
                faults.append('%s: DBCELL sends row %d to %d, its first cell is at %d' % (name, r + 1, pos, min(row_cells)))
                break
    return faults


def sheet_records(path, sheet):
    stream = xls_stream(path)
    recs = records(stream)
    subs = substreams(recs)
    gs, ge = subs[0]
    bof_at = {recs[s][2]: (s, e) for s, e in subs[1:]}
    for i in range(gs, ge + 1):
        t, d, _ = recs[i]
        if t == 0x0085 and short_ustr(d, 6) == sheet:
            return recs, bof_at[struct.unpack_from('<I', d, 0)[0]]
    return recs, None


def formulas_xls(path, sheet):
    recs, (s, e) = sheet_records(path, sheet)
    out = {}
    for i in top_records(recs, s, e):
        t, d, _ = recs[i]
        if t == 0x0006:
            r, c = struct.unpack_from('<HH', d, 0)
            cce = struct.unpack_from('<H', d, 20)[0]
            out[cell_name(r, c)] = [bool(struct.unpack_from('<H', d, 14)[0] & 8), d[22:22 + cce].hex()]
    return out


# ------------------------------------------------------------------------------------- xlsx checks

def check_xlsx(path):
    faults = []
    raw = open(path, 'rb').read()
    if b'PK\x06\x06' in raw or b'PK\x06\x07' in raw:
        faults.append('ZIP64 end records')
    z = zipfile.ZipFile(path)
    infos = z.infolist()
    if infos[0].filename != '[Content_Types].xml':
        faults.append('[Content_Types].xml is not the first member')
    for info in infos:
        extra = info.extra
        while len(extra) >= 4:
            hid, n = struct.unpack_from('<HH', extra, 0)
            if hid == 0x0001:
                faults.append('ZIP64 extra field on %s' % info.filename)
            extra = extra[4 + n:]
    names = {i.filename for i in infos}
    ct = ET.fromstring(z.read('[Content_Types].xml'))
    defaults = {d.get('Extension').lower() for d in ct.findall('{%s}Default' % CT)}
    overrides = {o.get('PartName').lower(): o.get('ContentType') for o in ct.findall('{%s}Override' % CT)}
    for n in names:
        if n == '[Content_Types].xml':
            continue
        if '/' + n.lower() not in overrides and n.rsplit('.', 1)[-1].lower() not in defaults:
            faults.append('no content type for %s' % n)
    for part in overrides:
        if part[1:] not in {n.lower() for n in names}:
            faults.append('content type for missing part %s' % part)
    for n in names:
        if not n.endswith('.rels'):
            continue
        rels = ET.fromstring(z.read(n))
        ids = [r.get('Id') for r in rels]
        if len(set(ids)) != len(ids):
            faults.append('%s repeats relationship ids' % n)
        src_dir = n.split('_rels/')[0]
        for r in rels:
            if r.get('TargetMode') == 'External':
                continue
            if resolve(src_dir, r.get('Target')) not in names:
                faults.append('%s points at missing %s' % (n, r.get('Target')))

    wb, d, wrels = workbook_parts(z)
    wbroot = ET.fromstring(z.read(wb))
    sheets = wbroot.find('{%s}sheets' % MAIN)
    ids = [s.get('sheetId') for s in sheets]
    if len(set(ids)) != len(ids):
        faults.append('sheetIds repeat: %r' % ids)
    lower = [s.get('name').lower() for s in sheets]
    if len(set(lower)) != len(lower):
        faults.append('sheet names repeat')
    for s in sheets:
        nm = s.get('name')
        if len(nm) > 31 or re.search(r'[\\/?*:\[\]]', nm) or nm.startswith("'") or nm.endswith("'"):
            faults.append('bad sheet name %r' % nm)
    xf_count = None
    sst_count = None
    for r in wrels.values():
        if r.get('Type').endswith('/styles'):
            st = ET.fromstring(z.read(resolve(d, r.get('Target'))))
            xfs = st.find('{%s}cellXfs' % MAIN)
            xf_count = len(list(xfs)) if xfs is not None else 0
            if xfs is not None and xfs.get('count') is not None and int(xfs.get('count')) != xf_count:
                faults.append('cellXfs count %s, %d entries' % (xfs.get('count'), xf_count))
        if r.get('Type').endswith('/sharedStrings'):
            sst = ET.fromstring(z.read(resolve(d, r.get('Target'))))
            sst_count = len(sst.findall('{%s}si' % MAIN))
            if sst.get('uniqueCount') is not None and int(sst.get('uniqueCount')) != sst_count:
                faults.append('sharedStrings uniqueCount %s, %d entries' % (sst.get('uniqueCount'), sst_count))
        if r.get('Type').endswith('/calcChain'):
            faults += check_calc_chain(z, d, r, sheets, wrels)
    selected = 0
    for s in sheets:
        part = resolve(d, wrels[s.get('{%s}id' % RELNS)].get('Target'))
        root = ET.fromstring(z.read(part))
        if root.tag != '{%s}worksheet' % MAIN:
            continue
        for v in root.iter('{%s}sheetView' % MAIN):
            if v.get('tabSelected') in ('1', 'true'):
                selected += 1
        faults += check_xlsx_sheet(s.get('name'), root, xf_count, sst_count)
    if selected > 1:
        faults.append('%d sheets are selected' % selected)
    if 'docProps/app.xml' in names:
        app = ET.fromstring(z.read('docProps/app.xml'))
        ns = '{http://schemas.openxmlformats.org/officeDocument/2006/extended-properties}'
        vt = '{http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes}'
        hp, tp = app.find(ns + 'HeadingPairs'), app.find(ns + 'TitlesOfParts')
        if hp is not None and tp is not None:
            counts = sum(int(i.text) for i in hp.iter(vt + 'i4'))
            titles = len(list(tp.iter(vt + 'lpstr')))
            if counts != titles:
                faults.append('app.xml HeadingPairs count %d, TitlesOfParts %d' % (counts, titles))
    return faults


def check_calc_chain(z, d, rel, sheets, wrels):
    faults = []
    chain = ET.fromstring(z.read(resolve(d, rel.get('Target'))))
    by_id = {}
    for s in sheets:
        part = resolve(d, wrels[s.get('{%s}id' % RELNS)].get('Target'))
        root = ET.fromstring(z.read(part))
        by_id[s.get('sheetId')] = {c.get('r') for c in root.iter('{%s}c' % MAIN) if c.find('{%s}f' % MAIN) is not None}
    sheet = None
    for c in chain:
        sheet = c.get('i', sheet)
        if c.get('r') not in by_id.get(sheet, set()):
            faults.append('calcChain lists %s of sheet %s, which has no formula' % (c.get('r'), sheet))
    return faults


def check_xlsx_sheet(name, root, xf_count, sst_count):
    faults = []
    data = root.find('{%s}sheetData' % MAIN)
    prev_row = 0
    cells = []
    masters, members = {}, {}
    for row in data.findall('{%s}row' % MAIN):
        # Positions may be left out: the next row, the next column.
        r = int(row.get('r')) if row.get('r') is not None else prev_row + 1
        if r <= prev_row:
            faults.append('%s: row %d after row %d' % (name, r, prev_row))
        prev_row = r
        prev_col = -1
        for c in row.findall('{%s}c' % MAIN):
            rr, cc = parse_cell_name(c.get('r')) if c.get('r') is not None else (r - 1, prev_col + 1)
            if rr != r - 1:
                faults.append('%s: cell %s in row %d' % (name, c.get('r'), r))
            if cc <= prev_col:
                faults.append('%s: cell %s out of order' % (name, c.get('r')))
            prev_col = cc
            cells.append((rr, cc))
            s = c.get('s')
            if s is not None and (xf_count is None or int(s) >= xf_count):
                faults.append('%s: %s uses style %s of %r' % (name, c.get('r'), s, xf_count))
            v = c.find('{%s}v' % MAIN)
            if c.get('t') == 's' and (sst_count is None or int(v.text) >= sst_count):
                faults.append('%s: %s uses string %s of %r' % (name, c.get('r'), v.text, sst_count))
            f = c.find('{%s}f' % MAIN)
            if f is not None and f.get('t') == 'shared':
                if f.get('ref') is not None:
                    if not (f.text or '').strip():
                        faults.append('%s: shared formula %s without text' % (name, f.get('si')))
                    masters[f.get('si')] = parse_range(f.get('ref'))
                members.setdefault(f.get('si'), []).append((rr, cc))
    for si, where in members.items():
        if si not in masters:
            faults.append('%s: shared formula %s has no first cell' % (name, si))
            continue
        r1, c1, r2, c2 = masters[si]
        for rr, cc in where:
            if not (r1 <= rr <= r2 and c1 <= cc <= c2):
                faults.append('%s: %s outside shared range %s' % (name, cell_name(rr, cc), si))
    dim = root.find('{%s}dimension' % MAIN)
    if cells and dim is not None:
        r1, c1, r2, c2 = parse_range(dim.get('ref'))
        if not all(r1 <= r <= r2 and c1 <= c <= c2 for r, c in cells):
            faults.append('%s: dimension %s does not cover the cells' % (name, dim.get('ref')))
    return faults


# ------------------------------------------------------------------------------ same outside sheet

def same_xls(a, b, sheet):
    """Streams other than Workbook, CLSIDs, and every sheet but `sheet` record by record (INDEX
    positions may move with the sheet, LABELSST indexes may be renumbered to the same text)."""
    diffs = []
    oa, ob = olefile.OleFileIO(a), olefile.OleFileIO(b)
    la = sorted('/'.join(p) for p in oa.listdir(streams=True, storages=True))
    lb = sorted('/'.join(p) for p in ob.listdir(streams=True, storages=True))
    if la != lb:
        diffs.append('entries %r vs %r' % (la, lb))
    for p in la:
        if p in lb and p.lower() != 'workbook':
            if oa.get_type(p) == olefile.STGTY_STREAM and oa.openstream(p).read() != ob.openstream(p).read():
                diffs.append('stream %s differs' % p)
            if oa.getclsid(p) != ob.getclsid(p):
                diffs.append('clsid of %s differs' % p)
    if oa.root.clsid != ob.root.clsid:
        diffs.append('root clsid %s vs %s' % (oa.root.clsid, ob.root.clsid))

    def strings(path):
        recs = records(xls_stream(path))
        gs, ge = substreams(recs)[0]
        i = next((i for i in range(gs, ge + 1) if recs[i][0] == 0x00FC), None)
        if i is None:
            return []
        segs = [recs[i][1]]
        while recs[i + 1][0] == 0x003C:
            i += 1
            segs.append(recs[i][1])
        return [e[0] for e in parse_sst(segs)[1]]

    sa, sb = strings(a), strings(b)
    for name in sheet_names_xls(a):
        if name == sheet:
            continue
        ra, pa = sheet_records(a, name)
        rb, pb = sheet_records(b, name)
        if pb is None:
            diffs.append('sheet %s is gone' % name)
            continue
        ia = list(range(pa[0], pa[1] + 1))
        ib = list(range(pb[0], pb[1] + 1))
        if len(ia) != len(ib):
            diffs.append('sheet %s: %d records, now %d' % (name, len(ia), len(ib)))
            continue
        delta = rb[pb[0]][2] - ra[pa[0]][2]
        for x, y in zip(ia, ib):
            ta, da, _ = ra[x]
            tb, db, _ = rb[y]
            if ta != tb:
                diffs.append('sheet %s: record 0x%04X became 0x%04X' % (name, ta, tb))
                break
            if ta == 0x020B:
                va = list(struct.unpack_from('<%dI' % (len(da) // 4), da))
                vb = list(struct.unpack_from('<%dI' % (len(db) // 4), db))
                moved = va[:3] + [v + delta if v else 0 for v in va[3:]]
                if moved != vb:
                    diffs.append('sheet %s: INDEX not moved by %d' % (name, delta))
            elif ta == 0x00FD:
                if da[:6] != db[:6] or sa[struct.unpack_from('<I', da, 6)[0]] != sb[struct.unpack_from('<I', db, 6)[0]]:
                    diffs.append('sheet %s: text cell changed' % name)
            elif da != db:
                diffs.append('sheet %s: record 0x%04X changed' % (name, ta))
    return diffs


def sheet_names_xls(path):
    recs = records(xls_stream(path))
    gs, ge = substreams(recs)[0]
    return [short_ustr(recs[i][1], 6) for i in range(gs, ge + 1) if recs[i][0] == 0x0085]


def same_xlsx(a, b, sheet):
    """Every part byte for byte, except those an update rewrites."""
    za, zb = zipfile.ZipFile(a), zipfile.ZipFile(b)
    wb, d, wrels = workbook_parts(za)
    skip = {'[Content_Types].xml', wb, d + '_rels/' + wb.rsplit('/', 1)[1] + '.rels', 'docProps/app.xml'}
    for r in wrels.values():
        if r.get('Type').endswith(('/sharedStrings', '/calcChain')):
            skip.add(resolve(d, r.get('Target')))
    for s in ET.fromstring(za.read(wb)).find('{%s}sheets' % MAIN):
        if s.get('name') == sheet:
            skip.add(resolve(d, wrels[s.get('{%s}id' % RELNS)].get('Target')))
    diffs = []
    nb = set(zb.namelist())
    for n in za.namelist():
        if n in skip:
            continue
        if n not in nb:
            diffs.append('part %s is gone' % n)
        elif za.read(n) != zb.read(n):
            diffs.append('part %s changed' % n)
    return diffs


# ------------------------------------------------------------------------------------ fixtures

def write_ole(path, stream):
    import xlwt.CompoundDoc
    xlwt.CompoundDoc.XlsDoc().save(path, stream)


def rec(t, data=b''):
    return struct.pack('<HH', t, len(data)) + data


def rebuild(globals_recs, sheet_streams):
    """A Workbook stream from globals records and whole sheet substreams, with BOUNDSHEET
    positions recomputed (in order)."""
    head = b''.join(rec(t, d) for t, d in globals_recs)
    pos = len(head)
    fixed = []
    k = 0
    for t, d in globals_recs:
        if t == 0x0085:
            d = struct.pack('<I', pos) + d[4:]
            pos += len(sheet_streams[k])
            k += 1
        fixed.append((t, d))
    return b''.join(rec(t, d) for t, d in fixed) + b''.join(sheet_streams)


def split_book(stream):
    recs = records(stream)
    subs = substreams(recs)
    gs, ge = subs[0]
    glob = [(t, d) for t, d, _ in recs[gs:ge + 1]]
    sheets = [b''.join(rec(t, d) for t, d, _ in recs[s:e + 1]) for s, e in subs[1:]]
    return glob, sheets


def xlwt_book(path, price_rows, extra_sheet=True, formula=True):
    """客户 (styled header, a formula on the price sheet), 最新价格 with an earlier export of
    price_rows rows and notes in G:H (none when price_rows < 0), 说明."""
    import xlwt
    w = xlwt.Workbook()
    cust = w.add_sheet('客户')
    price = w.add_sheet(PRICE) if price_rows >= 0 else None
    note = w.add_sheet('说明') if extra_sheet else None
    bold = xlwt.easyxf('font: bold on; pattern: pattern solid, fore_colour yellow')
    cust.write(0, 0, '客户名称', bold)
    cust.write(0, 1, '折扣', bold)
    cust.write(1, 0, '华东五金')
    cust.write(1, 1, 0.85)
    if formula and price is not None:
        cust.write(2, 1, xlwt.Formula("'%s'!F2*2" % PRICE))
    if note is not None:
        note.write(0, 0, '本表由采购部维护')
    if price is not None:
        for k, title in enumerate(['序列', '产品名称', '型号规格', '单位', '装箱数', '单价']):
            price.write(0, k, title)
        for r in range(1, price_rows + 1):
            price.write(r, 0, r)
            price.write(r, 1, '旧产品%d' % r)
            price.write(r, 2, 'OLD-%d' % r)
            price.write(r, 3, '只')
            price.write(r, 4, 12)
            price.write(r, 5, 1.5)
            price.write(r, 6, '备注%d' % r)
            price.write(r, 7, r * 100)
    w.save(path)


def make_xls_book(out, n):
    xlwt_book(out, int(n))


def make_xls_crafted(out, kind):
    """An xlwt workbook whose price sheet is replaced by one written record by record."""
    xlwt_book(out, 0)
    glob, sheets = split_book(xls_stream(out))

    def label(r, c, text):
        return rec(0x0204, struct.pack('<HHHHB', r, c, 15, len(text), 1) + text.encode('utf-16-le'))

    def number(r, c, v):
        return rec(0x0203, struct.pack('<HHHd', r, c, 15, v))

    def row(r, c1, c2):
        return rec(0x0208, struct.pack('<HHHHHHHH', r, c1, c2, 255, 0, 0, 0x0100, 15))

    body = []
    nrows = 31
    for r in range(nrows):
        cells = []
        lastcol = 7
        if r == 3:
            # MULRK over C:H: C-F belong to the export, G and H must stay.
            rks = b''.join(struct.pack('<HI', 15, ((100 * r + c) << 2) | 2) for c in range(2, 8))
            cells.append(label(r, 0, 'x'))
            cells.append(label(r, 1, 'y'))
            cells.append(rec(0x00BD, struct.pack('<HH', r, 2) + rks + struct.pack('<H', 7)))
        elif r == 4:
            cells.append(number(r, 0, 4))
            cells.append(rec(0x00BE, struct.pack('<HH', r, 4) + struct.pack('<4H', 15, 15, 15, 15) + struct.pack('<H', 7)))
        else:
            for c in range(5):
                cells.append(number(r, c, r * 10 + c))
            if kind == 'shared' and r >= 1:
                # F2:G31 share =E{row}*2 (=F{row}*2 in G), first cell F2.
                tokens = bytes([0x01]) + struct.pack('<HH', 1, 5)
                for c in (5, 6):
                    f = struct.pack('<HHH', r, c, 15) + struct.pack('<d', (r * 10 + c - 1) * 2.0) + struct.pack('<HI', 0x0008, 0)
                    cells.append(rec(0x0006, f + struct.pack('<H', len(tokens)) + tokens))
                    if r == 1 and c == 5:
                        shared = bytes([0x2C]) + struct.pack('<HH', 0, 0xC000 | (0x3FFF & -1)) + bytes([0x1E, 2, 0, 0x05])
                        cells.append(rec(0x04BC, struct.pack('<HHBBBB', 1, 30, 5, 6, 0, 30) + struct.pack('<H', len(shared)) + shared))
            elif kind == 'array' and r in (5, 6):
                # {=A6:B7} entered over F6:G7: the export's column F cuts it.
                tokens = bytes([0x01]) + struct.pack('<HH', 5, 5)
                for c in (5, 6):
                    f = struct.pack('<HHH', r, c, 15) + struct.pack('<d', 1.0) + struct.pack('<HI', 0, 0)
                    cells.append(rec(0x0006, f + struct.pack('<H', len(tokens)) + tokens))
                    if r == 5 and c == 5:
                        area = bytes([0x65]) + struct.pack('<HHHH', 5, 6, 0, 1)
                        cells.append(rec(0x0221, struct.pack('<HHBBHI', 5, 6, 5, 6, 0, 0) + struct.pack('<H', len(area)) + area))
            else:
                cells.append(number(r, 5, r * 10 + 5))
            if not (kind == 'array' and r in (5, 6)) and kind != 'shared':
                cells.append(label(r, 6, '备注%d' % r))
        body.append(row(r, 0, lastcol + 1 if r in (3, 4) else 7) + b''.join(cells))
    bof = rec(0x0809, struct.pack('<HHHHII', 0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 6))
    head = bof + rec(0x0055, struct.pack('<H', 8)) + rec(0x0200, struct.pack('<IIHHH', 0, nrows, 0, 8, 0))
    if kind == 'protect-sheet':
        head += rec(0x0012, struct.pack('<H', 1))
    tail = rec(0x023E, struct.pack('<HHHHHHHHH', 0x00B6, 0, 0, 64, 0, 0, 0, 0, 0)) + rec(0x000A)
    sheets[1] = head + b''.join(body) + tail
    if kind == 'filepass':
        glob.insert(1, (0x002F, struct.pack('<HHH', 1, 1, 1) + bytes(48)))
    write_ole(out, rebuild(glob, sheets))


def make_xls_protected_book(out, n):
    """Workbook structure protected; with or without the price sheet."""
    xlwt_book(out, int(n))
    glob, sheets = split_book(xls_stream(out))
    glob = [(t, struct.pack('<H', 1) if t == 0x0012 else d) for t, d in glob]
    write_ole(out, rebuild(glob, sheets))


def make_xls_numbers_only(out, n):
    """No strings at all, so no SST record."""
    import xlwt
    w = xlwt.Workbook()
    s = w.add_sheet('Data')
    for r in range(5):
        s.write(r, 0, r)
    w.save(out)
    glob, sheets = split_book(xls_stream(out))
    glob = [(t, d) for t, d in glob if t != 0x00FC]
    write_ole(out, rebuild(glob, sheets))


def make_xls_rich_strings(out, n):
    """客户 holds n long strings, some with formatting runs and phonetic blocks, in an SST
    that spans many CONTINUE records (split as Excel splits: a fresh options byte where the
    characters go on)."""
    xlwt_book(out, -1, extra_sheet=False, formula=False)
    glob, sheets = split_book(xls_stream(out))
    n = int(n)
    texts = [('长文本%d：' % k) + ('价格表内容' * (k % 40 + 1)) + ('A' * (k % 7)) for k in range(n)]
    entries = []
    for k, t in enumerate(texts):
        wide = any(ord(ch) > 255 for ch in t)
        body = t.encode('utf-16-le' if wide else 'latin-1')
        rich, ext = k % 5 == 1, k % 7 == 2
        head = struct.pack('<HB', len(t), (1 if wide else 0) | (8 if rich else 0) | (4 if ext else 0))
        if rich:
            head += struct.pack('<H', 2)
        extra = b''
        if ext:
            extra = bytes(range(20))
            head += struct.pack('<I', len(extra))
        runs = struct.pack('<HHHH', 0, 0, 2, 0) if rich else b''
        entries.append((head, body, 2 if wide else 1, 1 if wide else 0, runs, extra))
    segs, cur = [], struct.pack('<II', n, n)
    for head, body, width, flag, runs, extra in entries:
        if 8224 - len(cur) < len(head) + width:
            segs.append(cur)
            cur = b''
        cur += head
        while body:
            room = (8224 - len(cur)) // width * width
            if room == 0:
                segs.append(cur)
                cur = bytes([flag])
                continue
            cur, body = cur + body[:room], body[room:]
        for blob in (runs, extra):
            while blob:
                room = 8224 - len(cur)
                if room == 0:
                    segs.append(cur)
                    cur = b''
                    continue
                cur, blob = cur + blob[:room], blob[room:]
    segs.append(cur)
    newglob = []
    for t, d in glob:
        if t == 0x00FC:
            newglob.append((0x00FC, segs[0]))
            newglob += [(0x003C, s) for s in segs[1:]]
        elif t != 0x00FF:
            newglob.append((t, d))
    # The customer sheet: one LABELSST per string in column A.
    recs = records(sheets[0])
    head = [(t, d) for t, d, _ in recs if t not in (0x0208, 0x00FD, 0x0203, 0x027E, 0x00BD, 0x0006, 0x023E, 0x000A, 0x0201, 0x00BE)]
    rows = b''.join(rec(0x0208, struct.pack('<HHHHHHHH', r, 0, 1, 255, 0, 0, 0x0100, 15)) +
                    rec(0x00FD, struct.pack('<HHHI', r, 0, 15, r)) for r in range(n))
    head = [(t, struct.pack('<IIHHH', 0, n, 0, 1, 0) if t == 0x0200 else d) for t, d in head]
    sheets[0] = b''.join(rec(t, d) for t, d in head) + rows + \
        rec(0x023E, struct.pack('<HHHHHHHHH', 0x06B6, 0, 0, 64, 0, 0, 0, 0, 0)) + rec(0x000A)
    write_ole(out, rebuild(newglob, sheets))


def openpyxl_book(path, price_rows):
    import openpyxl
    from openpyxl.styles import Font, PatternFill
    from openpyxl.workbook.defined_name import DefinedName
    w = openpyxl.Workbook()
    cust = w.active
    cust.title = '客户'
    price = w.create_sheet(PRICE) if price_rows >= 0 else None
    note = w.create_sheet('说明')
    cust['A1'] = '客户名称'
    cust['B1'] = '折扣'
    for c in ('A1', 'B1'):
        cust[c].font = Font(bold=True)
        cust[c].fill = PatternFill('solid', fgColor='FFFFFF00')
    cust['A2'] = '华东五金'
    cust['B2'] = 0.85
    cust['B2'].number_format = '0.00%'
    cust.column_dimensions['A'].width = 24
    if price is not None:
        cust['B3'] = "='%s'!F2*2" % PRICE
        for k, title in enumerate(['序列', '产品名称', '型号规格', '单位', '装箱数', '单价']):
            price.cell(1, k + 1, title)
        for r in range(2, price_rows + 2):
            for c, v in enumerate([r - 1, '旧产品%d' % (r - 1), 'OLD-%d' % (r - 1), '只', 12, 1.5,
                                   '备注%d' % (r - 1), (r - 1) * 100]):
                price.cell(r, c + 1, v)
        price['F2'].number_format = '0.00'
        price['B2'].font = Font(bold=True)
    else:
        cust['B3'] = '=说明!A1'
    note['A1'] = '本表由采购部维护'
    w.defined_names.append(DefinedName('折扣率', attr_text="'客户'!$B$2"))
    w.save(path)


def make_xlsx_book(out, n):
    openpyxl_book(out, int(n))


def rewrite_zip(path, edits, extra=None):
    z = zipfile.ZipFile(path)
    items = [(i.filename, z.read(i.filename)) for i in z.infolist()]
    z.close()
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as o:
        for name, data in items:
            if name in edits:
                data = edits[name](data.decode('utf-8')).encode('utf-8')
            o.writestr(name, data)
        for name, data in (extra or {}).items():
            o.writestr(name, data)


def price_part(path):
    z = zipfile.ZipFile(path)
    wb, d, wrels = workbook_parts(z)
    for s in ET.fromstring(z.read(wb)).find('{%s}sheets' % MAIN):
        if s.get('name') == PRICE:
            return resolve(d, wrels[s.get('{%s}id' % RELNS)].get('Target')), wb, d


def make_xlsx_shared(out, n):
    """Price sheet of n rows whose columns E and G hold =F{row}*2 and =H{row}*2 as one shared
    formula from E2, plus a calculation chain listing the cells of E."""
    n = int(n)
    openpyxl_book(out, n)
    part, wb, d = price_part(out)

    def sheet(xml):
        for r in range(2, n + 2):
            old = re.search(r'<c r="E%d"[^>]*>.*?</c>' % r, xml).group(0)
            if r == 2:
                new = '<c r="E2"><f t="shared" ref="E2:G%d" si="0">F2*2</f><v>3</v></c>' % (n + 1)
            else:
                new = '<c r="E%d"><f t="shared" si="0"/><v>3</v></c>' % r
            xml = xml.replace(old, new)
            old = re.search(r'<c r="G%d"[^>]*>.*?</c>' % r, xml).group(0)
            xml = xml.replace(old, '<c r="G%d"><f t="shared" si="0"/><v>%d</v></c>' % (r, (r - 1) * 200))
        return xml

    sheet_id = None
    for s in ET.fromstring(zipfile.ZipFile(out).read(wb)).find('{%s}sheets' % MAIN):
        if s.get('name') == PRICE:
            sheet_id = s.get('sheetId')
    chain = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<calcChain xmlns="%s">' % MAIN
    chain += ''.join('<c r="E%d" i="%s"/>' % (r, sheet_id) for r in range(2, n + 2)) + '</calcChain>'
    rels_part = d + '_rels/' + wb.rsplit('/', 1)[1] + '.rels'
    rewrite_zip(out, {
        part: sheet,
        rels_part: lambda x: x.replace('</Relationships>', '<Relationship Id="rIdCalc" Type="%s/calcChain" Target="calcChain.xml"/></Relationships>' % RELNS),
        '[Content_Types].xml': lambda x: x.replace('</Types>', '<Override PartName="/%scalcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/></Types>' % d),
    }, {d + 'calcChain.xml': chain})


def make_xlsx_array(out, n):
    """Price sheet with an array formula over F6:G7, which the export's column F cuts."""
    openpyxl_book(out, int(n))
    part, _, _ = price_part(out)

    def sheet(xml):
        xml = re.sub(r'<c r="F6"[^>]*>.*?</c>', '<c r="F6"><f t="array" ref="F6:G7">A6:B7</f><v>5</v></c>', xml)
        return xml
    rewrite_zip(out, {part: sheet})


def make_xlsx_cached(out, n):
    """Formulas with stored results: on 客户 ones that use the price sheet (quoted, unquoted,
    through a defined name, a text result) and =1+1 that does not; on 说明 a shared formula
    over the price sheet; on the price sheet a formula right of the export's columns."""
    n = int(n)
    openpyxl_book(out, n)
    part, wb, d = price_part(out)
    z = zipfile.ZipFile(out)
    wrels = workbook_parts(z)[2]
    parts = {s.get('name'): resolve(d, wrels[s.get('{%s}id' % RELNS)].get('Target'))
             for s in ET.fromstring(z.read(wb)).find('{%s}sheets' % MAIN)}
    z.close()

    def dim(xml, ref):
        return re.sub(r'<dimension ref="[^"]*"/>', '<dimension ref="%s"/>' % ref, xml)
    cust = ('<row r="3"><c r="B3" s="2"><f>\'最新价格\'!F2*2</f><v>3</v></c><c r="C3"><f>1+1</f><v>2</v></c>'
            '<c r="D3" t="str"><f>"价"&amp;最新价格!B2</f><v>价旧产品1</v></c>'
            '<c r="E3"><f>价表+0</f><v>1.5</v></c><c r="F3" t="e"><f>1/0</f><v>#DIV/0!</v></c></row>')
    note = ('<row r="2"><c r="B2"><f t="shared" ref="B2:B3" si="0">SUM(最新价格!F2:F4)</f><v>4.5</v></c></row>'
            '<row r="3"><c r="B3"><f t="shared" si="0"/><v>4.5</v></c></row>')
    rewrite_zip(out, {
        parts['客户']: lambda x: dim(re.sub(r'<row r="3">.*?</row>', cust, x), 'A1:F3'),
        parts['说明']: lambda x: dim(x.replace('</row>', '</row>' + note, 1), 'A1:B3'),
        part: lambda x: dim(re.sub(r'(<row r="2"[^>]*>.*?)</row>', r'\1<c r="I2"><f>F2*2</f><v>3</v></c></row>', x, 1),
                            'A1:I%d' % (n + 1)),
        wb: lambda x: x.replace('</definedNames>', '<definedName name="价表">\'最新价格\'!$F$2</definedName></definedNames>'),
    })


def stored_results(path):
    """Every formula cell by sheet: its formula text, stored result and attributes as written."""
    z = zipfile.ZipFile(path)
    wb, d, wrels = workbook_parts(z)
    out = {}
    for s in ET.fromstring(z.read(wb)).find('{%s}sheets' % MAIN):
        cells = {}
        root = ET.fromstring(z.read(resolve(d, wrels[s.get('{%s}id' % RELNS)].get('Target'))))
        for c in root.iter('{%s}c' % MAIN):
            f = c.find('{%s}f' % MAIN)
            if f is None:
                continue
            v = c.find('{%s}v' % MAIN)
            cells[c.get('r')] = {'f': f.text or '', 'fattrs': dict(f.attrib), 'attrs': dict(c.attrib),
                                 'v': None if v is None else (v.text or '')}
        out[s.get('name')] = cells
    return out


def make_xlsx_protected(out, n):
    """n >= 0: the price sheet is protected; n < 0: no price sheet and the structure is locked."""
    n = int(n)
    openpyxl_book(out, n)
    z = zipfile.ZipFile(out)
    wb, _, _ = workbook_parts(z)
    if n >= 0:
        part, _, _ = price_part(out)
        rewrite_zip(out, {part: lambda x: x.replace('</sheetData>', '</sheetData><sheetProtection sheet="1" objects="1" scenarios="1"/>')})
    else:
        rewrite_zip(out, {wb: lambda x: re.sub(r'<workbookProtection\s*/>', '<workbookProtection lockStructure="1"/>', x)})


def make_xlsx_app_props(out, n):
    """With docProps/app.xml listing the sheets, as Excel writes it."""
    openpyxl_book(out, int(n))
    app = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
           '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties" '
           'xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"><Application>Microsoft Excel</Application>'
           '<HeadingPairs><vt:vector size="2" baseType="variant"><vt:variant><vt:lpstr>工作表</vt:lpstr></vt:variant>'
           '<vt:variant><vt:i4>2</vt:i4></vt:variant></vt:vector></HeadingPairs>'
           '<TitlesOfParts><vt:vector size="2" baseType="lpstr"><vt:lpstr>客户</vt:lpstr><vt:lpstr>说明</vt:lpstr></vt:vector></TitlesOfParts>'
           '<AppVersion>16.0300</AppVersion></Properties>')
    z = zipfile.ZipFile(out)
    names = z.namelist()
    z.close()
    edits = {}
    extra = {}
    if 'docProps/app.xml' in names:
        edits['docProps/app.xml'] = lambda x: app
    else:
        extra['docProps/app.xml'] = app
    rewrite_zip(out, edits, extra)


def make_xls_styled(out, n):
    """Price sheet with an earlier export of 2 rows whose B2 is bold, row 6 formatted bold
    with no cells, column D formatted italic."""
    import xlwt
    w = xlwt.Workbook()
    w.add_sheet('客户').write(0, 0, '客户名称')
    price = w.add_sheet(PRICE)
    bold = xlwt.easyxf('font: bold on')
    italic = xlwt.easyxf('font: italic on')
    for k, title in enumerate(['序列', '产品名称', '型号规格', '单位', '装箱数', '单价']):
        price.write(0, k, title)
    for r in (1, 2):
        price.write(r, 0, r)
        price.write(r, 1, '旧产品%d' % r, bold if r == 1 else xlwt.Style.default_style)
    price.row(5).set_style(bold)
    price.col(3).set_style(italic)
    w.save(out)


def make_xlsx_styled(out, n):
    """The same as xls-styled, written by openpyxl."""
    import openpyxl
    from openpyxl.styles import Font
    w = openpyxl.Workbook()
    w.active.title = '客户'
    w.active['A1'] = '客户名称'
    price = w.create_sheet(PRICE)
    for k, title in enumerate(['序列', '产品名称', '型号规格', '单位', '装箱数', '单价']):
        price.cell(1, k + 1, title)
    for r in (2, 3):
        price.cell(r, 1, r - 1)
        price.cell(r, 2, '旧产品%d' % (r - 1))
    price['B2'].font = Font(bold=True)
    price.row_dimensions[6].font = Font(bold=True)
    price.column_dimensions['D'].font = Font(italic=True)
    w.save(out)


def make_xlsx_variant(out, kind):
    """Price sheets as other writers lay them out, written as XML text:
    implicit  rows and cells without positions
    prefixed  the spreadsheet namespace under a prefix (x:worksheet), as .NET writers do
    empty     an empty <sheetData/>
    inline    inline-string cells, cells with a style number the workbook lacks (where the
              export writes), a comment between the rows, rich text in the shared strings"""
    openpyxl_book(out, 0)
    part, wb, d = price_part(out)
    main = 'xmlns="%s"' % MAIN
    if kind == 'implicit':
        rows = ''.join('<row>' + ''.join('<c><v>%d</v></c>' % (r * 10 + c) for c in range(8)) + '</row>'
                       for r in range(1, 31))
        sheet = '<worksheet %s><dimension ref="A1:H30"/><sheetData>%s</sheetData></worksheet>' % (main, rows)
    elif kind == 'prefixed':
        rows = ''.join('<x:row r="%d"><x:c r="A%d"><x:v>%d</x:v></x:c><x:c r="G%d" t="inlineStr"><x:is><x:t>备注%d</x:t></x:is></x:c></x:row>'
                       % (r, r, r, r, r) for r in range(1, 31))
        sheet = ('<x:worksheet xmlns:x="%s"><x:dimension ref="A1:G30"/><x:sheetData>%s</x:sheetData>'
                 '<x:pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></x:worksheet>'
                 % (MAIN, rows))
    elif kind == 'empty':
        sheet = '<worksheet %s><dimension ref="A1"/><sheetData/></worksheet>' % main
    elif kind == 'inline':
        # The style number only where the export writes (readers choke on it elsewhere).
        rows = ''.join('<row r="%d" spans="1:7"><c r="A%d" t="inlineStr"><is><t>旧%d</t></is></c>'
                       '<c r="B%d"%s><v>%d</v></c><c r="G%d" t="inlineStr"><is><t xml:space="preserve"> 备注 </t></is></c></row>'
                       % (r, r, r, r, ' s="999"' if r <= 11 else '', r, r) for r in range(1, 31))
        rows = rows.replace('<row r="15"', '<!-- 中间的注释 --><row r="15"')
        sheet = '<worksheet %s><dimension ref="A1:G30"/><sheetData>%s</sheetData></worksheet>' % (main, rows)
    edits = {part: lambda x: '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' + sheet}
    if kind == 'inline':
        sst_part = d + 'sharedStrings.xml'
        edits[sst_part] = lambda x: x.replace('</sst>', '<si><r><rPr><b/></rPr><t>粗体</t></r><r><t>和普通</t></r></si>'
                                               '<si><t>只</t><rPh sb="0" eb="1"><t>zhi</t></rPh></si></sst>')
    rewrite_zip(out, edits)


MAKERS = {
    'xls-book': make_xls_book,
    'xls-crafted': make_xls_crafted,
    'xls-protected-book': make_xls_protected_book,
    'xls-numbers-only': make_xls_numbers_only,
    'xls-rich-strings': make_xls_rich_strings,
    'xlsx-book': make_xlsx_book,
    'xlsx-shared': make_xlsx_shared,
    'xlsx-array': make_xlsx_array,
    'xlsx-cached': make_xlsx_cached,
    'xlsx-protected': make_xlsx_protected,
    'xlsx-app-props': make_xlsx_app_props,
    'xls-styled': make_xls_styled,
    'xlsx-styled': make_xlsx_styled,
    'xlsx-variant': make_xlsx_variant,
}


def main(argv):
    cmd = argv[1]
    if cmd == 'read':
        out = read_xls(argv[2]) if is_ole(argv[2]) else read_xlsx(argv[2])
    elif cmd == 'check':
        out = check_xls(argv[2]) if is_ole(argv[2]) else check_xlsx(argv[2])
    elif cmd == 'same':
        out = same_xls(*argv[2:5]) if is_ole(argv[2]) else same_xlsx(*argv[2:5])
    elif cmd == 'cells':
        out = read_cells(argv[2], argv[3], argv[4:])
    elif cmd == 'results':
        out = stored_results(argv[2])
    elif cmd == 'formulas':
        out = formulas_xls(argv[2], argv[3])
    elif cmd == 'make':
        MAKERS[argv[2]](argv[3], argv[4] if len(argv) > 4 else 0)
        out = 'ok'
    else:
        raise SystemExit('unknown command ' + cmd)
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == '__main__':
    main(sys.argv)
