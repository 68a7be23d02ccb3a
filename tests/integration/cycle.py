#!/usr/bin/env python3
"""A school's year with Pontevia: export, solve, change things on both sides,
export again, import the earlier solution; then the refusals.

    cycle.py BIN_DIR TDBF_DIR WORK_PARENT [--keep]

BIN_DIR holds pontevia, horalia-standin and school_generator; TDBF_DIR holds
cycle_tdbf and soluc_tdbf (Free Pascal's TDbf, a dBase writer that is not
ours). The tables are read back with python3-dbfread, also not ours. The
work happens in a temporary folder under WORK_PARENT, removed at the end
(kept with --keep). The programs run on Madrid's clock, as a school's do.

1. A generated school is exported, the stand-in solves it, the import writes
   the reference document; SOLUC is kept as the earlier solution.
2. Staff change, through TDbf, a subject's hours, a room's capacity, a
   group's shift and five assignment lines (teacher, room, hours, sessions).
3. GestIB gains a subject and a teacher placed before their namesakes and
   renames a teacher; the export is run again keeping the lines: no code
   moves, the new ones take no earlier code, every change made in Horalia
   is still there.
4. The earlier solution, imported through the new tables (with the day and
   hour frame Horalia fills again), gives every session the GestIB
   identifiers it had, and is told to be older.
5. GestIB replaces a room by a namesake: the newcomer does not inherit the
   code and no kept line names the room that left.
6. An empty SOLUC is not imported and a GestIB file with an empty CENTRE is
   not exported (exit 4), and neither changes a byte; an export that finds
   lines in ASIGT with no --keep-lines and no terminal names the option."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

import dbfread

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
        print("FALLO: " + message, flush=True)
    return ok


class Programs:
    def __init__(self, bin_dir, tdbf_dir):
        self.bin, self.tdbf = bin_dir, tdbf_dir
        self.env = dict(os.environ, TZ="Europe/Madrid")

    def run(self, program, *args, want=0):
        """Runs a program with no terminal; returns its output, stdout and stderr together."""
        folder = self.tdbf if program.endswith("_tdbf") else self.bin
        cmd = [os.path.join(folder, program)] + list(args)
        done = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, env=self.env, timeout=60)
        output = done.stdout.decode("utf-8", "replace")
        if done.returncode != want:
            print(output)
            raise SystemExit("FALLO: %s terminó con %d, se esperaba %d"
                             % (" ".join([program] + list(args)), done.returncode, want))
        return output


def table(folder, name):
    return list(dbfread.DBF(os.path.join(folder, name + ".DBF"), encoding="cp1252",
                            char_decode_errors="strict"))


# Each kind's table and its short code's field; CODI holds the GestIB id.
KINDS = {"ASIGNOMT": "COD", "PROFT": "ABREV", "AULAT": "ABREV", "GRUPOST": "ABREV"}


def code_maps(folder):
    """GestIB id -> short code, per table (activities apart from subjects)."""
    maps = {}
    for name, field in KINDS.items():
        maps[name] = {("actividad " if r.get("ESTAREA") else "") + r["CODI"]: r[field]
                      for r in table(folder, name)}
    return maps


def by_codi(folder, name):
    return {r["CODI"]: r for r in table(folder, name) if not r.get("ESTAREA")}


def line_key(line):
    return (line["CASIG"], line["CGRUP"], line["CPROF"], line["CAULA"], line["HORAS"],
            line["SESIONES"])


def sessions(path):
    return [s.attrib for s in ET.parse(path).getroot().iter("SESSIO")]


def snapshot(folder):
    """Every file's bytes under folder, every folder by name."""
    found = {}
    for root, dirs, files in os.walk(folder):
        for d in dirs:
            found[os.path.relpath(os.path.join(root, d), folder)] = None
        for name in files:
            with open(os.path.join(root, name), "rb") as f:
                found[os.path.relpath(os.path.join(root, name), folder)] = f.read()
    return found


def insert_before_first(xml, tag, element):
    at = xml.index("<%s " % tag)
    line_start = xml.rindex("\n", 0, at) + 1
    return xml[:line_start] + xml[line_start:at] + element + "\n" + xml[line_start:]


def set_attribute(xml, tag, codi, name, value):
    pattern = r'(<%s codi="%s"[^>]*? %s=")[^"]*(")' % (tag, codi, name)
    changed, n = re.subn(pattern, lambda m: m.group(1) + value + m.group(2), xml)
    assert n == 1, "no hay %s %s en el centro generado" % (tag, codi)
    return changed


