#!/usr/bin/env python3
"""The judge panel: every independent dBase reader Debian packages reads the
tables our engine writes, and each must show every record with the right
values; the readers that know the production index must also walk MATIB's
tag in key order and find its keys. Run by the interop.panel.* CTest tests.

  panel.py setup DIR WRITE_SAMPLES SCHOOL_GENERATOR PONTEVIA
      Writes, once for all readers, into a fresh DIR: the sample tables
      (every field kind and width), MATIB at every size in SIZES plus a few
      drawn at random (printed; PONTEVIA_PANEL_SEED replays a draw), and the
      eight tables of an export of a generated school. Beside each table
      NAME.expected holds what a reader must show (see interop_check.py).

  panel.py values READER DIR TOOL=PATH...
      READER reads every table; each must match NAME.expected.

  panel.py index READER DIR TOOL=PATH...
      READER walks the tag of every table with a production index; see
      check_index_* below for what each reader is asked.

A reader that cannot do something (most read no MDX) says so in its output:
nothing is skipped silently.
"""
import os
import random
import re
import shutil
import subprocess
import sys
import time
from decimal import Decimal, InvalidOperation

from interop_check import key_order, run, same

HERE = os.path.dirname(os.path.abspath(__file__))

# Where a B-tree of 10-byte keys (63 to a block) changes shape: empty, one
# leaf, a full leaf, two leaves, the most a root over leaves holds, one more,
# and around the next levels.
SIZES = [0, 1, 63, 64, 3969, 3970, 4032, 4033, 8000]
RANDOM_SIZES = 3
RANDOM_MAX = 12000


# ---------------------------------------------------------------- setup

def read_header(path):
    """(fields, records) straight from the bytes of a DBF, deleted records too;
    fields as (name, type, width, indexed)."""
    with open(path, "rb") as f:
        data = f.read()
    count = int.from_bytes(data[4:8], "little")
    header_len = int.from_bytes(data[8:10], "little")
    record_len = int.from_bytes(data[10:12], "little")
    fields = []
    offset = 32
    while data[offset] != 0x0D:
        name = data[offset:offset + 11].split(b"\0")[0].decode("ascii")
        fields.append((name, chr(data[offset + 11]), data[offset + 16], data[offset + 31] == 1))
        offset += 32
    records = [data[header_len + i * record_len:header_len + (i + 1) * record_len]
               for i in range(count)]
    return fields, records


def number_text(text):
    """A number in the panel's form: whole digits, or a comma and no
    trailing zeros; empty for a blank field."""
    text = text.strip()
    if not text:
        return ""
    try:
        value = Decimal(text.replace(",", "."))
    except InvalidOperation:
        return "?" + text
    if value == value.to_integral_value():
        return str(int(value))
    return format(value.normalize(), "f").replace(".", ",")


def raw_expected(path):
    """What a reader must show for a table, from its bytes: the reference
    for the tables of an export, whose values come from a whole school."""
    fields, records = read_header(path)
    lines = []
    n = 0
    for record in records:
        if record[:1] == b"*":
            continue
        n += 1
        offset = 1
        for name, kind, width, _ in fields:
            raw = record[offset:offset + width]
            offset += width
            if kind == "C":
                shown = raw.rstrip(b" ").hex().upper()
            elif kind in "NF":
                shown = number_text(raw.decode("ascii"))
            elif kind == "L":
                shown = {"T": "T", "t": "T", "Y": "T", "y": "T",
                         "F": "F", "f": "F", "N": "F", "n": "F"}.get(raw.decode("latin-1"), "")
            else:
                shown = "?" + raw.hex()
            lines.append(f"{n} {name} {shown}\n")
    return "".join(lines)


def draw_sizes():
    seed = os.environ.get("PONTEVIA_PANEL_SEED")
    seed = int(seed) if seed else int(time.time() * 1000) % 1000000007
    rng = random.Random(seed)
    drawn = sorted(rng.randint(2, RANDOM_MAX) for _ in range(RANDOM_SIZES))
    return drawn, (f"Tamaños al azar de MATIB: {' '.join(map(str, drawn))} "
                   f"(para repetirlos: PONTEVIA_PANEL_SEED={seed})")


