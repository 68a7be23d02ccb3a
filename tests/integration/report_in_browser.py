#!/usr/bin/env python3
"""The import report of the sample school as a browser shows it.

    report_in_browser.py CHROMIUM REPORT.html ARTIFACTS_DIR

Renders the page in headless Chromium, keeps a screenshot in ARTIFACTS_DIR
for a person to look at, and checks the rendered page: its sections, the
counts it states, and that nothing in it can fetch or run anything (no
script, no external address: a page with neither makes no request)."""
import os
import re
import shutil
import subprocess
import sys
import tempfile


def main():
    chromium, report, artifacts = sys.argv[1:4]
    if not shutil.which(chromium):
        print("falta %s (paquete chromium); ejecute scripts/setup" % chromium)
        return 1
    os.makedirs(artifacts, exist_ok=True)
    profile = tempfile.mkdtemp(prefix="pontevia-chromium-")
    url = "file://" + os.path.abspath(report)
    common = [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
              "--user-data-dir=" + profile, "--window-size=1000,1400"]
    try:
        shot = os.path.join(artifacts, os.path.basename(report).replace(".html", ".png"))
        subprocess.run(common + ["--screenshot=" + shot, url], check=True, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        dom = subprocess.run(common + ["--dump-dom", url], check=True, timeout=120,
                             capture_output=True).stdout.decode("utf-8")
    finally:
        shutil.rmtree(profile, ignore_errors=True)

    failures = []
    if not os.path.getsize(shot) > 10000:
        failures.append("la captura está vacía")
    for section in ["Informe de importación del horario", "Códigos sin resolver",
                    "Días y horas sin franja", "Coincidencias que revisar",
                    "Horarios de los grupos", "Horarios del profesorado", "Horarios de las aulas"]:
        if section not in dom:
            failures.append("falta la sección «%s»" % section)
    sessions = re.search(r"<td>Sesiones escritas</td><td>(\d+)</td>", dom)
    if not sessions or int(sessions.group(1)) == 0:
        failures.append("no dice cuántas sesiones se escribieron")
    if dom.count('<table class="horario">') < 3:
        failures.append("faltan los horarios semanales")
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
