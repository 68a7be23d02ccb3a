#!/usr/bin/env bash
# The exit statuses of `pontevia import` and that a failed import writes
# nothing: usage 2, missing chosen file 1, missing SOLUC (right after an
# export) 5, a SOLUC without a class 4, and an earlier SolucioHorari.xml kept
# as it was. Then a solution older than the export is told before anything
# else.
#   import_cli.sh BIN_DIR WORK_DIR SCHOOL.xml LEVELS.csv
set -uo pipefail
bin="$1" work="$2" school="$3" levels="$4"
rm -rf "$work"
mkdir -p "$work/htemp" "$work/saga"
"$bin/pontevia" export "$school" --workdir "$work/htemp" --levels "$levels" --lines yes >/dev/null || exit 1
echo "<anterior/>" > "$work/saga/SolucioHorari.xml"
touch "$work/saga/elegido.xml"

failed=0
expect() {  # expect STATUS DESCRIPTION COMMAND...
  local want="$1" what="$2"
  shift 2
  "$@" >"$work/out.txt" 2>&1
  local got=$?
  if [ "$got" != "$want" ]; then
    echo "FALLO: $what: estado $got, se esperaba $want"; cat "$work/out.txt"; failed=1
  fi
}
expect 2 "sin argumentos" "$bin/pontevia" import
expect 2 "opción desconocida" "$bin/pontevia" import "$work/saga/elegido.xml" --workdir "$work/htemp" --nada
expect 1 "archivo elegido inexistente" "$bin/pontevia" import "$work/saga/no.xml" --workdir "$work/htemp"
expect 1 "archivo elegido que es una carpeta" "$bin/pontevia" import "$work/saga" --workdir "$work/htemp"
grep -q "No es un archivo" "$work/out.txt" || { echo "FALLO: la carpeta no se dice carpeta"; cat "$work/out.txt"; failed=1; }
expect 5 "SOLUC inexistente" "$bin/pontevia" import "$work/saga/elegido.xml" --workdir "$work/htemp"
grep -q "SOLUC" "$work/out.txt" || { echo "FALLO: el mensaje no nombra SOLUC"; failed=1; }
expect 5 "carpeta de trabajo inexistente" "$bin/pontevia" import "$work/saga/elegido.xml" --workdir "$work/nohay"
if ! grep -q "no la crea" "$work/out.txt" || grep -q "SOLUC" "$work/out.txt"; then
  echo "FALLO: la carpeta inexistente no se nombra como causa:"; cat "$work/out.txt"; failed=1
fi
[ "$(cat "$work/saga/SolucioHorari.xml")" = "<anterior/>" ] || { echo "FALLO: se tocó SolucioHorari.xml"; failed=1; }
"$bin/horalia-standin" --workdir "$work/htemp" >/dev/null || exit 1
expect 0 "importación" "$bin/pontevia" import "$work/saga/elegido.xml" --workdir "$work/htemp"
grep -q "<SESSIO " "$work/saga/SolucioHorari.xml" || { echo "FALLO: no se reemplazó SolucioHorari.xml"; failed=1; }
[ -f "$work/saga/Informe de importación.html" ] || { echo "FALLO: no se escribió el informe"; failed=1; }
[ -z "$(ls "$work/saga" | grep -v '^elegido.xml$\|^SolucioHorari.xml$\|^Informe de importación.html$')" ] || { echo "FALLO: restos en saga"; ls "$work/saga"; failed=1; }
expect 0 "ayuda" "$bin/pontevia" import --help
if ! grep -q "^Códigos de salida: 0 hecho; 1 no existe el archivo elegido" "$work/out.txt" || grep -q "3 cursos" "$work/out.txt"; then
  echo "FALLO: la ayuda no da los códigos de salida de la importación:"; cat "$work/out.txt"; failed=1
fi

# SOLUC as Horalia leaves it before generating a timetable: its fields, no
# record. The header alone, its record count set to 0.
soluc="$work/htemp/SOLUC.DBF"
cp "$soluc" "$work/soluc_resuelto.dbf"
cp "$work/saga/SolucioHorari.xml" "$work/documento_anterior.xml"
header=$(od -An -tu2 -j8 -N2 "$soluc" | tr -d ' ')
head -c "$header" "$work/soluc_resuelto.dbf" > "$soluc"
printf '\0\0\0\0' | dd of="$soluc" bs=1 seek=4 conv=notrunc status=none
printf '\032' >> "$soluc"
expect 4 "SOLUC sin clases" "$bin/pontevia" import "$work/saga/elegido.xml" --workdir "$work/htemp"
grep -q "Horalia no ha generado el horario" "$work/out.txt" || { echo "FALLO: no se dice que falta el horario"; cat "$work/out.txt"; failed=1; }
cmp -s "$work/saga/SolucioHorari.xml" "$work/documento_anterior.xml" || { echo "FALLO: se tocó SolucioHorari.xml"; failed=1; }

# The timetable solved long before the export that wrote the tables.
cp "$work/soluc_resuelto.dbf" "$soluc"
touch -d "2001-02-03 04:05" "$soluc"
expect 0 "solución anterior a la exportación" "$bin/pontevia" import "$work/saga/elegido.xml" --workdir "$work/htemp"
# The verdict comes first, the stale solution's warning right below it.
head -1 "$work/out.txt" | grep -q "puede llevarlo a GestIB" &&
  sed -n 2p "$work/out.txt" | grep -q "^Aviso: La solución de Horalia (la tabla SOLUC) es anterior a la última exportación" ||
  { echo "FALLO: el veredicto y, justo debajo, el aviso de la solución anterior no abren la salida:"; cat "$work/out.txt"; failed=1; }
[ "$(grep -c "anterior a la última exportación" "$work/out.txt")" = 1 ] || { echo "FALLO: el aviso sale más de una vez"; failed=1; }
grep -q "anterior a la última exportación" "$work/saga/Informe de importación.html" || { echo "FALLO: el informe no lo dice"; failed=1; }
[ $failed = 0 ] && echo "pontevia import: estados de salida correctos"
exit $failed