def cmd_setup(args):
    folder, write_samples, school_generator, pontevia = args
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    cases = []

    samples = os.path.join(folder, "samples")
    os.makedirs(samples)
    run([write_samples, samples])
    # MATIB and VACIA of the samples are the sizes 5000 and 0, already
    # covered by the sizes below.
    for name in open(os.path.join(samples, "tables.txt")).read().split():
        if name not in ("MATIB", "VACIA"):
            cases.append(("samples", name))

    drawn, replay = draw_sizes()
    sizes = SIZES + drawn
    print(replay)
    # Every reader's test repeats it, so that its failure alone can be replayed.
    with open(os.path.join(folder, "replay.txt"), "w") as f:
        f.write(replay + "\n")
    for size in sizes:
        sub = f"matib_{size}"
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
        run([write_samples, "--matib", str(size), os.path.join(folder, sub)])
        cases.append((sub, "MATIB"))

    export = os.path.join(folder, "export")
    os.makedirs(export)
    school = os.path.join(folder, "centre.xml")
    levels = os.path.join(folder, "niveles.csv")
    run([school_generator, "--scale", "1", "--seed", "8", school, "--levels", levels])
    run([pontevia, "export", school, "--workdir", export, "--levels", levels, "--lines", "yes"])
    for table in ["ASIGNOMT", "PROFT", "AULAT", "CURSOST", "GRUPOST", "MATIB", "ASIGT", "DIASHORAST"]:
        with open(os.path.join(export, table + ".expected"), "w") as f:
            f.write(raw_expected(os.path.join(export, table + ".DBF")))
        cases.append(("export", table))

    with open(os.path.join(folder, "cases.txt"), "w") as f:
        for sub, table in cases:
            f.write(f"{sub} {table}\n")
    print(f"{len(cases)} tablas escritas en {folder}")
    return True


# ---------------------------------------------------------------- values

def hex_text(text, encoding="cp1252"):
    return text.rstrip(" ").encode(encoding).hex().upper()


def logical_text(text):
    return {"T": "T", "F": "F", "t": "T", "f": "F", "1": "T", "0": "F"}.get(text.strip(), "")


def shown(kind, text, encoding="cp1252"):
    if kind == "C":
        return hex_text(text, encoding)
    if kind in "NF":
        return number_text(text)
    if kind == "L":
        return logical_text(text)
    return "?" + text


def lines_of(fields, records, encoding="cp1252"):
    """The panel's form of records given as lists of texts, one per field."""
    out = []
    for n, values in enumerate(records, start=1):
        for (name, kind, _, _), value in zip(fields, values):
            out.append(f"{n} {name} {'' if value is None else shown(kind, value, encoding)}\n")
    return "".join(out)


def read_ogrinfo(tools, folder, table, fields):
    # GDAL takes language driver 0x57 as ISO-8859-1 and hands out UTF-8:
    # encoding back as ISO-8859-1 gives the bytes of the file.
    out = subprocess.run(["ogrinfo", "-ro", "-al", "-q", os.path.join(folder, table + ".DBF")],
                         capture_output=True, check=True).stdout.decode("utf-8")
    records = []
    pattern = re.compile(r"^  (\w+) \([\w ]+\) = (.*)$")
    for line in out.split("\n"):
        if line.startswith("OGRFeature("):
            records.append({})
            continue
        m = pattern.match(line)
        if m and records:
            records[-1][m.group(1)] = None if m.group(2) == "(null)" else m.group(2)
    return lines_of(fields, [[r.get(f[0]) for f in fields] for r in records], "latin-1")


def unescape_copy(value):
    if value == "\\N":
        return None
    return re.sub(r"\\(.)", lambda m: {"t": "\t", "n": "\n", "r": "\r", "\\": "\\"}.get(m.group(1), m.group(1)),
                  value)


def read_pgdbf(tools, folder, table, fields):
    out = subprocess.run(["pgdbf", "-s", "cp1252", "-C", "-D", "-T", "-P",
                          os.path.join(folder, table + ".DBF")],
                         capture_output=True, check=True).stdout.decode("utf-8")
    lines = out.split("\n")
    start = next(i for i, l in enumerate(lines) if l.startswith("\\COPY"))
    records = []
    for line in lines[start + 1:]:
        if line == "\\.":
            break
        records.append([unescape_copy(v) for v in line.split("\t")])
    return lines_of(fields, records)


