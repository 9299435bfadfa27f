#!/usr/bin/env bash
# velkor-lote completo (100.000 filas, base de 20.000) frente a solo LEER el mismo reporte
# con ExcelJS (lector en flujo) y con SheetJS, en la misma corrida, en 4 procesadores, en 2 y
# en 1 (--hilos 1); y frente al piso de zlib: inflar el reporte y desinflar el libro que
# escribe (nivel 6, una parte tras otra, en un procesador). Imprime cada cociente con la carga
# de la máquina. No es parte de `make test`: instala exceljs@4.4.0 y xlsx@0.18.5 con npm en una
# carpeta fuera del repositorio (NPM_DIR, por omisión $TMPDIR/velkor-lectores-js).
#
# Cada repetición corre los tres programas uno tras otro (tras una vuelta de calentamiento que
# no se cuenta) y el cociente es la mediana de los de cada repetición, así una máquina que
# cambia de ritmo afecta a los dos lados. Cada lector debe contar todas las filas del reporte.
#
# Uso: bench/comparar_lectores_js.sh [BUILD] [REPETICIONES]
#   PROCESADORES=0,1,2,3  los cuatro en que se fija cada proceso (taskset); 2 y 1 son los
#                         primeros de la lista.
set -euo pipefail
build=${1:-build}
veces=${2:-5}
aqui=$(cd "$(dirname "$0")" && pwd)
npm_dir=${NPM_DIR:-${TMPDIR:-/tmp}/velkor-lectores-js}
IFS=, read -r -a cpus <<<"${PROCESADORES:-0,1,2,3}"
[ "${#cpus[@]}" -ge 4 ] || { echo "PROCESADORES necesita cuatro procesadores" >&2; exit 2; }
mkdir -p "$npm_dir"
if [ ! -d "$npm_dir/node_modules/exceljs" ] || [ ! -d "$npm_dir/node_modules/xlsx" ]; then
  (cd "$npm_dir" && npm install --no-audit --no-fund --silent exceljs@4.4.0 xlsx@0.18.5)
fi

# Los mismos datos que bench_lote (100.000 filas, base de 20.000), con textos compartidos.
salida=$(VELKOR_BENCH_CONSERVAR=1 VELKOR_BENCH_TEXTOS_COMPARTIDOS=1 "$build/bench_lote" \
  --benchmark_filter='BM_SinClasificacion' 2>/dev/null | sed -n 's/^datos: //p' | head -1)
[ -n "$salida" ] || { echo "no se generaron los datos" >&2; exit 1; }
reporte="$salida/reporte.xlsx"
base="$salida/RAG.csv"
libro="$salida/libro.xlsx"
trap 'rm -rf "$salida"' EXIT
unzip -l "$reporte" | grep -q 'xl/sharedStrings.xml' ||
  { echo "el reporte generado no tiene textos compartidos" >&2; exit 1; }

carga() { cut -d' ' -f1-3 /proc/loadavg; }
mediana() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
ahora() { date +%s.%N; }

# Un programa fijado en `procesadores`; imprime sus segundos de pared y deja su salida en $2.
correr() {
  local procesadores=$1 destino=$2; shift 2
  local t0 t1
  t0=$(ahora)
  taskset -c "$procesadores" "$@" >"$destino"
  t1=$(ahora)
  echo "$t1 - $t0" | bc -l
}

lote() {  # procesadores, extra...
  local p=$1; shift
  correr "$p" "$salida/lote.out" "$build/velkor-lote" --base "$base" -o "$libro" "$@" "$reporte"
  filas=$(sed -n 's/.*| filas: \([0-9]*\) |.*/\1/p' "$salida/lote.out")
  [ -n "$filas" ] || { echo "velkor-lote no escribió el libro: $(cat "$salida/lote.out")" >&2; exit 1; }
}

# El lector debe ver cada fila del reporte: la última es la 14 + partidas, y hay al menos
# tantas filas con celdas como partidas.
peer() {  # procesadores, exceljs|sheetjs
  correr "$1" "$salida/$2.out" env NODE_PATH="$npm_dir/node_modules" node "$aqui/leer_con_js.js" "$2" "$reporte"
  read -r _ n_filas _ ultima _ <"$salida/$2.out"
  if [ "$ultima" != $((14 + filas)) ] || [ "$n_filas" -lt "$filas" ]; then
    echo "$2 no leyó el reporte entero: $(cat "$salida/$2.out") (partidas: $filas)" >&2
    exit 1
  fi
}

