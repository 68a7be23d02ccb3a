#!/usr/bin/env python3
"""A report of the sample school as a browser shows it.

    report_in_browser.py CHROMIUM KIND REPORT.html ARTIFACTS_DIR [SHOT_NAME [HEIGHT]]

KIND is import or export for the sample school; import-troubled,
export-troubled and export-troubled-first for the school with troubles
(troubled_school.py). Renders the page in headless Chromium, keeps a
screenshot (SHOT_NAME.png, else named after the report; HEIGHT pixels tall,
1400 unless told) in ARTIFACTS_DIR for a person to look at, and checks the
rendered page: its sections, the
counts it states, the rows it marks, and that the page made no network
request (read from Chromium's own network log, where the page's requests
are the ones with an initiator; the browser's background traffic has none),
besides holding nothing that could fetch or run anything. An import report
is also printed to PDF (kept beside the screenshot): after the pages of the
summary and the problems, each weekly grid takes exactly one page of its
own (counted with pdfinfo, read with pdftotext); and it names the staff as
PROFT names them (read from the working folder, htemp beside the report's
folder)."""
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile


REPORT = None  # the page being checked, for the checks that read its tables


def render(chromium, report, artifacts, shot_name, height):
    """Screenshot path, rendered DOM, and the URLs the page asked for."""
    profile = tempfile.mkdtemp(prefix="pontevia-chromium-")
    netlog = os.path.join(profile, "netlog.json")
    url = "file://" + os.path.abspath(report)
    common = [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
              "--disable-background-networking", "--user-data-dir=" + profile,
              "--window-size=1000,%d" % height]
    try:
        shot = os.path.join(artifacts, shot_name + ".png")
        subprocess.run(common + ["--log-net-log=" + netlog, "--screenshot=" + shot, url],
                       check=True, timeout=120, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        with open(netlog, encoding="utf-8") as f:
            log = json.load(f)
        dom = subprocess.run(common + ["--dump-dom", url], check=True, timeout=120,
                             capture_output=True).stdout.decode("utf-8")
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    start_job = log["constants"]["logEventTypes"]["URL_REQUEST_START_JOB"]
    requested = [e["params"].get("url", "") for e in log["events"]
                 if e["type"] == start_job
                 and e.get("params", {}).get("initiator", "not an origin") != "not an origin"]
    return shot, dom, requested


def working_table(report, table, *fields):
    """Rows of `fields` of a table of the working folder beside the report's."""
    import dbfread  # Debian's python3-dbfread, as every test here uses
    path = os.path.join(os.path.dirname(os.path.abspath(report)), os.pardir, "htemp",
                        table + ".DBF")
    return [tuple((r[f] or "").strip() for f in fields)
            for r in dbfread.DBF(path, encoding="cp1252")]


def check_names(dom, report, failures):
    names = [n for (n,) in working_table(report, "PROFT", "NOMBRE") if n]
    shown = [n for n in names if html.escape(n, quote=False) in dom]
    if not names or len(shown) * 10 < len(names) * 9:
        failures.append("solo %d de %d profesores aparecen por su nombre" % (len(shown), len(names)))


def check_printed(chromium, report, artifacts, shot_name, dom, failures):
    """Front pages, then one page per grid, each grid whole on its page."""
    if not shutil.which("pdfinfo") or not shutil.which("pdftotext"):
        failures.append("faltan pdfinfo y pdftotext (paquete poppler-utils); ejecute scripts/setup")
        return
    pdf = os.path.join(artifacts, shot_name + ".pdf")
    profile = tempfile.mkdtemp(prefix="pontevia-chromium-")
    try:
        subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                        "--disable-background-networking", "--user-data-dir=" + profile,
                        "--no-pdf-header-footer", "--print-to-pdf=" + pdf,
                        "file://" + os.path.abspath(report)],
                       check=True, timeout=300, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    info = subprocess.run(["pdfinfo", pdf], check=True, capture_output=True, text=True).stdout
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    texts = subprocess.run(["pdftotext", "-layout", pdf, "-"], check=True, capture_output=True,
                           text=True).stdout.split("\f")
    titles = [" ".join(html.unescape(t).split())
              for t in re.findall(r'<section class="rejilla"[^>]*>.*?<h3>(.*?)</h3>', dom, re.S)]
    if not titles:
        failures.append("el informe no tiene ningún horario semanal")
        return
    def on(page, title):
        return " ".join(texts[page].split()).find(title[:40]) >= 0
    front = next((i for i in range(len(texts)) if on(i, titles[0])), None)
    if front is None:
        failures.append("el primer horario («%s») no está en el PDF" % titles[0])
        return
    if pages != front + len(titles):
        failures.append("el PDF tiene %d páginas; con %d de resumen y problemas y %d horarios "
                        "deberían ser %d" % (pages, front, len(titles), front + len(titles)))
    split = [t for k, t in enumerate(titles) if front + k >= len(texts) or not on(front + k, t)]
    if split:
        failures.append("%d horarios no empiezan en su propia página, el primero «%s»"
                        % (len(split), split[0]))


