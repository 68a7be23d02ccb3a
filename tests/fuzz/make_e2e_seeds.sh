#!/usr/bin/env bash
# Seeds for the end-to-end fuzz targets, made from the sample school with the
# programs just built: make_e2e_seeds.sh BIN_DIR OUT_DIR
#   OUT_DIR/template   a working folder after export and the Horalia stand-in
#                      (the import target copies it; PONTEVIA_FUZZ_TEMPLATE)
#   OUT_DIR/export     GestIB files: the sample school and the test schools
#   OUT_DIR/import     per table: one byte naming it, then its bytes
set -euo pipefail
bin="$1" out="$2"
root="$(cd "$(dirname "$0")/../.." && pwd)"
rm -rf "$out"
mkdir -p "$out/template" "$out/export" "$out/import"
"$bin/pontevia" export "$root/samples/ies_mestral.xml" --workdir "$out/template" \
  --levels "$root/samples/ies_mestral_nivells.csv" --lines yes >/dev/null
# --clashes: the seeds reach the report's overlaps and day 0 records.
"$bin/horalia-standin" --workdir "$out/template" --clashes --seed 5 --half-hours >/dev/null
cp "$root/samples/ies_mestral.xml" "$root/tests/data/export/centre.xml" "$out/export/"
cp "$root"/tests/fuzz/seeds/xml/school_*.xml "$out/export/"
i=0
for table in SOLUC PROFT GRUPOST DIASHORAST AULAT ASIGNOMT; do
  { printf "\\x$(printf %02x $i)"; cat "$out/template/$table.DBF"; } > "$out/import/$table"
  i=$((i + 1))
done