def check_codes_kept(before, after, step, left=()):
    """Every element still in GestIB has the code it had; `left` (table, codi) are gone."""
    for name, codes in before.items():
        moved = ["%s %r -> %r" % (codi, code, after[name].get(codi)) for codi, code in codes.items()
                 if (name, codi) not in left and after[name].get(codi) != code]
        check(not moved, "%s: en %s, %d abreviaturas de antes han cambiado o faltan: %s"
              % (step, name, len(moved), "; ".join(moved[:3])))


def check_new_code(before, after, name, codi, step):
    code = after[name].get(codi)
    if check(code is not None, "%s: %s no tiene el nuevo %s" % (step, name, codi)):
        earlier = {c.lower() for c in before[name].values()}
        check(code and code.lower() not in earlier,
              "%s: el nuevo %s de %s tomó %r, una abreviatura de antes" % (step, codi, name, code))


def check_staff_changes_kept(htemp, step, renamed, edited_lines, lines_before):
    """What staff wrote in Horalia is in the tables of a later export."""
    subjects, rooms = by_codi(htemp, "ASIGNOMT"), by_codi(htemp, "AULAT")
    groups, teachers = by_codi(htemp, "GRUPOST"), by_codi(htemp, "PROFT")
    for what, got, want in [("HORAS de la materia 2000001", subjects["2000001"]["HORAS"], "2,5"),
                            ("MAXALUM del aula 4000002", rooms["4000002"]["MAXALUM"], 28),
                            ("TURNO del grupo 5000001", groups["5000001"]["TURNO"], "T"),
                            ("NOMBRE del profesor 3000001", teachers["3000001"]["NOMBRE"], renamed)]:
        check(got == want, "%s: %s es %r, se esperaba %r" % (step, what, got, want))
    lines_after = [line_key(r) for r in table(htemp, "ASIGT")]
    for line in edited_lines:
        check(line in lines_after, "%s: la línea editada %r no está en ASIGT" % (step, line))
    lost = [line for line in lines_before if line not in lines_after]
    check(not lost, "%s: %d líneas de antes no se han conservado, p. ej. %r"
          % (step, len(lost), lost[:1]))