def read_dbview(tools, folder, table, fields):
    # Browse mode prints each field at its full width, so the record is cut
    # by the widths rather than by the delimiter, which text may hold.
    out = subprocess.run(["dbview", "-b", "-d", "|", os.path.join(folder, table + ".DBF")],
                         capture_output=True, check=True).stdout.decode("latin-1")
    records = []
    for line in out.split("\n")[:-1]:
        values, offset = [], 0
        for _, _, width, _ in fields:
            values.append(line[offset:offset + width])
            offset += width + 1
        records.append(values)
    return lines_of(fields, records, "latin-1")


def read_dumprecs(tools, folder, table, fields):
    out = subprocess.run(["dumprecs", os.path.join(folder, table + ".DBF")],
                         capture_output=True, check=True).stdout.decode("latin-1")
    records = []
    pattern = re.compile(r"^(\w) (\w+) = '(.*)'$")
    for line in out.split("\n"):
        if line.startswith("REC NUMBER "):
            records.append({})
            continue
        m = pattern.match(line)
        if m and records:
            records[-1][m.group(2)] = m.group(3)
    return lines_of(fields, [[r.get(f[0]) for f in fields] for r in records], "latin-1")


def dumper(command):
    def read(tools, folder, table, fields):
        return run([part.format(**tools) for part in command] + [folder, table + ".DBF"])
    return read


# Each reader, how it is run, and what it legitimately shows differently
# from the others; the panel says so in its output rather than hiding it.
VALUE_READERS = {
    "tdbf": (dumper(["{tdbf_dump}"]), []),
    "xbase": (dumper(["perl", os.path.join(HERE, "xbase_dump.pl")]), []),
    "dbfread": (dumper(["{python3}", os.path.join(HERE, "dbfread_dump.py")]), []),
    "pydbf": (dumper(["{python3}", os.path.join(HERE, "pydbf_dump.py")]), []),
    "ogrinfo": (read_ogrinfo, [
        "GDAL toma el controlador de idioma 0x57 como ISO-8859-1: los bytes 0x80-0x9F "
        "(€, œ, Ÿ, comillas tipográficas) salen como caracteres de control; "
        "se comparan los bytes",
        "GDAL quita los blancos del principio de un texto"]),
    "pgdbf": (read_pgdbf, ["pgdbf muestra un lógico en blanco (sin valor) como falso"]),
    "dbview": (read_dbview, []),
    "xbase64": (read_dumprecs, []),
}

# The program each reader needs, and the Debian package that brings it.
PROGRAMS = {
    "xbase": ("perl", "libdbd-xbase-perl"),
    "ogrinfo": ("ogrinfo", "gdal-bin"),
    "pgdbf": ("pgdbf", "pgdbf"),
    "dbview": ("dbview", "dbview"),
    "xbase64": ("dumprecs", "libxbase64-bin"),
}

NO_INDEX = {
    "dbfread": "dbfread no lee índices .MDX",
    "pydbf": "python3-dbf no lee índices .MDX de dBase IV",
    "ogrinfo": "GDAL abre la DBF sola: no lee índices .MDX",
    "pgdbf": "pgdbf no lee índices .MDX (solo crea índices en PostgreSQL)",
    "dbview": "dbview no lee índices .MDX",
    "xbase64": "xbase64 3.x (Debian 12) lee DBF, NDX y NTX, no MDX",
}


def adjust(reader, text, fields):
    """The expected text as a reader with a known difference (its notes in
    VALUE_READERS) shows it."""
    if reader == "ogrinfo":
        # Leading blanks dropped: the leading "20" pairs of a text in hex.
        texts = {name for name, kind, _, _ in fields if kind == "C"}
        return re.sub(r"^(\d+ (\w+) )((?:20)+)", lambda m: m.group(1) if m.group(2) in texts else m.group(0),
                      text, flags=re.M)
    if reader == "pgdbf":
        logicals = {name for name, kind, _, _ in fields if kind == "L"}
        return re.sub(r"^(\d+ (\w+) )$", lambda m: m.group(1) + ("F" if m.group(2) in logicals else ""),
                      text, flags=re.M)
    return text


