#!/usr/bin/env python3
"""pydbf_dump.py FOLDER TABLE.DBF

Prints a dBase table as Debian's python3-dbf reads it, in the plain form the
interop tests compare (the same as tdbf_dump.pas): one line
"<n> <FIELD> <value>" per field of every record, text as the hex of its
Windows-1252 bytes without trailing blanks, numbers as whole digits or with a
comma and no trailing zeros, logicals T/F, empty for a null or an unset
logical."""
import os
import sys

import dbf


def value_text(value):
    if value is None or value is dbf.Null:
        return ""
    if isinstance(value, dbf.Logical):
        if value is dbf.Unknown or value == dbf.Unknown:
            return ""
        return "T" if value else "F"
    if isinstance(value, bool):
        return "T" if value else "F"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        if value.is_integer():
            return str(int(value))
        return repr(value).replace(".", ",")
    if isinstance(value, str):
        return value.rstrip(" ").encode("cp1252").hex().upper()
    return "?" + repr(value)


def main():
    if len(sys.argv) != 3:
        sys.exit("uso: pydbf_dump.py CARPETA TABLA.DBF")
    path = os.path.join(sys.argv[1], sys.argv[2])
    table = dbf.Table(path, codepage="cp1252")
    table.open(dbf.READ_ONLY)
    try:
        names = dbf.field_names(table)
        for n, record in enumerate(table, start=1):
            for name in names:
                print(f"{n} {name.upper()} {value_text(record[name])}")
    finally:
        table.close()


if __name__ == "__main__":
    main()
