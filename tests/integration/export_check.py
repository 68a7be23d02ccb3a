#!/usr/bin/env python3
"""End-to-end checks of `pontevia export`, run by CTest.

  export_check.py fixture PONTEVIA TDBF_DUMP DATA_DIR
      Exports DATA_DIR/centre.xml with DATA_DIR/niveles.csv into a fresh
      working folder and compares every table, field by field, with
      DATA_DIR/expected_tables.txt, as Free Pascal's TDbf reads them (the
      field layout is read from the DBF header here); MATIB is also walked
      through its "ABREV" tag.

  export_check.py failures PONTEVIA DATA_DIR
      Runs the command in every way that must fail and checks the exit
      status, the message, and that the working folder is left byte for byte
      as it was.

  export_check.py second-export PONTEVIA SCHOOL.xml LEVELS.csv
      Exports SCHOOL.xml with LEVELS.csv, then again with no levels file and
      no terminal: the second run must ask for nothing, say every course was
      remembered, and leave every table byte for byte as the first did.
"""
import fcntl
from html import unescape
import os
import re
import shutil
import subprocess
import sys
import tempfile

FAILURES = []



def fnv1a64(data):
    """The hash the journal records for a file's content (64-bit FNV-1a)."""
    h = 0xcbf29ce484222325
    for byte in data:
        h = ((h ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h

def fail(message):
    FAILURES.append(message)
    print("FALLO: " + message)


def check(condition, message):
    if not condition:
        fail(message)
    return condition


def run(args, stdin=subprocess.DEVNULL):
    p = subprocess.run(args, stdin=stdin, capture_output=True)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")


def read_expected(path):
    """{name: (fields, rows)} from the hand-worked file."""
    tables = {}
    current = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                current = line[1:-1]
                tables[current] = (None, [])
                continue
            fields, rows = tables[current]
            values = line.split("|")
            if fields is None:
                tables[current] = (values, rows)
            else:
                rows.append(values)
    return tables


def header_fields(dbf_path):
    """(name, type, width) of each field, straight from the DBF header."""
    with open(dbf_path, "rb") as f:
        data = f.read()
    fields = []
    offset = 32
    while data[offset] != 0x0D:
        name = data[offset:offset + 11].split(b"\0")[0].decode("ascii")
        fields.append((name, chr(data[offset + 11]), data[offset + 16]))
        offset += 32
    return fields


def dbf_rows(dbf_path):
    """Every record's character fields, blank-trimmed, straight from the file."""
    with open(dbf_path, "rb") as f:
        data = f.read()
    count = int.from_bytes(data[4:8], "little")
    start = int.from_bytes(data[8:10], "little")
    length = int.from_bytes(data[10:12], "little")
    rows = []
    for r in range(count):
        record = data[start + r * length:start + (r + 1) * length]
        offset, values = 1, []
        for _, _, width in header_fields(dbf_path):
            values.append(record[offset:offset + width].decode("cp1252").rstrip())
            offset += width
        rows.append(values)
    return rows


def tdbf_records(tdbf_dump, folder, table):
    """Records as TDbf reads them: a list of {field: text}."""
    code, out, err = run([tdbf_dump, folder, table + ".DBF"])
    if not check(code == 0, "tdbf_dump %s: %s" % (table, err)):
        return []
    records = {}
    for line in out.splitlines():
        n, field, *value = line.split(" ", 2)
        value = value[0] if value else ""
        records.setdefault(int(n), {})[field] = value
    return [records[n] for n in sorted(records)]


def decode(field_type, value):
    if field_type == "C":
        return bytes.fromhex(value).decode("cp1252")
    return value


def check_fixture(pontevia, tdbf_dump, data):
    tmp = tempfile.mkdtemp(prefix="pontevia-export-")
    try:
        work = os.path.join(tmp, "HTEMP")
        os.mkdir(work)
        code, out, err = run([pontevia, "export", os.path.join(data, "centre.xml"),
                              "--workdir", work, "--levels", os.path.join(data, "niveles.csv")])
        if not check(code == 0, "exit %d: %s" % (code, err)):
            return
        for table, count in [("ASIGNOMT", 8), ("PROFT", 3), ("AULAT", 3), ("CURSOST", 4),
                             ("GRUPOST", 4), ("MATIB", 5), ("ASIGT", 7), ("DIASHORAST", 0)]:
            check(any(line.split()[:2] == [table, str(count)] for line in out.splitlines()),
                  "the summary does not give %s %d:\n%s" % (table, count, out))
        # The staff post without "curta" is reported with its line.
        check("PLACA" in err and "curta" in err and "19" in err,
              "no warning for the missing attribute:\n" + err)
        # The report is where the summary says, with that warning in its row
        # and the levels said to come from the file.
        report = os.path.join(work, "Informe de exportación.html")
        check("Informe: " + report in out.splitlines(), "the report's path is not printed:\n" + out)
        with open(report, encoding="utf-8") as f:
            html = f.read()
        check("<td>19</td><td>PLACA</td><td>curta</td>" in html, "the warning's row is not in the report")
        check("<td>archivo de niveles</td>" in html, "the levels file is not named as the levels' origin")
        # The count in the summary is every warning told, the command line's
        # own (the levels file) and the run's alike.
        with open(os.path.join(data, "niveles.csv"), encoding="utf-8") as f:
            levels_text = f.read()
        extra_levels = os.path.join(tmp, "niveles_de_mas.csv")
        with open(extra_levels, "w", encoding="utf-8") as f:
            f.write(levels_text.rstrip("\n") + "\nNO-ESTA;ESO;1\n")
        again = os.path.join(tmp, "HTEMP2")
        os.mkdir(again)
        code2, out2, err2 = run([pontevia, "export", os.path.join(data, "centre.xml"),
                                 "--workdir", again, "--levels", extra_levels])
        told = sum(1 for line in err2.splitlines() if line.startswith("Aviso: "))
        counted = [line for line in out2.splitlines() if line.startswith("Avisos: ")]
        # Two warnings of the school itself (a post without abbreviation, a
        # subject whose course GestIB's file lacks) and one of the levels file.
        check(code2 == 0 and told == 3 and counted == ["Avisos: 3"],
              "the summary counts %s, but %d warnings were told:\n%s" % (counted, told, err2))
        # The warnings told before the run starts (an export a dead run left
        # halfway put right, a levels line with a character the tables
        # cannot hold) are in the report too, once each, in the same words.
        third = os.path.join(tmp, "HTEMP3")
        staging = "Pontevia-00000000000000a1.tmp"
        os.makedirs(os.path.join(third, staging))
        moved_in = b"a table the dead run had just moved in"
        body = ("pontevia-journal 2\nstaging %s\nbackup \nbackups-existed 0\n"
                "new ASIGNOMT.DBF %d %016x\nend\n" % (staging, len(moved_in), fnv1a64(moved_in)))
        with open(os.path.join(third, "Pontevia.journal"), "wb") as f:
            f.write(body.encode() + b"check %016x\n" % fnv1a64(body.encode()))
        with open(os.path.join(third, "ASIGNOMT.DBF"), "wb") as f:
            f.write(moved_in)
        odd_levels = os.path.join(tmp, "niveles_raros.csv")
        with open(odd_levels, "w", encoding="utf-8") as f:
            f.write(levels_text.rstrip("\n") + "\nC1;ESO→;1\n")
        code3, out3, err3 = run([pontevia, "export", os.path.join(data, "centre.xml"),
                                 "--workdir", third, "--levels", odd_levels])
        told = [line[len("Aviso: "):] for line in err3.splitlines() if line.startswith("Aviso: ")]
        with open(os.path.join(third, "Informe de exportación.html"), encoding="utf-8") as f:
            html3 = f.read()
        rows = re.findall(r'<tr class="aviso"><td>\d*</td><td>\w*</td><td>\w*</td><td>(.*?)</td></tr>',
                          html3)
        check(code3 == 0 and len(told) == 5 and "Avisos: 5" in out3.splitlines(),
              "exit %d, %d warnings told:\n%s%s" % (code3, len(told), out3, err3))
        check([unescape(r) for r in rows] == told,
              "the report's warnings are not the ones told:\n%s\n%s" % (rows, told))
        check(any("se interrumpió" in t for t in told) and any("no pueden guardar" in t for t in told),
              "the recovery and the levels file's reading notes were not told:\n" + err3)

        expected = read_expected(os.path.join(data, "expected_tables.txt"))
        for table, (fields, rows) in expected.items():
            if " by tag " in table:
                continue
            layout = header_fields(os.path.join(work, table + ".DBF"))
            check([f[0] for f in layout] == fields,
                  "%s fields %s, expected %s" % (table, [f[0] for f in layout], fields))
            types = {name: t for name, t, _ in layout}
            got = [[decode(types[f], r.get(f, "<missing>")) for f in fields]
                   for r in tdbf_records(tdbf_dump, work, table)]
            check(len(got) == len(rows), "%s has %d records, expected %d" % (table, len(got), len(rows)))
            for i, (g, want) in enumerate(zip(got, rows)):
                for f, gv, wv in zip(fields, g, want):
                    check(gv == wv, "%s record %d field %s: %r, expected %r" % (table, i + 1, f, gv, wv))

        # MATIB through its production index, as Horalia opens it. On Linux
        # TDbf looks for the index with a lower-case extension (Windows finds
        # MATIB.MDX whatever the case), so it reads a scratch copy that has it.
        scratch = os.path.join(tmp, "tdbf")
        os.mkdir(scratch)
        shutil.copy(os.path.join(work, "MATIB.DBF"), scratch)
        shutil.copy(os.path.join(work, "MATIB.MDX"), os.path.join(scratch, "MATIB.mdx"))
        code, out, err = run([tdbf_dump, scratch, "MATIB.DBF", "ABREV", "ABREV"])
        if check(code == 0, "tdbf_dump MATIB ABREV: " + err):
            lines = out.splitlines()
            check("INDEXNAME ABREV" in lines, "TDbf did not open the tag ABREV:\n" + out)
            keys = [bytes.fromhex(line.split(" ")[2]).decode("cp1252") if len(line.split(" ")) > 2 else ""
                    for line in lines if line.split(" ")[0].isdigit()]
            want = [r[0] for r in expected["MATIB by tag ABREV"][1]]
            check(keys == want, "MATIB in ABREV order: %s, expected %s" % (keys, want))
        check(not os.path.exists(os.path.join(work, "Pontevia.tmp")), "the staging folder was left")

        # A trial over that export changes no table and leaves its own report.
        before = snapshot(work)
        code, out, err = run([pontevia, "export", os.path.join(data, "centre.xml"), "--workdir", work,
                              "--levels", os.path.join(data, "niveles.csv"), "--dry-run"])
        check(code == 0, "--dry-run: exit %d: %s" % (code, err))
        trial = os.path.join(work, "Informe de exportación (prueba).html")
        check("Informe: " + trial in out.splitlines(), "--dry-run does not print its report:\n" + out)
        after = snapshot(work)
        check(after.pop("Informe de exportación (prueba).html", None) is not None, "no trial report")
        check(after == before, "--dry-run changed the working folder")
    finally:
        shutil.rmtree(tmp)


def snapshot(folder):
    files = {}
    for root, dirs, names in os.walk(folder):
        for d in dirs:
            files[os.path.relpath(os.path.join(root, d), folder) + "/"] = b""
        for n in names:
            with open(os.path.join(root, n), "rb") as f:
                files[os.path.relpath(os.path.join(root, n), folder)] = f.read()
    return files


def check_failures(pontevia, data):
    tmp = tempfile.mkdtemp(prefix="pontevia-export-")
    try:
        work = os.path.join(tmp, "HTEMP")
        os.mkdir(work)
        source = os.path.join(data, "centre.xml")
        levels = os.path.join(data, "niveles.csv")
        code, _, err = run([pontevia, "export", source, "--workdir", work, "--levels", levels])
        if not check(code == 0, "first export failed: " + err):
            return
        before = snapshot(work)

        def write(name, text, encoding="utf-8"):
            path = os.path.join(tmp, name)
            with open(path, "w", encoding=encoding) as f:
                f.write(text)
            return path

        bad = write("roto.xml", "<?xml version='1.0'?>\n<CENTRE>\n  <MATERIES>\n</CENTRE>\n")
        foreign = write("horari.xml", "<?xml version='1.0'?><HORARI><SESSIONS/></HORARI>")
        no_courses_levels = write("sin_cabecera.csv", "C1,ESO,1\n")
        short_levels = write("cortos.csv", "codi,nivel,curso\nC1,ESO\n")
        partial_levels = write("parcial.csv", "codi,nivel,curso\nC1,ESO,1\n")
        control_levels = write("control.csv", "codi,nivel,curso\nC1,ESO,1\nC2,BA\0TX,2\n")
        marked = os.path.join(tmp, "marca.xml")
        with open(source, "rb") as f:
            xml = f.read()
        with open(marked, "wb") as f:
            # The mark of UTF-8 on a file whose text is not UTF-8.
            f.write(b"\xEF\xBB\xBF" + xml)
        fifo = os.path.join(tmp, "tuberia.xml")
        os.mkfifo(fifo)
        cases = [
            ("UTF-8 mark on text that is not UTF-8", [marked, "--workdir", work], 4,
             ["marca.xml", "marca de UTF-8"]),
            ("not well-formed", [bad, "--workdir", work], 4, ["roto.xml", "línea"]),
            ("not a GestIB school", [foreign, "--workdir", work], 4, ["HORARI", "CENTRE"]),
            ("missing source", [os.path.join(tmp, "no.xml"), "--workdir", work], 1, ["No existe archivo"]),
            ("source is a folder", [tmp, "--workdir", work], 1, ["No es un archivo", "carpeta"]),
            ("source is a FIFO", [fifo, "--workdir", work], 1, ["No es un archivo", "tubería"]),
            ("levels file is a folder", [source, "--workdir", work, "--levels", tmp], 1,
             ["No es un archivo", "carpeta"]),
            ("no working folder", [source], 2, ["--workdir"]),
            ("unknown option", [source, "--workdir", work, "--rapido"], 2, ["--rapido"]),
            ("bad --lines", [source, "--workdir", work, "--lines", "quizas"], 2, ["--lines"]),
            ("two sources", [source, source, "--workdir", work], 2, []),
            ("missing working folder", [source, "--workdir", os.path.join(tmp, "NOHAY")], 5,
             ["NOHAY", "--workdir", "no la crea"]),
            ("missing levels file", [source, "--workdir", work, "--levels", os.path.join(tmp, "no.csv")],
             1, ["No existe archivo"]),
            ("levels file without header", [source, "--workdir", work, "--levels", no_courses_levels],
             4, ["línea 1"]),
            ("levels line with two columns", [source, "--workdir", work, "--levels", short_levels],
             4, ["línea 2"]),
            ("levels line with a NUL", [source, "--workdir", work, "--levels", control_levels],
             4, ["línea 3", "control"]),
        ]
        # Levels not remembered from an earlier export (the folder is new):
        # what is missing stops the run and nothing is written.
        fresh = os.path.join(tmp, "NUEVA")
        os.mkdir(fresh)
        for why, args, want_code, in_message in [
            ("courses left incomplete", [source, "--workdir", fresh, "--levels", partial_levels], 3,
             ["C2", "C3", "C4", "--force-incomplete"]),
            ("no levels and no terminal", [source, "--workdir", fresh], 3, ["C1"]),
        ]:
            code, out, err = run([pontevia, "export"] + args)
            check(code == want_code, "%s: exit %d, expected %d\n%s" % (why, code, want_code, err))
            for part in in_message:
                check(part in err, "%s: %r not in the message:\n%s" % (why, part, err))
            check(os.listdir(fresh) == [], why + ": the new working folder is not empty")
        for why, args, want_code, in_message in cases:
            code, out, err = run([pontevia, "export"] + args)
            check(code == want_code, "%s: exit %d, expected %d\n%s" % (why, code, want_code, err))
            for part in in_message:
                check(part in err, "%s: %r not in the message:\n%s" % (why, part, err))
            check(snapshot(work) == before, why + ": the working folder changed")

        # Over an earlier export every course is remembered: no levels file
        # is needed, and the summary says where the levels came from.
        code, out, err = run([pontevia, "export", source, "--workdir", work, "--lines", "no"])
        check(code == 0, "remembered levels: exit %d\n%s" % (code, err))
        check("4 cursos tomaron su nivel y curso de la exportación anterior" in out,
              "remembered levels not in the summary:\n" + out)
        before = snapshot(work)

        # A table Horalia holds open is found before anything is replaced.
        with open(os.path.join(work, "GRUPOST.DBF"), "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            code, out, err = run([pontevia, "export", source, "--workdir", work, "--levels", levels])
        check(code == 5, "locked table: exit %d\n%s" % (code, err))
        check("GRUPOST.DBF" in err, "the locked table is not named:\n" + err)
        check(snapshot(work) == before, "locked table: the working folder changed")

        for flag in ["--help", "--version"]:
            code, out, _ = run([pontevia, "export", flag])
            check(code == 0 and out, flag + " failed")

        # The levels file names courses by their GestIB codes, also those
        # longer than CURSOST's 20-character CODI; two codes that CURSOST
        # cannot tell apart are one course, the first line winning.
        long_code = "C1-PRIMER-ESO-GRUP-A-2026"
        with open(source, "rb") as f:
            xml = f.read().replace(b'codi="C1"', b'codi="' + long_code.encode() + b'"')
        long_source = os.path.join(tmp, "largo.xml")
        with open(long_source, "wb") as f:
            f.write(xml)
        long_levels = write("largos.csv", "codi,nivel,curso\n" + long_code + ",ESO,1\n" +
                            long_code[:20] + "-OTRO,XXX,9\nC2,BATX,2\nC3,CFGM,1\n"
                            "C4,CFGMXX,2345\n")
        code, out, err = run([pontevia, "export", long_source, "--workdir", work, "--levels",
                              long_levels, "--lines", "no"])
        check(code == 0, "long course code: exit %d\n%s" % (code, err))
        check("no está en el archivo de GestIB" not in err, "long course code not matched:\n" + err)
        check("línea 3" in err and "20 primeros caracteres" in err,
              "two codes sharing 20 characters not reported:\n" + err)
        check("«CFGMXX»" in err and "«2345»" in err, "cut level or course not reported:\n" + err)
        records = dbf_rows(os.path.join(work, "CURSOST.DBF"))
        check(records[0][2:] == ["ESO", "1"], "long course code took %r" % (records[0],))

        check(os.path.isdir(os.path.join(work, "Copias")), "no backup of the replaced tables")

        # The forced exit goes on with what is there (in a folder with no
        # earlier export, so nothing is remembered).
        code, out, err = run([pontevia, "export", source, "--workdir", fresh, "--levels", partial_levels,
                              "--force-incomplete", "--lines", "no"])
        check(code == 0, "--force-incomplete: exit %d\n%s" % (code, err))
        check("ASIGT" in out and "Salida forzada" in out, "--force-incomplete summary:\n" + out)

        # A hand-written journal that names Horalia's solution, another table
        # and Copias: the trial and the import refuse it, naming the journal,
        # and no file of a folder with two exports and a backup changes.
        hostile = os.path.join(tmp, "HOSTIL")
        os.mkdir(hostile)
        for _ in range(2):
            code, _, err = run([pontevia, "export", source, "--workdir", hostile, "--levels", levels])
            check(code == 0, "export into the hostile journal's folder failed: " + err)
        with open(os.path.join(hostile, "SOLUC.DBF"), "wb") as f:
            f.write(b"la solucion de Horalia")
        with open(os.path.join(hostile, "Pontevia.journal"), "w") as f:
            f.write("pontevia-journal 1\nstaging Copias\nbackup \nbackups-existed 0\n"
                    "new SOLUC.DBF\nnew ASIGNOMT.DBF\nend\n")
        untouched = snapshot(hostile)
        check(any(name.startswith("Copias" + os.sep) and not name.endswith("/") for name in untouched),
              "the hostile journal's folder has no backup to lose")
        for what, args in [("export --dry-run", ["export", source, "--workdir", hostile, "--levels", levels,
                                                 "--dry-run"]),
                           ("import", ["import", os.path.join(tmp, "SolucioHorari.xml"), "--workdir", hostile])]:
            code, _, err = run([pontevia] + args)
            check(code == 5 and "Pontevia.journal" in err,
                  "%s with a hostile journal: exit %d\n%s" % (what, code, err))
            check(snapshot(hostile) == untouched, "%s with a hostile journal changed the folder" % what)
    finally:
        shutil.rmtree(tmp)


def check_second_export(pontevia, school, levels):
    """A second export of a school over its first asks for nothing (no levels
    file, no terminal to type at) and leaves the same tables, byte for byte."""
    tmp = tempfile.mkdtemp(prefix="pontevia-second-")
    try:
        work = os.path.join(tmp, "HTEMP")
        os.mkdir(work)
        code, out, err = run([pontevia, "export", school, "--workdir", work, "--levels", levels,
                              "--lines", "yes"])
        if not check(code == 0, "first export: exit %d: %s" % (code, err)):
            return
        first = snapshot(work)
        code, out, err = run([pontevia, "export", school, "--workdir", work, "--lines", "yes"])
        if not check(code == 0, "second export without levels: exit %d: %s" % (code, err)):
            return
        courses = len(levels_lines(levels))
        check("%d cursos tomaron su nivel y curso de la exportación anterior." % courses in out.splitlines(),
              "the summary does not say the %d courses were remembered:\n%s" % (courses, out))
        second = snapshot(work)
        tables = [name for name in first if name.upper().endswith((".DBF", ".MDX"))]
        check(len(tables) == 9, "the first export left %s" % sorted(first))
        for name in tables:
            check(second.get(name) == first[name], "%s differs after the second export" % name)
    finally:
        shutil.rmtree(tmp)


def levels_lines(path):
    with open(path, encoding="utf-8") as f:
        return [line for line in f.read().splitlines()[1:] if line.strip()]


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "second-export":
        check_second_export(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 5 and sys.argv[1] == "fixture":
        check_fixture(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 4 and sys.argv[1] == "failures":
        check_failures(sys.argv[2], sys.argv[3])
    else:
        print(__doc__)
        return 2
    if FAILURES:
        print("%d comprobaciones fallidas" % len(FAILURES))
        return 1
    print("correcto")
    return 0


if __name__ == "__main__":
    sys.exit(main())
