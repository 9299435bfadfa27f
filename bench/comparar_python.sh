#!/usr/bin/env bash
# velkor-lote completo frente a la pila habitual de Python (openpyxl + scikit-learn) haciendo
# el mismo trabajo en su forma mínima (bench/clasificar_con_python.py): leer el reporte,
# semejanza TF-IDF contra la base, escribir tres hojas. Por omisión 4.000 partidas y una base
# de 2.000 registros. Imprime los segundos de cada lado y la mediana de los cocientes de cada
# repetición, con la carga de la máquina. No es parte de `make test`: usa python3-openpyxl y
# python3-sklearn de Debian (los instala con apt si faltan y se corre como root).
#
# Uso: bench/comparar_python.sh [BUILD] [REPETICIONES]
#   PROCESADORES=0,1,2,3  en los que se fijan los dos procesos (taskset)
#   FILAS=4000 REGISTROS=2000
set -euo pipefail
build=${1:-build}
veces=${2:-5}
aqui=$(cd "$(dirname "$0")" && pwd)
procesadores=${PROCESADORES:-0,1,2,3}
python=/usr/bin/python3

if ! "$python" -c 'import openpyxl, sklearn' 2>/dev/null; then
  [ "$(id -u)" -eq 0 ] || { echo "faltan python3-openpyxl y python3-sklearn (apt)" >&2; exit 2; }
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq python3-openpyxl python3-sklearn >/dev/null
fi

salida=$(VELKOR_BENCH_CONSERVAR=1 VELKOR_BENCH_TEXTOS_COMPARTIDOS=1 \
  VELKOR_BENCH_FILAS="${FILAS:-4000}" VELKOR_BENCH_REGISTROS="${REGISTROS:-2000}" \
  "$build/bench_lote" --benchmark_filter='BM_SinClasificacion' 2>/dev/null |
  sed -n 's/^datos: //p' | head -1)
[ -n "$salida" ] || { echo "no se generaron los datos" >&2; exit 1; }
trap 'rm -rf "$salida"' EXIT
reporte="$salida/reporte.xlsx"
base="$salida/RAG.csv"

carga() { cut -d' ' -f1-3 /proc/loadavg; }
mediana() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
ahora() { date +%s.%N; }

correr() {  # destino, programa...
  local destino=$1 t0 t1; shift
  t0=$(ahora)
  taskset -c "$procesadores" "$@" >"$destino"
  t1=$(ahora)
  echo "$t1 - $t0" | bc -l
}

lote() {
  correr "$salida/lote.out" "$build/velkor-lote" --base "$base" -o "$salida/libro.xlsx" \
    --reemplazar "$reporte"
  filas=$(sed -n 's/.*| filas: \([0-9]*\) |.*/\1/p' "$salida/lote.out")
  [ -n "$filas" ] || { echo "velkor-lote no escribió el libro: $(cat "$salida/lote.out")" >&2; exit 1; }
}

pila() {
  correr "$salida/python.out" "$python" "$aqui/clasificar_con_python.py" "$reporte" "$base" \
    "$salida/libro_python.xlsx"
  read -r _ leidas <"$salida/python.out"
  [ "$leidas" = "$filas" ] ||
    { echo "Python leyó $leidas partidas y velkor-lote $filas" >&2; exit 1; }
}

lote >/dev/null  # calentamiento
pila >/dev/null
carga_antes=$(carga)
t_lote=() t_py=() r=()
for _ in $(seq "$veces"); do
  a=$(lote)
  b=$(pila)
  t_lote+=("$a") t_py+=("$b") r+=("$(echo "$b / $a" | bc -l)")
done
printf 'partidas %s, base de %s registros, procesadores %s\n' "$filas" "${REGISTROS:-2000}" \
  "$procesadores"
printf 'velkor-lote %.3f s   Python %.3f s   Python/velkor-lote %.0f×   (carga %s → %s)\n' \
  "$(printf '%s\n' "${t_lote[@]}" | mediana)" "$(printf '%s\n' "${t_py[@]}" | mediana)" \
  "$(printf '%s\n' "${r[@]}" | mediana)" "$carga_antes" "$(carga)"