def check_import(dom, failures):
    for section in ["Informe de importación del horario", "Códigos sin resolver",
                    "Días y horas sin franja", "Coincidencias que revisar",
                    "Horas por grupo y materia", "Horarios de los grupos", "Horarios del profesorado", "Horarios de las aulas"]:
        if section not in dom:
            failures.append("falta la sección «%s»" % section)
    sessions = re.search(r"<td>Sesiones escritas</td><td>(\d+)</td>", dom)
    if not sessions or int(sessions.group(1)) == 0:
        failures.append("no dice cuántas sesiones se escribieron")
    if len(re.findall(r'<table class="horario[ "]', dom)) < 3:
        failures.append("faltan los horarios semanales")
    if "<th>Horas en ASIGT</th>" not in dom:
        failures.append("no compara las sesiones colocadas con las horas de ASIGT")


def check_import_sample(dom, failures):
    check_import(dom, failures)
    # The demo's stand-in builds a timetable a school could use.
    if "No hay coincidencias." not in section(dom, "solapes"):
        failures.append("el horario del centro de ejemplo tiene coincidencias")


def check_export(dom, failures):
    for section in ["Informe de la exportación a Horalia", "Registros por tabla", "Avisos (",
                    "Cursos: nivel y curso", "Abreviaturas de las materias",
                    "Abreviaturas del profesorado", "Abreviaturas de las aulas",
                    "Abreviaturas de los grupos"]:
        if section not in dom:
            failures.append("falta la sección «%s»" % section)
    counts = dict(re.findall(r"<tr><td>([A-Z]+)</td><td>(\d+)</td>", dom))
    for table in ["ASIGNOMT", "PROFT", "AULAT", "CURSOST", "GRUPOST", "MATIB", "ASIGT"]:
        if int(counts.get(table, "0")) == 0:
            failures.append("no dice cuántos registros tiene %s" % table)
    if counts.get("DIASHORAST") != "0":
        failures.append("DIASHORAST debería quedar vacía")
    # Each code section states how many rows it has; the table must have them.
    for title, n in re.findall(r"Abreviaturas de (?:las|los|l) ?(\w+) \((\d+)\)", dom):
        if int(n) == 0:
            failures.append("ninguna abreviatura de %s" % title)
    # The sample school has subjects of one name in several courses: their
    # codes are numbered, marked and explained.
    marked = re.findall(r'<tr class="info">(.*?)</tr>', dom)
    if not any("se le ha añadido un número" in row for row in marked):
        failures.append("ninguna abreviatura numerada marcada y explicada")
    if "exportación anterior" not in dom and "archivo de niveles" not in dom:
        failures.append("no dice de dónde vienen los niveles y cursos")


def rows(dom, css_class):
    return re.findall(r'<tr class="%s">(.*?)</tr>' % css_class, dom, re.S)


def section(dom, heading_id):
    """The page from the heading `heading_id` to the next h2."""
    start = dom.find('<h2 id="%s">' % heading_id)
    if start < 0:
        return ""
    end = dom.find("<h2", start + 1)
    return dom[start:end if end > 0 else len(dom)]


def check_import_troubled(dom, failures):
    check_import(dom, failures)
    unresolved = section(dom, "codigos")
    # The unknown teacher's row names its class: the subject by its name in
    # ASIGNOMT, and the weekday.
    subjects = [n for (n,) in working_table(REPORT, "ASIGNOMT", "NOMBRE") if n]
    weekdays = ["lunes", "martes", "miércoles", "jueves", "viernes", "sábado", "domingo"]
    teacher_rows = [r for r in rows(unresolved, "aviso") if "código &lt;script&gt;" in r]
    if not any(any(html.escape(n, quote=False) in r for n in subjects)
               and any(d in r.lower() for d in weekdays) for r in teacher_rows):
        failures.append("la fila del profesor desconocido no nombra la materia y el día: %s"
                        % teacher_rows[:1])
    for what, code in [("profesor", "&lt;script&gt;"), ("grupo", "GRUPX"), ("aula", "AULA99"),
                       ("materia", "MATX")]:
        if not any("<td>%s con el código %s, que no está en" % (what, code) in r
                   for r in rows(unresolved, "aviso")):
            failures.append("no marca el código sin resolver %s %s" % (what, code))
    if "<script" in dom:
        failures.append("un código de SOLUC se ha vuelto marcado de la página")
    slots = rows(section(dom, "franjas"), "aviso")
    if len(slots) != 2 or not any("día 6, hora 1" in r for r in slots):
        failures.append("no marca las dos sesiones fuera de DIASHORAST: %s" % slots)
    day_zero = re.search(r"<td>Registros con día 0[^<]*</td><td>(\d+)</td>", dom)
    if not day_zero or int(day_zero.group(1)) == 0:
        failures.append("no dice cuántos registros de día 0 se han omitido")
    overlaps = section(dom, "solapes")
    faults, groups = rows(overlaps, "aviso"), rows(overlaps, "info")
    stated = re.search(r"(\d+) de un profesor o un aula en dos sesiones a la vez .*? y (\d+) de un grupo",
                       overlaps)
    if not stated or (int(stated.group(1)), int(stated.group(2))) != (len(faults), len(groups)):
        failures.append("las coincidencias que anuncia no son las que lista")
    for who, marked in [("profesor", faults), ("aula", faults), ("grupo", groups)]:
        if not any(r.startswith("<td>%s " % who) for r in marked):
            failures.append("ninguna coincidencia de %s marcada" % who)
    hours = section(dom, "horas")
    differ = rows(hours, "aviso")
    stated = re.search(r"(\d+) no coincide", hours)
    if not differ or not stated or int(stated.group(1)) != len(differ):
        failures.append("las horas que no coinciden con ASIGT no se marcan o no se cuentan bien")


