#!/usr/bin/env python3
"""Every program's --help tells the truth, in the README's words.

    help_check.py BIN_DIR README.md HELP_DIR

For pontevia, each subcommand its usage names, horalia-standin and
school_generator:
- --help exits 0 with its text on standard output and nothing on standard
  error; an unknown option exits 2 with the usage on standard error;
- its usage is, word for word, the README's for the same command (and a
  subcommand's is the one `pontevia --help` gives);
- the options it describes are the options of its usage, no more, no less;
- it lists its exit codes, the README's when the README gives them.
Every option the README (but for the benchmarks) and the help pages name is
an option of some command, with a value its usage allows. An option that
`pontevia --help` gives outside the usage lines (the language) belongs to
every subcommand, and the README must name it."""
import html
import os
import re
import subprocess
import sys

PROGRAMS = ("pontevia", "horalia-standin", "school_generator")
OPTION = re.compile(r"(?<![\w-])--([a-z][a-z-]*)")
failures = []


def fail(what):
    failures.append(what)


def synopses(lines):
    """{command: usage in one line} for the usage lines among `lines`. A
    usage starts with a program's name (after "Uso:" if there) and goes on
    over the more indented lines that follow with options."""
    found = {}
    current = None
    for line in lines:
        text = re.sub(r"^Uso:\s*", "", line).strip()
        words = text.split()
        if words and words[0] in PROGRAMS:
            command = words[0]
            if command == "pontevia" and len(words) > 1 and not words[1].startswith("-"):
                command += " " + words[1]
            current = command
            found[command] = text
        elif current and (text.startswith("[") or text.startswith("--")):
            found[current] += " " + text
        else:
            current = None
    return {k: " ".join(v.split()) for k, v in found.items()}


def usage_block(text):
    """The lines from "Uso:" to the first blank line."""
    lines = text.splitlines()
    for i, line in enumerate(lines):
        if line.startswith("Uso:"):
            end = next((j for j in range(i, len(lines)) if not lines[j].strip()), len(lines))
            return lines[i:end]
    return []


def options_of(usage):
    return set(OPTION.findall(usage)) - {"help", "version"}


def values_of(usages):
    """{option: allowed words} for options whose usage gives a choice (a|b)."""
    allowed = {}
    for usage in usages:
        for option, choice in re.findall(r"--([a-z][a-z-]*) ([^\s\]]*\|[^\s\]]*)", usage):
            allowed[option] = set(choice.rstrip(".,;:)").split("|"))
    return allowed


def exit_codes(text):
    return set(int(c) for c in re.findall(r"[:;,]\s+(\d)\s", text))


def run(bin_dir, command, *args):
    program = command.split()
    path = os.path.join(bin_dir, program[0])
    return subprocess.run([path] + program[1:] + list(args), capture_output=True, timeout=60)


def check_mentions(where, text, known, allowed):
    """Options named in prose: known, and with a value their usage allows."""
    for option in OPTION.findall(text):
        if option not in known:
            fail("%s nombra --%s, que ningún programa tiene" % (where, option))
    for option, word in re.findall(r"(?<![\w-])--([a-z][a-z-]*) ([^\W\d_]+)\b", text):
        if option in allowed and word not in allowed[option] and word.islower():
            fail("%s escribe «--%s %s»; su uso admite %s"
                 % (where, option, word, "|".join(sorted(allowed[option]))))


def main():
    bin_dir, readme_path, help_dir = sys.argv[1:4]
    with open(readme_path, encoding="utf-8") as f:
        readme = f.read()
    block = re.search(r"## Command line\s*```\n(.*?)```", readme, re.S)
    if not block:
        print("FALLO: el README no tiene el bloque de «## Command line»")
        return 1
    readme_usages = synopses(block.group(1).splitlines())

    main_help = run(bin_dir, "pontevia", "--help")
    main_usages = synopses(usage_block(main_help.stdout.decode("utf-8")))
    if "--dry-run" not in main_help.stdout.decode("utf-8"):
        fail("pontevia --help no menciona --dry-run")
    commands = ["pontevia"] + [c for c in main_usages if c != "pontevia"] + list(PROGRAMS[1:])
    for command in commands:
        done = main_help if command == "pontevia" else run(bin_dir, command, "--help")
        text = done.stdout.decode("utf-8")
        if done.returncode != 0 or done.stderr or not text:
            fail("%s --help: código %d, %d bytes en la salida y %d en la de errores"
                 % (command, done.returncode, len(text), len(done.stderr)))
        usage = synopses(usage_block(text)).get(command)
        if command in main_usages and usage != main_usages[command]:
            fail("%s --help da otro uso que pontevia --help:\n  %s\n  %s"
                 % (command, usage, main_usages[command]))
        if usage != readme_usages.get(command):
            fail("%s --help y el README no dan el mismo uso:\n  --help: %s\n  README: %s"
                 % (command, usage, readme_usages.get(command)))
        wrong = run(bin_dir, command, "--opcion-que-no-existe")
        if wrong.returncode != 2 or wrong.stdout or b"Uso:" not in wrong.stderr:
            fail("%s con una opción desconocida: código %d, sin el uso en la salida de errores"
                 % (command, wrong.returncode))
        if command == "pontevia":
            continue
        described = set(re.findall(r"^ {2,}--([a-z][a-z-]*)", text, re.M))
        if usage and described != options_of(usage):
            fail("%s --help describe %s y su uso tiene %s"
                 % (command, sorted(described), sorted(options_of(usage or ""))))
        codes = text.split("Códigos de salida:", 1)
        if len(codes) < 2 or 0 not in exit_codes(":" + codes[1]):
            fail("%s --help no da sus códigos de salida" % command)
            continue
        said = re.search(r"Exit status of\s+`%s`:(.*?)\.\s+[A-Z(]" % re.escape(command), readme, re.S)
        if not said and command.startswith("pontevia "):
            fail("el README no da los códigos de salida de %s" % command)
        elif said and exit_codes(":" + said.group(1)) != exit_codes(":" + codes[1]):
            fail("%s: códigos de salida %s en --help y %s en el README"
                 % (command, sorted(exit_codes(":" + codes[1])),
                    sorted(exit_codes(":" + said.group(1)))))
    missing = set(readme_usages) - set(commands)
    if missing:
        fail("el README da el uso de %s, que nadie comprueba" % sorted(missing))

    main_text = main_help.stdout.decode("utf-8")
    shared = options_of(main_text) - options_of(" ".join(main_usages.values()))
    for option in sorted(shared):
        if "--" + option not in readme:
            fail("el README no nombra --%s, que pontevia --help da" % option)
    known = set(shared)
    for usage in readme_usages.values():
        known |= options_of(usage) | {"help", "version"}
    allowed = values_of(list(readme_usages.values()) + [main_text])
    prose = readme[:block.start()] + readme[block.end():]
    for paragraph in prose.split("\n\n"):
        if "_bench" not in paragraph:  # the benchmarks' own options
            check_mentions("El README", paragraph, known, allowed)
    for name in sorted(os.listdir(help_dir)):
        if name.endswith((".htm", ".html")):
            with open(os.path.join(help_dir, name), encoding="utf-8") as f:
                page = html.unescape(re.sub(r"<[^>]+>", "", f.read()))
            check_mentions("La ayuda %s" % name, page, known, allowed)

    for f in failures:
        print("FALLO: " + f)
    if not failures:
        print("correcto: %s" % ", ".join(c + " --help" for c in commands))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
