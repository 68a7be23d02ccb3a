#!/usr/bin/env bash
# The Windows program (MSXML, Win32 files) must write the same tables, byte for
# byte, as the native one (and its report beside them) (libxml2, POSIX files) from the same school, and take
# a source file whose name is outside ASCII from its UTF-16 command line.
# Usage: export_matches_native.sh NATIVE_PONTEVIA WINDOWS_PONTEVIA.exe DATA_DIR
set -euo pipefail
native="$1"; windows="$2"; data="$3"
if [ ! -f "$windows" ]; then
  echo "No existe $windows: construya antes el destino Windows (cmake --build --preset windows)." >&2
  exit 1
fi
here="$(cd "$(dirname "$0")" && pwd)"
work=$(mktemp -d "${TMPDIR:-/tmp}/pontevia-export-wine.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$data/centre.xml" "$work/centre_ñ.xml"
cp "$data/niveles.csv" "$work/niveles.csv"
mkdir "$work/nativo" "$work/windows"
cd "$work"
"$native" export "centre_ñ.xml" --workdir nativo --levels niveles.csv >/dev/null
"$here/run_in_wine.sh" "$windows" export "centre_ñ.xml" --workdir windows --levels niveles.csv >/dev/null
# Headers hold the date of the run (DBF bytes 1-3; MDX bytes 1-3, 44-46 and
# 257-259 of every tag header): two runs either side of midnight differ there
# and nowhere else, so those bytes are blanked in copies before comparing.
# The tag table gives each tag header's page (4 bytes at 544 + 32 x (tag - 1)).
mask_dates() {
  local file="$1" out="$2"
  cp "$file" "$out"
  case "$file" in
    *.DBF|*.dbf) offsets="1" ;;
    *.MDX|*.mdx)
      offsets="1 44"
      local tags page i
      tags=$(od -An -tu2 -j28 -N2 "$file" | tr -d ' ')
      for ((i = 0; i < tags; i++)); do
        page=$(od -An -tu4 -j$((544 + 32 * i)) -N4 "$file" | tr -d ' ')
        offsets="$offsets $((page * 512 + 257))"
      done ;;
    *) return 0 ;;
  esac
  for offset in $offsets; do
    printf '\0\0\0' | dd of="$out" bs=1 seek="$offset" conv=notrunc status=none
  done
}
mkdir masked
status=0
for f in nativo/*; do
  name=$(basename "$f")
  if [ ! -f "$f" ] || [ ! -f "windows/$name" ]; then
    continue  # a missing file is reported with the lists below
  fi
  case "$name" in
    # The export's report names the run's own folder and time, so only its
    # warnings, each with the source line it points at, must be the same.
    *.html)
      if ! cmp -s <(grep -o '<tr class="aviso">.*' "$f") <(grep -o '<tr class="aviso">.*' "windows/$name"); then
        echo "FALLO: los avisos del informe difieren entre Linux y Windows" >&2
        status=1
      fi
      continue ;;
  esac
  # The file of retired codes records when each run put its tables in.
  if [ "$name" = "Pontevia.codigos" ]; then
    if ! cmp -s <(grep -v '^exportacion ' "$f") <(grep -v '^exportacion ' "windows/$name"); then
      echo "FALLO: $name difiere entre Linux y Windows" >&2
      status=1
    fi
    continue
  fi
  mask_dates "$f" "masked/nativo_$name"
  mask_dates "windows/$name" "masked/windows_$name"
  if ! cmp -s "masked/nativo_$name" "masked/windows_$name"; then
    echo "FALLO: $name difiere entre Linux y Windows" >&2
    status=1
  fi
done
if [ "$(ls nativo)" != "$(ls windows)" ]; then
  echo "FALLO: archivos distintos: $(ls nativo | tr '\n' ' ') / $(ls windows | tr '\n' ' ')" >&2
  status=1
fi
[ $status -eq 0 ] && echo "correcto"
exit $status
