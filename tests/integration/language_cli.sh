#!/usr/bin/env bash
# The command line speaks the language the user asks for: --idioma wins over
# the POSIX variables, a Catalan locale gives Catalan, anything else Spanish,
# and an unknown --idioma is a usage mistake that names both choices. Then a
# Catalan export of the sample school: a Catalan summary and a report marked
# as a Catalan page.
#   language_cli.sh BIN_DIR WORK_DIR SCHOOL.xml LEVELS.csv
set -uo pipefail
bin="$1" work="$2" school="$3" levels="$4"
rm -rf "$work"
mkdir -p "$work/htemp"
unset LANGUAGE LC_ALL LC_MESSAGES

failed=0
fail() { echo "FALLO: $1"; cat "$work/out.txt"; failed=1; }
# run LANG STATUS DESCRIPTION ARGS...: runs pontevia under LANG, output in
# out.txt, and checks the exit status.
run() {
  local lang="$1" want="$2" what="$3"
  shift 3
  LANG="$lang" "$bin/pontevia" "$@" >"$work/out.txt" 2>&1
  local got=$?
  [ "$got" = "$want" ] || fail "$what: estado $got, se esperaba $want"
}
catalan() { grep -q "^Ús: pontevia export" "$work/out.txt" && grep -q "^Codis de sortida:" "$work/out.txt" &&
  ! grep -q "Uso:\|Códigos de salida" "$work/out.txt"; }
spanish() { grep -q "^Uso: pontevia export" "$work/out.txt" && grep -q "^Códigos de salida:" "$work/out.txt"; }

run ca_ES.UTF-8 0 "ayuda con LANG catalán" export --help
catalan || fail "con LANG=ca_ES.UTF-8 la ayuda no está en catalán"
run ca_ES@valencia 0 "ayuda con LANG ca_ES@valencia" export --help
catalan || fail "con LANG=ca_ES@valencia la ayuda no está en catalán"
run es_ES.UTF-8 0 "ayuda con --idioma ca" export --help --idioma ca
catalan || fail "--idioma ca bajo LANG=es_ES.UTF-8 no da la ayuda en catalán"
run es_ES.UTF-8 0 "ayuda con --idioma=ca delante" --idioma=ca export --help
catalan || fail "--idioma=ca antes de la orden no da la ayuda en catalán"
run es_ES.UTF-8 0 "ayuda con LANG castellano" export --help
spanish || fail "con LANG=es_ES.UTF-8 la ayuda no está en castellano"
run ca_ES.UTF-8 0 "ayuda con --idioma es bajo LANG catalán" export --help --idioma es
spanish || fail "--idioma es no gana a LANG=ca_ES.UTF-8"
run es_ES.UTF-8 2 "--idioma desconocido" export --help --idioma fr
grep -q "fr" "$work/out.txt" && grep -q "ca (català)" "$work/out.txt" && grep -q "es (castellano)" "$work/out.txt" ||
  fail "--idioma fr no dice qué idiomas se aceptan"
run es_ES.UTF-8 2 "--idioma sin valor" export --help --idioma
run ca_ES.UTF-8 2 "error de uso en catalán" export "$school" --workdir "$work/htemp" --nada
grep -q "^Opció desconeguda: «--nada»" "$work/out.txt" || fail "el error de uso no está en catalán"

run es_ES.UTF-8 0 "exportación en catalán" export "$school" --workdir "$work/htemp" \
  --levels "$levels" --lines yes --idioma ca
grep -q "^Exportació acabada a " "$work/out.txt" && grep -q " registres$" "$work/out.txt" &&
  ! grep -q "registros\|Exportación terminada" "$work/out.txt" || fail "el resumen de la exportación no está en catalán"
report="$work/htemp/Informe de exportación.html"
grep -q '<html lang="ca">' "$report" || { fail "el informe no es una página en catalán"; head -3 "$report"; }
exit "$failed"
