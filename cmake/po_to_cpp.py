#!/usr/bin/env python3
"""Compiles a gettext catalogue (.po) into a C++ table the program carries.

    po_to_cpp.py CATALOGUE.po OUTPUT.inc

Each translated message becomes {msgid, msgstr, msgstr_plural}, sorted by
msgid's bytes so the program finds it by binary search. Untranslated and
fuzzy messages are left out: the program then shows the Spanish text. Texts
are written with octal escapes, so the table reads the same to every
compiler whatever its source character set.
"""
import sys


def unquote(line):
    s = line.strip()
    if not (s.startswith('"') and s.endswith('"')):
        raise ValueError("se esperaba una cadena entre comillas: " + line)
    s = s[1:-1]
    out = []
    i = 0
    escapes = {"n": "\n", "t": "\t", '"': '"', "\\": "\\", "r": "\r"}
    while i < len(s):
        c = s[i]
        if c == "\\" and i + 1 < len(s):
            nxt = s[i + 1]
            if nxt not in escapes:
                raise ValueError("escape desconocido \\" + nxt)
            out.append(escapes[nxt])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def entries(path):
    """Yields (flags, fields) per entry; fields maps keyword to text."""
    flags, fields, key = set(), {}, None
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for line in lines + [""]:
        if not line.strip():
            if fields:
                yield flags, fields
            flags, fields, key = set(), {}, None
            continue
        if line.startswith("#,"):
            flags.update(x.strip() for x in line[2:].split(","))
            continue
        if line.startswith("#"):
            continue
        if line.startswith('"'):
            fields[key] += unquote(line)
            continue
        word, _, rest = line.partition(" ")
        key = word
        fields[key] = unquote(rest)


def c_literal(text):
    out = ['"']
    for b in text.encode("utf-8"):
        if 32 <= b < 127 and b not in (ord('"'), ord("\\"), ord("?")):
            out.append(chr(b))
        else:
            out.append("\\%03o" % b)
    out.append('"')
    return "".join(out)


def main():
    source, target = sys.argv[1], sys.argv[2]
    table = {}
    for flags, fields in entries(source):
        msgid = fields.get("msgid", "")
        if msgid == "" or "fuzzy" in flags or "msgctxt" in fields:
            continue
        if "msgid_plural" in fields:
            one, other = fields.get("msgstr[0]", ""), fields.get("msgstr[1]", "")
            if one and other:
                table[msgid] = (one, other)
        elif fields.get("msgstr", ""):
            table[msgid] = (fields["msgstr"], None)
    lines = ["// Made by cmake/po_to_cpp.py from %s; do not edit." %
             source.replace("\\", "/").split("/")[-1]]
    for msgid in sorted(table, key=lambda s: s.encode("utf-8")):
        one, other = table[msgid]
        lines.append("{%s,\n %s,\n %s}," % (
            c_literal(msgid), c_literal(one),
            "nullptr" if other is None else c_literal(other)))
    text = "\n".join(lines) + "\n"
    try:
        with open(target, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(target, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
