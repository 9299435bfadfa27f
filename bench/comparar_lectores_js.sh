#!/usr/bin/env bash
# velkor-lote completo (100.000 filas, base de 20.000) frente a solo LEER el mismo reporte
# con ExcelJS (lector en flujo) y con SheetJS, medidos en la misma corrida. No es parte de
# `make test`: instala exceljs@4.4.0 y xlsx@0.18.5 con npm en una carpeta fuera del
# repositorio (NPM_DIR, por omisión $TMPDIR/velkor-lectores-js).
#
# Uso: bench/comparar_lectores_js.sh [BUILD] [REPETICIONES]
set -euo pipefail
build=${1:-build}
veces=${2:-3}
aqui=$(cd "$(dirname "$0")" && pwd)
npm_dir=${NPM_DIR:-${TMPDIR:-/tmp}/velkor-lectores-js}
mkdir -p "$npm_dir"
if [ ! -d "$npm_dir/node_modules/exceljs" ] || [ ! -d "$npm_dir/node_modules/xlsx" ]; then
  (cd "$npm_dir" && npm install --no-audit --no-fund --silent exceljs@4.4.0 xlsx@0.18.5)
fi

# Los mismos datos que bench_lote (100.000 filas, base de 20.000), conservados.
salida=$(VELKOR_BENCH_CONSERVAR=1 "$build/bench_lote" \
  --benchmark_filter='BM_SinClasificacion' 2>/dev/null | sed -n 's/^datos: //p' | head -1)
[ -n "$salida" ] || { echo "no se generaron los datos" >&2; exit 1; }
reporte="$salida/reporte.xlsx"
base="$salida/RAG.csv"
trap 'rm -rf "$salida"' EXIT

mediana() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
medir() {  # imprime los segundos de pared de cada repetición
  for _ in $(seq "$veces"); do
    local t0 t1
    t0=$(date +%s.%N); "$@" >/dev/null; t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc -l
  done
}

lote=$(medir "$build/velkor-lote" --base "$base" -o "$salida/libro.xlsx" "$reporte" | mediana)
exceljs=$(medir env NODE_PATH="$npm_dir/node_modules" node "$aqui/leer_con_js.js" exceljs "$reporte" | mediana)
sheetjs=$(medir env NODE_PATH="$npm_dir/node_modules" node "$aqui/leer_con_js.js" sheetjs "$reporte" | mediana)
printf 'velkor-lote (trabajo completo): %.2f s\n' "$lote"
printf 'ExcelJS (solo leer, en flujo):  %.2f s  -> velkor-lote tarda %.2f× lo que ExcelJS\n' \
  "$exceljs" "$(echo "$lote / $exceljs" | bc -l)"
printf 'SheetJS (solo leer):            %.2f s  -> velkor-lote tarda %.2f× lo que SheetJS\n' \
  "$sheetjs" "$(echo "$lote / $sheetjs" | bc -l)"
