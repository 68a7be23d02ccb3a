#!/usr/bin/env python3
"""Checks that the rooms of src/ include each other only downwards.

Every `#include "room/file.h"` under src/ must name a file of its own room or
of a room on a lower floor below. A room that includes one on its own floor
or above would let the layers grow into each other: the core would reach a
window, a run would reach the other run, the report would reach a run
instead of the facts the runs hand it.

Usage: check_rooms.py [SRC_DIR]   (default: the src/ beside tools/)
Prints each arrow that goes up or sideways and exits 1; exits 0 when none.
"""

import pathlib
import re
import sys

# Top floor first. A room may include any room on a lower floor.
FLOORS = [
    ("app", "cli"),  # the front ends
    ("dialogs",),  # the Windows dialogs, opened by app
    ("report", "export", "import", "win"),  # the runs, their renderer, the window kit
    ("facts", "workdir"),  # what the runs gather and keep; the working folder's safety
    ("dbase", "xml"),
    ("files",),
    ("text",),
    ("base",),
]

# Sideways arrows allowed on purpose, by the file they reach. The working
# tables' schema describes files on disk, not the export that writes them:
# the import reads those tables and the reports name them and their fields
# through it, rather than keeping a second list.
ALLOWED = {
    ("import", "export/working_tables.h"),
    ("report", "export/working_tables.h"),
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/([^"]+)"')


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "src")
    floor_of = {room: floor for floor, rooms in enumerate(FLOORS) for room in rooms}
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        room = path.relative_to(src).parts[0]
        if room not in floor_of:
            faults.append(f"{path}: la carpeta {room} no figura en los pisos de {__file__}")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target_room, target = match.group(1), f"{match.group(1)}/{match.group(2)}"
            if target_room == room or (room, target) in ALLOWED:
                continue
            if target_room not in floor_of:
                faults.append(f"{path}:{number}: incluye {target}, de una carpeta que no figura en los pisos")
            elif floor_of[target_room] <= floor_of[room]:
                where = "al lado" if floor_of[target_room] == floor_of[room] else "por encima"
                faults.append(f"{path}:{number}: {room} incluye {target}, que está {where}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