def load_cases(folder):
    with open(os.path.join(folder, "replay.txt"), encoding="utf-8") as f:
        print(f.read(), end="")
    with open(os.path.join(folder, "cases.txt")) as f:
        return [tuple(line.split()) for line in f if line.strip()]


def parse_tools(args):
    tools = {"python3": sys.executable}
    for arg in args:
        key, _, value = arg.partition("=")
        tools[key] = value
    return tools


def cmd_values(args):
    reader, folder, tools = args[0], args[1], parse_tools(args[2:])
    read, notes = VALUE_READERS[reader]
    if reader in PROGRAMS and not shutil.which(PROGRAMS[reader][0]):
        print(f"FALLO {reader}: falta {PROGRAMS[reader][0]} (paquete {PROGRAMS[reader][1]}); "
              "ejecute scripts/setup")
        return False
    for note in notes:
        print(f"nota  {reader}: {note}")
    if reader in NO_INDEX:
        print(f"nota  {reader}: {NO_INDEX[reader]}; se comprueban solo los valores")
    ok = True
    for sub, table in load_cases(folder):
        where = os.path.join(folder, sub)
        fields, _ = read_header(os.path.join(where, table + ".DBF"))
        with open(os.path.join(where, table + ".expected"), encoding="ascii") as f:
            expected = f.read()
        try:
            got = read(tools, where, table, fields)
        except (subprocess.CalledProcessError, SystemExit) as e:
            print(f"FALLO {sub}/{table}: {reader} no pudo leer la tabla: {str(e)[:300]}")
            ok = False
            continue
        ok &= same(f"{sub}/{table}", got, adjust(reader, expected, fields))
    return ok


# ---------------------------------------------------------------- index

def indexed_cases(folder):
    """(sub, table, field) of every table whose DBF marks a field as
    indexed; our writer names the tag after its field."""
    cases = []
    for sub, table in load_cases(folder):
        fields, _ = read_header(os.path.join(folder, sub, table + ".DBF"))
        for name, _, width, indexed in fields:
            if indexed:
                cases.append((sub, table, name, width))
    return cases


def tag_expectations(path, field, width):
    """The walk in key order and, for every distinct key, the record a
    search must find: the first of that key in key order."""
    fields, records = read_header(path)
    offset = 1
    for name, _, w, _ in fields:
        if name == field:
            break
        offset += w
    walk = [f"0 {n} {r[offset:offset + width].rstrip(b' ').hex().upper()}"
            for n, r in enumerate(records, start=1) if r[:1] != b"*"]
    walk = key_order(walk, width)
    first = {}
    for line in walk:
        _, recno, *key = line.split(" ")
        first.setdefault(key[0] if key else "", recno)
    return walk, first


def scratch_copy(folder, sub, table, scratch_root):
    scratch = os.path.join(scratch_root, sub)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    shutil.copy(os.path.join(folder, sub, table + ".DBF"), scratch)
    shutil.copy(os.path.join(folder, sub, table + ".MDX"), scratch)
    return scratch


def blank_seeks(lines, first):
    """The SEEK lines of a dump, the blank key (searched as "20") named as
    the empty key it is in `first`."""
    return [l.replace("SEEK 20 ", "SEEK  ", 1) if l.startswith("SEEK 20 ") and "" in first else l
            for l in lines if l.startswith("SEEK ")]


def check_seeks(label, got_lines, first):
    """Every key must be found, at the first record of that key in key order.
    Both readers that search (TDbf, XBase::Index) compare keys byte by byte,
    as the tree is sorted, so lower-case and accented keys are found too."""
    wrong = []
    for line in got_lines:
        _, key, found = line.split(" ")
        if found != first[key]:
            if len(wrong) < 10:
                print(f"FALLO {label}: la búsqueda de {key} da {found}, debería dar {first[key]}")
            wrong.append(key)
    if len(got_lines) != len(first):
        print(f"FALLO {label}: {len(got_lines)} búsquedas de {len(first)} claves")
        return False
    if wrong:
        print(f"FALLO {label}: {len(wrong)} búsquedas fallan en total")
        return False
    print(f"ok    {label}: {len(got_lines)} búsquedas")
    return True