def cycle(p, work):
    htemp, saga = os.path.join(work, "htemp"), os.path.join(work, "saga")
    os.makedirs(htemp)
    os.makedirs(saga)
    school, levels = os.path.join(work, "centre.xml"), os.path.join(work, "niveles.csv")
    chosen = os.path.join(saga, "elegido.xml")
    document = os.path.join(saga, "SolucioHorari.xml")
    soluc = os.path.join(htemp, "SOLUC.DBF")
    p.run("school_generator", "--scale", "1", "--seed", "13", school, "--levels", levels)
    shutil.copy(school, chosen)

    def export(source, *more, want=0):
        return p.run("pontevia", "export", source, "--workdir", htemp, "--levels", levels,
                     "--lines", "yes", *more, want=want)

    def import_(want=0):
        return p.run("pontevia", "import", chosen, "--workdir", htemp, want=want)

    # 1. First export, a solution, the reference document.
    export(school)
    p.run("horalia-standin", "--workdir", htemp, "--seed", "13")
    said = import_()
    check("anterior a la última exportación" not in said,
          "la primera importación, de una solución posterior a la exportación, la dice anterior")
    reference = sessions(document)
    earlier_soluc = os.path.join(work, "SOLUC_anterior.DBF")
    shutil.copy2(soluc, earlier_soluc)
    old = time.time() - 120  # solved two minutes before the next export
    os.utime(earlier_soluc, (old, old))
    # Every export empties the day and hour frame and Horalia fills it again
    # when it opens the tables; the import needs it. Horalia's frame is the
    # same each time, so its first one is put back after each export.
    frame = os.path.join(work, "DIASHORAST_de_Horalia.DBF")
    shutil.copy2(os.path.join(htemp, "DIASHORAST.DBF"), frame)

    def horalia_opens_the_tables():
        shutil.copy2(frame, os.path.join(htemp, "DIASHORAST.DBF"))

    first_codes = code_maps(htemp)

    # 2. Staff's changes in Horalia, written by TDbf.
    subj, prof, room, group = (first_codes[k] for k in KINDS)
    room_to_go = "4000001"  # "Aula de música 101", its namesake "... 113" holds the numbered code
    # (subject codi, group codi) -> teacher, room, hours, sessions
    lines_wanted = {
        ("2000001", "5000000"): (prof["3000000"], room[room_to_go], 3.0, "111"),
        ("2000000", "5000001"): (prof["3000001"], room["4000002"], 2.5, "21"),
        ("2000001", "5000002"): (prof["3000000"], room["4000002"], 5.0, "2111"),
        ("2000009", "5000003"): (prof["3000001"], room[room_to_go], 1.0, "1"),
        ("2000013", "5000004"): (prof["3000002"], room["4000003"], 6.0, "222"),
    }
    edits = []  # (table, record from 1, {field: value})
    for name, codi, field, value in [("ASIGNOMT", "2000001", "HORAS", "2,5"),
                                     ("AULAT", "4000002", "MAXALUM", 28),
                                     ("GRUPOST", "5000001", "TURNO", "T")]:
        number = [r["CODI"] for r in table(htemp, name)].index(codi) + 1
        edits.append((name, number, {field: value}))
    asigt = table(htemp, "ASIGT")
    edited_lines = []
    for (s, g), (teacher, classroom, hours, pattern) in lines_wanted.items():
        number = next(i for i, r in enumerate(asigt, 1)
                      if r["CASIG"] == subj[s] and r["CGRUP"] == group[g])
        values = {"CPROF": teacher, "CAULA": classroom, "HORAS": hours, "SESIONES": pattern}
        edits.append(("ASIGT", number, values))
        edited_lines.append((subj[s], group[g], teacher, classroom, hours, pattern))
    tables_before = {name: table(htemp, name) for name in ["ASIGNOMT", "AULAT", "GRUPOST", "ASIGT"]}
    edits_file = os.path.join(work, "cambios.tsv")
    with open(edits_file, "w", encoding="cp1252", newline="\n") as f:
        for name, number, values in edits:
            f.write("\t".join([name + ".DBF", str(number)] +
                              [str(x) for kv in values.items() for x in kv]) + "\n")
            print("Escrito con TDbf: %s registro %d: %s" % (name, number, values))
    p.run("cycle_tdbf", htemp, edits_file)
    for name, rows in tables_before.items():  # TDbf changed what we asked, nothing else
        for number, (was, now) in enumerate(zip(rows, table(htemp, name)), 1):
            asked = {f: v for t, n, values in edits if (t, n) == (name, number)
                     for f, v in values.items()}
            changed = {f: now[f] for f in now if now[f] != was[f]}
            if changed != asked:
                raise SystemExit("FALLO: TDbf no cambió %s registro %d como se pidió: %r en vez de %r"
                                 % (name, number, changed, asked))
    lines_before = [line_key(r) for r in table(htemp, "ASIGT")]

    # 3. GestIB's changes, then the export again keeping the lines.
    with open(school, encoding="utf-8") as f:
        xml = f.read()
    xml = insert_before_first(xml, "MATERIA", '<MATERIA codi="2999001" curs="100000" '
                              'descripcio="Lengua castellana (refuerzo)" curta="CAS"/>')
    xml = insert_before_first(xml, "PLACA", '<PLACA codi="3999001" '
                              'descripcio="Plaça nova de Música" curta="MUS"/>')
    renamed = "Plaça 2 de Llengua catalana (jubilació)"
    xml = set_attribute(xml, "PLACA", "3000001", "descripcio", renamed)
    with open(school, "w", encoding="utf-8") as f:
        f.write(xml)
    export(school, "--keep-lines", "yes")
    second_codes = code_maps(htemp)
    step = "segunda exportación"
    check_codes_kept(first_codes, second_codes, step)
    check_new_code(first_codes, second_codes, "ASIGNOMT", "2999001", step)
    check_new_code(first_codes, second_codes, "PROFT", "3999001", step)
    check_staff_changes_kept(htemp, step, renamed, edited_lines, lines_before)
    newcomer_lines = {line[1] for line in map(line_key, table(htemp, "ASIGT"))
                      if line[0] == second_codes["ASIGNOMT"].get("2999001")}
    course_groups = {r["ABREV"] for r in table(htemp, "GRUPOST") if r["CODICURS"] == "100000"}
    check(newcomer_lines == course_groups, "%s: la nueva materia tiene líneas para %s; sus grupos son %s"
          % (step, sorted(newcomer_lines), sorted(course_groups)))
    count = len(table(htemp, "ASIGT"))
    check(count == len(lines_before) + len(course_groups),
          "%s: ASIGT tiene %d líneas; se esperaban las %d de antes y %d de la nueva materia"
          % (step, count, len(lines_before), len(course_groups)))

    # 4. The earlier solution through the new tables.
    horalia_opens_the_tables()
    shutil.copy2(earlier_soluc, soluc)
    said = import_()
    check("anterior a la última exportación" in said,
          "la importación de la solución anterior no dice «anterior a la última exportación»:\n" + said)
    again = sessions(document)
    check(len(again) == len(reference), "la solución anterior da %d sesiones; la primera vez, %d"
          % (len(again), len(reference)))
    for i, (was, now) in enumerate(zip(reference, again), 1):
        if not check(was == now, "la sesión %d de la solución anterior era %r y ahora es %r"
                     % (i, was, now)):
            break

    # 5. A room leaves and a namesake comes.
    gone, newcomer = room[room_to_go], "4999001"
    xml, n = re.subn(r'<AULA codi="%s" (descripcio="[^"]*")/>' % room_to_go,
                     r'<AULA codi="%s" \1/>' % newcomer, xml)
    assert n == 1
    with open(school, "w", encoding="utf-8") as f:
        f.write(xml)
    export(school, "--keep-lines", "yes")
    third_codes = code_maps(htemp)
    step = "tercera exportación (aula sustituida)"
    check_codes_kept(first_codes, third_codes, step, left={("AULAT", room_to_go)})
    check_new_code(first_codes, third_codes, "AULAT", newcomer, step)
    lines_after = [line_key(r) for r in table(htemp, "ASIGT")]
    naming = [line for line in lines_after if line[3].lower() == gone.lower()]
    check(not naming, "%s: %d líneas de ASIGT aún nombran el aula que se fue (%r), p. ej. %r"
          % (step, len(naming), gone, naming[:1]))

    def room_blanked(line):
        return line[:3] + ("",) + line[4:] if line[3] == gone else line
    check_staff_changes_kept(htemp, step, renamed, [room_blanked(x) for x in edited_lines],
                             [room_blanked(x) for x in lines_before])

    # 6. Refusals: exit status, and nothing changed.
    empty_manifest = os.path.join(work, "sin_sesiones.tsv")
    with open(empty_manifest, "w") as f:
        f.write("dia\thora\tprof\tgrupo\taula\tasig\ttarea\n")
    empty_centre = os.path.join(work, "centro_vacio.xml")
    with open(empty_centre, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<CENTRE/>\n')
    refusals = [
        # what, prepare, run, exit status, folder that must not change, text the output names
        ("SOLUC sin registros", lambda: (horalia_opens_the_tables(),
                                        p.run("soluc_tdbf", htemp, empty_manifest, "4")),
         lambda want: import_(want), 4, work, "no ha generado el horario"),
        ("GestIB con <CENTRE/> vacío", None,
         lambda want: export(empty_centre, "--keep-lines", "yes", want=want), 4, work, None),
        ("líneas en ASIGT, sin --keep-lines ni terminal", None,
         lambda want: export(school, want=want), 0, None, "--keep-lines"),
    ]
    for what, prepare, command, status, kept, named in refusals:
        if prepare:
            prepare()
        before = snapshot(kept) if kept else None
        said = command(status)  # a wrong status ends the test there
        if kept:
            after = snapshot(kept)
            changed = sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))
            check(not changed, "%s: ha cambiado %s" % (what, ", ".join(changed[:5])))
        if named:
            check(named in said, "%s: la salida no nombra %s:\n%s" % (what, named, said))


def main():
    args = [a for a in sys.argv[1:] if a != "--keep"]
    if len(args) != 3:
        raise SystemExit("uso: cycle.py BIN_DIR TDBF_DIR WORK_PARENT [--keep]")
    bin_dir, tdbf_dir, parent = args
    os.makedirs(parent, exist_ok=True)
    work = tempfile.mkdtemp(prefix="ciclo-", dir=parent)
    started = time.time()
    try:
        cycle(Programs(bin_dir, tdbf_dir), work)
    finally:
        if "--keep" in sys.argv:
            print("Carpeta conservada: " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d comprobaciones fallidas" % len(failures))
        return 1
    print("Ciclo exportar, resolver, volver a exportar e importar: correcto (%.1f s)"
          % (time.time() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