def check_warnings(dom, failures):
    warnings = section(dom, "avisos")
    listed = rows(warnings, "aviso")
    stated = re.search(r"Avisos \((\d+)\)", warnings)
    if not stated or int(stated.group(1)) != len(listed):
        failures.append("el número de avisos no es el de las filas")
    return listed


def check_export_troubled(dom, failures):
    check_export(dom, failures)
    listed = check_warnings(dom, failures)
    for attribute, text in [("curta", "le falta la abreviatura"), ("descripcio", "no pueden guardar"),
                            ("codi", "repite el código"), ("descripcio", "le falta la descripción")]:
        if not any("<td>%s</td>" % attribute in r and text in r for r in listed):
            failures.append("falta el aviso «%s» con su atributo %s" % (text, attribute))
    # The codes the first export made are kept, and said to be; the new
    # course's groups are made now.
    if "Conservada: es la que le dio una exportación anterior" not in section(dom, "materias"):
        failures.append("no dice que las abreviaturas de la exportación anterior se conservan")
    if sum("Sin abreviatura" in r for r in rows(dom, "aviso")) != 3:
        failures.append("no marca en rojo la materia, la plaza y el aula sin abreviatura")
    courses = section(dom, "cursos")
    for origin, count in [("exportación anterior", 3), ("escrito en esta exportación", 1)]:
        if courses.count("<td>%s</td>" % origin) != count:
            failures.append("no dice que %d cursos vienen de «%s»" % (count, origin))
    if "&lt;script&gt;alert(1)&lt;/script&gt;" not in section(dom, "profesorado"):
        failures.append("el nombre de la plaza P3 no se muestra como texto")


def check_export_troubled_first(dom, failures):
    listed = check_warnings(dom, failures)
    # The export that made the codes says why each reads as it does.
    marked = rows(dom, "info")
    for why in ["se han tomado los 9 primeros y el último", "se han tomado los 9 primeros.",
                "se han tomado los 10 primeros", "los 8 primeros y los 2 últimos",
                "ya era del aula"]:
        if not any(why in r for r in marked):
            failures.append("ninguna abreviatura marcada y explicada así: «%s»" % why)
    courses = section(dom, "cursos")
    if courses.count("<td>archivo de niveles</td>") != 3:
        failures.append("no dice que los 3 cursos vienen del archivo de niveles")
    for text in ["línea 7: tiene caracteres que las tablas de Horalia no pueden guardar",
                 "ya aparece antes", "C7 no está en el archivo de GestIB"]:
        if not any(text in r for r in listed):
            failures.append("falta el aviso del archivo de niveles «%s»" % text)


def main():
    chromium, kind, report, artifacts = sys.argv[1:5]
    shot_name = sys.argv[5] if len(sys.argv) > 5 else os.path.basename(report)[:-len(".html")]
    height = int(sys.argv[6]) if len(sys.argv) > 6 else 1400
    if not shutil.which(chromium):
        print("falta %s (paquete chromium); ejecute scripts/setup" % chromium)
        return 1
    os.makedirs(artifacts, exist_ok=True)
    shot, dom, requested = render(chromium, report, artifacts, shot_name, height)

    failures = []
    if not os.path.getsize(shot) > 10000:
        failures.append("la captura está vacía")
    global REPORT
    REPORT = report
    {"import": check_import_sample, "export": check_export, "import-troubled": check_import_troubled,
     "export-troubled": check_export_troubled,
     "export-troubled-first": check_export_troubled_first}[kind](dom, failures)
    if kind == "import":  # the troubled school has too few staff to count
        check_names(dom, report, failures)
    if kind.startswith("import"):
        check_printed(chromium, report, artifacts, shot_name, dom, failures)
    for url in requested:
        failures.append("la página ha pedido %s" % url)
    with open(report, encoding="utf-8") as f:
        page = f.read()
    for pattern in [r"<script", r"<link", r"<img", r"<iframe", r"\bsrc\s*=", r"url\(",
                    r"href=\"(?!#)", r"https?:"]:
        if re.search(pattern, page, re.IGNORECASE):
            failures.append("la página podría pedir algo a la red: %s" % pattern)
    for f in failures:
        print("FALLO: " + f)
    if not failures:
        print("correcto; captura en " + shot)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
