#!/usr/bin/env bash
# The command line speaks the language the user asks for: --idioma wins over
# the POSIX variables, a Catalan locale gives Catalan, anything else Spanish,
# and an unknown --idioma is a usage mistake that names both choices. Then
# Catalan exports of the sample school: a Catalan summary, and a report marked
# as a Catalan page whose headings and table headers are all Catalan.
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

# A second Catalan export into the same folder, so that the report also has
# the comparison with the first. Its headings, column headers and row labels,
# as the page writes them, in Spanish and in Catalan: none of the Spanish
# ones may remain, and each Catalan one must be there.
run es_ES.UTF-8 0 "segunda exportación en catalán" export "$school" --workdir "$work/htemp" \
  --levels "$levels" --lines yes --keep-lines yes --idioma ca
while IFS='|' read -r es ca; do
  ! grep -qF -- "$es" "$report" || fail "el informe en catalán aún dice $es"
  grep -qF -- "$ca" "$report" || fail "al informe en catalán le falta $ca"
done <<'EOF'
<title>Informe de exportación</title>|<title>Informe d&#39;exportació</title>
<h1>Informe de la exportación a Horalia</h1>|<h1>Informe de l&#39;exportació a Horalia</h1>
<td>Archivo de GestIB</td>|<td>Fitxer de GestIB</td>
<td>Fecha</td>|<td>Data</td>
<td>Carpeta de trabajo de Horalia</td>|<td>Carpeta de treball d&#39;Horalia</td>
<td>Copia de las tablas sustituidas</td>|<td>Còpia de les taules substituïdes</td>
<td>Niveles y cursos recordados de</td>|<td>Nivells i cursos recordats de</td>
>Registros por tabla</|>Registres per taula</
<th>Tabla</th><th>Registros</th><th>Contiene</th>|<th>Taula</th><th>Registres</th><th>Conté</th>
>Cambios desde la exportación anterior</|>Canvis des de l&#39;exportació anterior</
<th>Antes</th><th>Ahora</th><th>Nuevos</th><th>Ya no están</th>|<th>Abans</th><th>Ara</th><th>Nous</th><th>Ja no hi són</th>
<th>Cambian de nombre</th><th>Abreviaturas conservadas</th>|<th>Canvien de nom</th><th>Abreviatures conservades</th>
<th>nuevas</th><th>recuperadas</th><th>retiradas</th>|<th>noves</th><th>recuperades</th><th>retirades</th>
<td>Materias</td>|<td>Matèries</td>
<td>Profesorado</td>|<td>Professorat</td>
<h3>Datos escritos en Horalia que se conservan</h3>|<h3>Dades escrites a Horalia que es conserven</h3>
<h3>Líneas de asignaturas (ASIGT)</h3>|<h3>Línies d&#39;assignatures (ASIGT)</h3>
<th>Líneas</th><th>Cuántas</th><th>Qué ha pasado</th>|<th>Línies</th><th>Quantes</th><th>Què ha passat</th>
<td>Conservadas</td>|<td>Conservades</td>
<td>Propuestas</td>|<td>Proposades</td>
>Cursos: nivel y curso</|>Cursos: nivell i curs</
<th>Código GestIB</th><th>Descripción</th><th>Nivel</th><th>Curso</th><th>De dónde vienen</th>|<th>Codi GestIB</th><th>Descripció</th><th>Nivell</th><th>Curs</th><th>D&#39;on provenen</th>
<td>archivo de niveles</td>|<td>fitxer de nivells</td>
>Abreviaturas de las materias (|>Abreviatures de les matèries (
>Abreviaturas del profesorado (|>Abreviatures del professorat (
>Abreviaturas de las aulas (|>Abreviatures de les aules (
>Abreviaturas de los grupos (|>Abreviatures dels grups (
<th>Nombre</th><th>Curso</th><th>Abreviatura</th><th>Observación</th>|<th>Nom</th><th>Curs</th><th>Abreviatura</th><th>Observació</th>
EOF
exit "$failed"
