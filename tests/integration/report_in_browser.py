#!/usr/bin/env python3
"""A report of the sample school as a browser shows it.

    report_in_browser.py CHROMIUM import|export REPORT.html ARTIFACTS_DIR

Renders the page in headless Chromium, keeps a screenshot in ARTIFACTS_DIR
for a person to look at, and checks the rendered page: its sections, the
counts it states, the rows it marks, and that the page made no network
request (read from Chromium's own network log, where the page's requests
are the ones with an initiator; the browser's background traffic has none),
besides holding nothing that could fetch or run anything."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile


def render(chromium, report, artifacts):
    """Screenshot path, rendered DOM, and the URLs the page asked for."""
    profile = tempfile.mkdtemp(prefix="pontevia-chromium-")
    netlog = os.path.join(profile, "netlog.json")
    url = "file://" + os.path.abspath(report)
    common = [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
              "--disable-background-networking", "--user-data-dir=" + profile,
              "--window-size=1000,1400"]
    try:
        shot = os.path.join(artifacts, os.path.basename(report).replace(".html", ".png"))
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


def check_import(dom, failures):
    for section in ["Informe de importación del horario", "Códigos sin resolver",
                    "Días y horas sin franja", "Coincidencias que revisar",
                    "Horas por grupo y materia", "Horarios de los grupos", "Horarios del profesorado", "Horarios de las aulas"]:
        if section not in dom:
            failures.append("falta la sección «%s»" % section)
    sessions = re.search(r"<td>Sesiones escritas</td><td>(\d+)</td>", dom)
    if not sessions or int(sessions.group(1)) == 0:
        failures.append("no dice cuántas sesiones se escribieron")
    if dom.count('<table class="horario">') < 3:
        failures.append("faltan los horarios semanales")
    if "<th>Horas en ASIGT</th>" not in dom:
        failures.append("no compara las sesiones colocadas con las horas de ASIGT")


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


def main():
    chromium, kind, report, artifacts = sys.argv[1:5]
    if not shutil.which(chromium):
        print("falta %s (paquete chromium); ejecute scripts/setup" % chromium)
        return 1
    os.makedirs(artifacts, exist_ok=True)
    shot, dom, requested = render(chromium, report, artifacts)

    failures = []
    if not os.path.getsize(shot) > 10000:
        failures.append("la captura está vacía")
    {"import": check_import, "export": check_export}[kind](dom, failures)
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
