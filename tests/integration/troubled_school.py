#!/usr/bin/env python3
"""The road of a school with troubles, for its reports to be looked at.

    troubled_school.py BIN_DIR WORK_DIR DATA_DIR

DATA_DIR holds centro_con_problemas.xml and niveles_con_problemas.csv.
1. The school as it was before its course C5 existed is exported with the
   levels file (which has a repeated line, courses GestIB lacks and a
   character the tables cannot hold).
2. The school as it is now is exported at a terminal: the three old courses
   come from the first export, C5 is typed (BATX, 1).
3. horalia-standin --clashes --troubles plays a careless Horalia: a random
   timetable full of overlaps, then codes no table has, sessions outside the
   frame and overlaps of each kind; the import writes its report.
Leaves in WORK_DIR: htemp/Informe de exportación.html (the second export),
primera_exportacion.html (the first one's, kept by the second in Copias) and
saga/Informe de importación.html."""
import glob
import os
import re
import shutil
import subprocess
import sys


def run(cmd, **kwargs):
    print("$ " + " ".join(cmd), flush=True)
    subprocess.run(cmd, check=True, timeout=120, **kwargs)


def at_a_terminal(cmd, typed):
    """Runs cmd with a terminal as its input, `typed` already typed there."""
    print("$ " + " ".join(cmd) + "   (escribiendo %r)" % typed, flush=True)
    import pty  # POSIX only, as this whole road
    master, slave = pty.openpty()
    try:
        p = subprocess.Popen(cmd, stdin=slave)
        os.close(slave)
        slave = -1
        os.write(master, typed.encode("utf-8"))
        if p.wait(timeout=120) != 0:
            raise SystemExit("%s terminó con %d" % (cmd[0], p.returncode))
    finally:
        if slave >= 0:
            os.close(slave)
        os.close(master)


def main():
    bin_dir, work, data = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    for folder in ["htemp", "saga"]:
        os.makedirs(os.path.join(work, folder))
    os.chdir(work)
    pontevia = os.path.join(bin_dir, "pontevia")
    with open(os.path.join(data, "centro_con_problemas.xml"), encoding="utf-8") as f:
        school = f.read()
    with open("saga/centro.xml", "w", encoding="utf-8") as f:
        f.write(school)
    before = re.sub(r'\s*<MATERIA [^>]*curs="C5"[^>]*/>', "", school)
    before = re.sub(r'\s*<CURS codi="C5".*?</CURS>', "", before, flags=re.S)
    with open("saga/centro_antes.xml", "w", encoding="utf-8") as f:
        f.write(before)

    run([pontevia, "export", "saga/centro_antes.xml", "--workdir", "htemp",
         "--levels", os.path.join(data, "niveles_con_problemas.csv"), "--lines", "yes"])
    # The lines of the first export are replaced, as they were before the
    # export learnt to keep them: the road's reports count the proposal's.
    at_a_terminal([pontevia, "export", "saga/centro.xml", "--workdir", "htemp", "--lines", "yes",
                   "--keep-lines", "no"],
                  "BATX\n1\n")
    first = glob.glob("htemp/Copias/*/Informe de exportación.html")
    if len(first) != 1:
        raise SystemExit("la segunda exportación no ha guardado el informe de la primera en Copias")
    shutil.copy(first[0], "primera_exportacion.html")

    run([os.path.join(bin_dir, "horalia-standin"), "--workdir", "htemp", "--clashes", "--troubles",
         "--seed", "2"])
    with open("saga/elegido.txt", "w") as f:
        f.write("elegido por el usuario\n")
    run([pontevia, "import", "saga/elegido.txt", "--workdir", "htemp"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