printf '%-22s %9s %9s %9s %14s %14s   %s\n' "procesadores" "lote s" "ExcelJS s" "SheetJS s" \
  "ExcelJS/lote" "SheetJS/lote" "carga (1, 5, 15 min)"
declare -A lote_de
for modo in 4 2 1; do
  case $modo in
    4) p="${cpus[0]},${cpus[1]},${cpus[2]},${cpus[3]}"; extra=(); nombre="4" ;;
    2) p="${cpus[0]},${cpus[1]}"; extra=(); nombre="2" ;;
    1) p="${cpus[0]}"; extra=(--hilos 1); nombre="1 (--hilos 1)" ;;
  esac
  lote "$p" "${extra[@]}" >/dev/null  # calentamiento
  peer "$p" exceljs >/dev/null
  peer "$p" sheetjs >/dev/null
  t_lote=() t_ej=() t_sj=() r_ej=() r_sj=()
  carga_antes=$(carga)
  for _ in $(seq "$veces"); do
    a=$(lote "$p" "${extra[@]}")
    b=$(peer "$p" exceljs)
    c=$(peer "$p" sheetjs)
    t_lote+=("$a") t_ej+=("$b") t_sj+=("$c")
    r_ej+=("$(echo "$b / $a" | bc -l)") r_sj+=("$(echo "$c / $a" | bc -l)")
  done
  m_lote=$(printf '%s\n' "${t_lote[@]}" | mediana)
  lote_de[$modo]=$m_lote
  printf '%-22s %9.3f %9.3f %9.3f %14.2f %14.2f   %s → %s\n' "$nombre" "$m_lote" \
    "$(printf '%s\n' "${t_ej[@]}" | mediana)" "$(printf '%s\n' "${t_sj[@]}" | mediana)" \
    "$(printf '%s\n' "${r_ej[@]}" | mediana)" "$(printf '%s\n' "${r_sj[@]}" | mediana)" \
    "$carga_antes" "$(carga)"
done

# El piso: inflar cada parte del reporte y desinflar cada parte del libro con zlib, nivel 6,
# ventana de 32 KiB (lo que hace minizip), una tras otra en un procesador. La mediana de
# `veces` mediciones de cada lado.
piso=$(taskset -c "${cpus[0]}" python3 - "$reporte" "$libro" "$veces" <<'PY'
import statistics, struct, sys, time, zipfile, zlib

def crudas(ruta):
    """Los bytes comprimidos de cada parte, tal como están en el archivo."""
    with zipfile.ZipFile(ruta) as z, open(ruta, 'rb') as f:
        for info in z.infolist():
            f.seek(info.header_offset)
            cabecera = f.read(30)
            nombre, extra = struct.unpack('<HH', cabecera[26:30])
            f.seek(info.header_offset + 30 + nombre + extra)
            yield info, f.read(info.compress_size)

reporte, libro, veces = sys.argv[1], sys.argv[2], int(sys.argv[3])
entrada = [(i, c) for i, c in crudas(reporte) if i.compress_type == zipfile.ZIP_DEFLATED]
with zipfile.ZipFile(libro) as z:
    partes = [z.read(i) for i in z.infolist()]

def inflar():
    t = time.perf_counter()
    for info, c in entrada:
        assert len(zlib.decompress(c, -15)) == info.file_size
    return time.perf_counter() - t

def desinflar():
    t = time.perf_counter()
    for p in partes:
        d = zlib.compressobj(6, zlib.DEFLATED, -15, 8, zlib.Z_DEFAULT_STRATEGY)
        d.compress(p)
        d.flush()
    return time.perf_counter() - t

i = statistics.median(inflar() for _ in range(veces))
d = statistics.median(desinflar() for _ in range(veces))
print(f"{i:.3f} {d:.3f}")
PY
)
read -r inflar desinflar <<<"$piso"
printf '\npiso de zlib: inflar el reporte %.3f s + desinflar el libro %.3f s = %.3f s\n' \
  "$inflar" "$desinflar" "$(echo "$inflar + $desinflar" | bc -l)"
printf 'velkor-lote en 4 procesadores / piso: %.2f×   (carga %s)\n' \
  "$(echo "${lote_de[4]} / ($inflar + $desinflar)" | bc -l)" "$(carga)"