def edits_for(walk, width, records):
    """Keys TDbf appends (all over the tree, before the first and after the
    last, duplicates) and records whose key it changes; and the walk
    expected afterwards."""
    present = sorted({l.split(" ")[2] for l in walk if len(l.split(" ")) > 2 and l.split(" ")[2]})
    added = ["20", "41", "7A7A7A"] + present[::max(1, len(present) // 150)]
    changes = {}
    for recno in range(1, records + 1, max(1, records // 40)):
        changes[recno] = ["", "5A5A", "4130", "4D"][recno % 4] if recno % 4 else present[-1] if present else "42"
    entries = {int(l.split(" ")[1]): (l.split(" ")[2] if len(l.split(" ")) > 2 else "") for l in walk}
    for recno, key in changes.items():
        entries[recno] = key
    for i, key in enumerate(added, start=1):
        entries[records + i] = key
    want = key_order([f"0 {r} {k}" for r, k in entries.items()], width)
    args = added + [f"{r}={k}" for r, k in changes.items()]
    return args, want


def same_keys(label, got, want, width):
    """Like same() for walks ("<n> <recno> <hexkey>") after TDbf changed the
    tree: the keys must come in the same order and every record must be
    there, but TDbf puts a key it inserts among equal keys without regard to
    record number, so within a run of equal keys any order is accepted."""
    def keys(lines):
        return [" ".join(l.split(" ")[2:]) for l in lines]

    if keys(got) != keys(want):
        return same(label, "\n".join(got), "\n".join(want))
    return same(label, "\n".join(key_order(got, width)), "\n".join(key_order(want, width)))


def check_index_tdbf(folder, tools, scratch_root, sub, table, field, width):
    label = f"{sub}/{table}"
    walk, first = tag_expectations(os.path.join(folder, sub, table + ".DBF"), field, width)
    header = ["TAGS 1", f"INDEXNAME {field}", f"INDEXFIELDS {field}"]
    scratch = scratch_copy(folder, sub, table, scratch_root)
    dump = [tools["tdbf_dump"], scratch, table + ".DBF", field, field]

    # On Linux TDbf looks for NAME.mdx in lower case and, without it,
    # silently keeps the file order: first prove the check can fail.
    control = run(dump).splitlines()
    if control[:3] == header:
        print(f"FALLO {label}: sin {table}.mdx en minúsculas TDbf no debería abrir la etiqueta")
        return False
    shutil.copy(os.path.join(scratch, table + ".MDX"), os.path.join(scratch, table + ".mdx"))

    keys = sorted(first)
    out = run(dump + ["--backward"] + [k if k else "20" for k in keys]).splitlines()
    forward = [l for l in out if l[:1].isdigit()]
    backward = [l for l in out if l.startswith("B ")]
    seeks = blank_seeks(out, first)
    ok = same(f"{label}: TDbf abre la etiqueta {field}", "\n".join(out[:3]), "\n".join(header))
    ok &= same(f"{label}: TDbf recorre {len(walk)} claves hacia delante", "\n".join(forward), "\n".join(walk))
    reverse = [f"B {i} {' '.join(l.split(' ')[1:])}" for i, l in enumerate(reversed(walk), start=1)]
    ok &= same(f"{label}: TDbf recorre la etiqueta hacia atrás", "\n".join(backward), "\n".join(reverse))
    ok &= check_seeks(f"{label}: TDbf busca cada clave", seeks, first)

    args, want = edits_for(walk, width, len(walk))
    out = run(dump + ["--backward", "--append"] + args).splitlines()
    grown = [l for l in out if l[:1].isdigit()]
    back = [l for l in out if l.startswith("B ")]
    ok &= same_keys(f"{label}: TDbf añade {sum('=' not in a for a in args)} registros, cambia "
                    f"{sum('=' in a for a in args)} claves y recorre la etiqueta", grown, want, width)
    ok &= same_keys(f"{label}: ... y hacia atrás", [l[2:] for l in back], list(reversed(want)), width)
    got = run([tools["mdx_dump"], os.path.join(scratch, table + ".mdx"), field]).splitlines()
    ok &= same_keys(f"{label}: nuestro lector recorre la etiqueta que TDbf cambió", got, want, width)
    shutil.rmtree(scratch, ignore_errors=True)
    return ok


def check_index_xbase(folder, tools, scratch_root, sub, table, field, width):
    label = f"{sub}/{table}"
    walk, first = tag_expectations(os.path.join(folder, sub, table + ".DBF"), field, width)
    keys = sorted(first)
    out = run(["perl", os.path.join(HERE, "xbase_dump.pl"), os.path.join(folder, sub), table + ".DBF",
               field, field] + [k if k else "20" for k in keys]).splitlines()
    forward = [l for l in out if l[:1].isdigit()]
    seeks = blank_seeks(out, first)
    ok = same(f"{label}: XBase::Index recorre {len(walk)} claves", "\n".join(forward), "\n".join(walk))
    return check_seeks(f"{label}: XBase::Index busca cada clave", seeks, first) and ok


def check_index_ours(folder, tools, scratch_root, sub, table, field, width):
    label = f"{sub}/{table}"
    walk, first = tag_expectations(os.path.join(folder, sub, table + ".DBF"), field, width)
    mdx = os.path.join(folder, sub, table + ".MDX")
    # Our reader's walk refuses leaves at different depths, a cycle or a
    # block past the end of the file, so a clean walk proves those too.
    ok = same(f"{label}: nuestro lector recorre {len(walk)} claves",
              run([tools["mdx_dump"], mdx, field]), "".join(l + "\n" for l in walk))
    shape = dict(line.split(" ", 1) for line in run([tools["mdx_dump"], mdx, field, "--shape"]).splitlines())
    shape = {k: int(v) for k, v in shape.items()}
    print(f"      {label}: profundidad {shape['DEPTH']}, {shape['LEAVES']} hojas (la más llena con "
          f"{shape['FULLEST_LEAF']} claves), {shape['INTERIOR']} bloques interiores (el más lleno con "
          f"{shape['FULLEST_INTERIOR']} claves), {shape['MAXKEYS']} claves como mucho por bloque")
    # An interior block full to max keys reads as a leaf to TDbf (and, we
    # must assume, to other dBase code): dBase never fills one past max - 1.
    if shape["FULLEST_INTERIOR"] >= shape["MAXKEYS"]:
        print(f"FALLO {label}: un bloque interior tiene {shape['FULLEST_INTERIOR']} claves; "
              f"debe tener menos de {shape['MAXKEYS']}")
        ok = False
    if shape["FULLEST_LEAF"] > shape["MAXKEYS"]:
        print(f"FALLO {label}: una hoja tiene {shape['FULLEST_LEAF']} claves, más de {shape['MAXKEYS']}")
        ok = False
    keys = sorted(first)
    out = run([tools["mdx_dump"], mdx, field, "--seek"] + [k if k else "20" for k in keys]).splitlines()
    return check_seeks(f"{label}: nuestro lector busca cada clave", blank_seeks(out, first), first) and ok


INDEX_READERS = {"tdbf": check_index_tdbf, "xbase": check_index_xbase, "ours": check_index_ours}


def cmd_index(args):
    reader, folder, tools = args[0], args[1], parse_tools(args[2:])
    scratch_root = os.path.join(folder, "scratch_" + reader)
    ok = True
    for sub, table, field, width in indexed_cases(folder):
        try:
            ok &= INDEX_READERS[reader](folder, tools, scratch_root, sub, table, field, width)
        except SystemExit as e:  # a reader that failed to run: go on with the other tables
            print(f"FALLO {sub}/{table}: {str(e)[:300]}")
            ok = False
    shutil.rmtree(scratch_root, ignore_errors=True)
    return ok


def main():
    commands = {"setup": cmd_setup, "values": cmd_values, "index": cmd_index}
    if len(sys.argv) < 3 or sys.argv[1] not in commands:
        raise SystemExit(__doc__)
    started = time.time()
    ok = commands[sys.argv[1]](sys.argv[2:])
    print(f"{'ok' if ok else 'FALLO'} en {time.time() - started:.1f} s")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
