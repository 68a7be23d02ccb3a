#!/usr/bin/env bash
# `pontevia restore` on three generated schools exported into one folder: the
# list puts the oldest backup last, by its stamp; restoring it makes the
# working tables identical to that backup's files, and Copias then holds a
# backup identical to the set the restore replaced. Then the refusals, each
# leaving the folder as it was, with their exit statuses.
#   restore_cli.sh BIN_DIR WORK_DIR
set -uo pipefail
bin="$1" work="$2"
rm -rf "$work"
mkdir -p "$work/htemp"
cd "$work"
for seed in 1 2 3; do
  "$bin/school_generator" --seed "$seed" "centre_$seed.xml" --levels "niveles_$seed.csv" >/dev/null || exit 1
  "$bin/pontevia" export "centre_$seed.xml" --workdir htemp --levels "niveles_$seed.csv" \
    --keep-lines no >/dev/null 2>&1 || { echo "FALLO: exportación $seed"; exit 1; }
done

failed=0
fail() { echo "FALLO: $*"; failed=1; }
# The set's files at the top of the working folder, and a folder's files.
# The restore's own report is not one of them.
set_files() {
  (cd "$1" && find . -maxdepth 1 -type f ! -name Pontevia.lock ! -name 'Informe de restauración.html' \
    -printf '%f\n' | sort)
}
same_files() {  # same_files A B: the same names, byte for byte
  [ "$(set_files "$1")" = "$(set_files "$2")" ] || return 1
  local f
  while IFS= read -r f; do cmp -s "$1/$f" "$2/$f" || return 1; done < <(set_files "$1")
}

"$bin/pontevia" restore --workdir htemp >list.txt 2>&1 || fail "la lista no sale con 0"
oldest=$(ls htemp/Copias | sort | head -1)
listed_last=$(grep -oE '^[0-9]{8}-[0-9]{6}(-[0-9]+)?' list.txt | tail -1)
[ "$oldest" = "$listed_last" ] || fail "la lista no acaba en la copia más antigua ($oldest): $listed_last"
grep -q "de «centre_1.xml»" list.txt || fail "la lista no dice de qué archivo salió la copia más antigua"

cp -r htemp before
"$bin/pontevia" restore --workdir htemp "$oldest" >out.txt 2>&1 || { fail "la restauración"; cat out.txt; }
same_files "htemp/Copias/$oldest" htemp || fail "las tablas no son las de la copia $oldest"
newest=$(ls htemp/Copias | sort | tail -1)
same_files before "htemp/Copias/$newest" || fail "Copias/$newest no es el juego sustituido"
grep -q "Copia $oldest restaurada" out.txt || fail "el resumen no da el veredicto"
report="htemp/Informe de restauración.html"
grep -q "$oldest" "$report" && grep -q "Copias/$newest" "$report" ||
  fail "el informe de la restauración no nombra la copia restaurada y la de lo sustituido"

expect() {  # expect STATUS DESCRIPTION COMMAND...
  local want="$1" what="$2"
  shift 2
  rm -rf before && cp -r htemp before
  "$@" >out.txt 2>&1
  local got=$?
  [ "$got" = "$want" ] || { fail "$what: estado $got, se esperaba $want"; cat out.txt; }
  diff -r before htemp >/dev/null || fail "$what: la carpeta ha cambiado"
}
expect 2 "sin --workdir" "$bin/pontevia" restore
expect 2 "dos copias" "$bin/pontevia" restore --workdir htemp "$oldest" "$newest"
expect 1 "copia inexistente" "$bin/pontevia" restore --workdir htemp 20200101-000000
expect 5 "carpeta de trabajo inexistente" "$bin/pontevia" restore --workdir nohay "$oldest"
rm "htemp/Copias/$oldest/PROFT.DBF"
expect 4 "copia sin PROFT.DBF" "$bin/pontevia" restore --workdir htemp "$oldest"
grep -q "PROFT.DBF" out.txt || fail "la copia incompleta no nombra la tabla que falta"
[ $failed -eq 0 ] && echo "correcto"
exit $failed
