# Definiciones comunes de los guiones de Windows (se incluye con `source`).
# Las dependencias de Windows se compilan una vez y quedan en una caché fuera del repositorio.

VW_RAIZ="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
VW_CACHE="${VELKOR_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velkor-windows}"
VW_FUENTES="$VW_CACHE/fuentes"
VW_PARCHES="$VW_RAIZ/scripts/windows/parches"
VW_HOST=x86_64-w64-mingw32
VW_CC=$VW_HOST-gcc-posix
VW_CXX=$VW_HOST-g++-posix
# Reparto de núcleos: la máquina puede ser compartida.
VW_JOBS="${VW_JOBS:-$(n=$(nproc); [ "$n" -gt 6 ] && echo 6 || echo "$n")}"

# Versiones de los paquetes fuente de Debian, las mismas de la compilación de Linux. Si una
# revisión está listada pero sus archivos ya no se descargan, se prueba la siguiente.
declare -A VW_VERSIONES=(
  [expat]="2.5.0-1+deb12u2 2.5.0-1+deb12u1 2.5.0-1"
  [libzip]="1.7.3-1"
  [libxlsxwriter]="1.1.4-2"
  [icu]="72.1-3+deb12u1 72.1-3"
  [qt6-base]="6.4.2+dfsg-10"
)

vw_falla() { echo "windows: $*" >&2; exit 1; }
vw_aviso() { echo "== $*" >&2; }

# Corre un comando como root (directo, o con sudo si hace falta).
vw_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# apt puede estar ocupado por otro proceso: reintenta mientras el candado esté tomado o la red
# falle, con una espera creciente.
vw_apt() {
  local i
  for i in 1 2 3 4 5 6 7 8 9 10; do
    if vw_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120 "$@"; then
      return 0
    fi
    vw_aviso "apt-get $1 falló (intento $i); se reintenta en $((i * 10)) s"
    sleep $((i * 10))
  done
  return 1
}

# Wine con un prefijo propio fuera del repositorio; sin Mono ni Gecko (no piden nada al iniciar).
# Cada copia de trabajo tiene sus prefijos: dos compilaciones a la vez en una máquina no se borran
# ni se matan el wineserver la una a la otra.
VW_COPIA="$(printf '%s' "$VW_RAIZ" | sha1sum | cut -c1-12)"
VW_WINEPREFIX="${VELKOR_WINEPREFIX:-$VW_CACHE/wine-$VW_COPIA}"
# Cada prefijo anota en .copia la copia de trabajo que lo usa. Uno cuya copia ya no existe
# (el clon de una corrida de CI, borrado al terminar) se borra: pesa unos 700 MB y nadie lo
# volverá a usar. Quien usa un prefijo tiene tomado su .en-uso (compartido, hasta que termina
# su guion y el wineserver que heredó el descriptor): la copia de un contenedor que comparte
# la caché no se ve desde otro, y su prefijo no se borra mientras corre. Los que no anotan su
# copia no se tocan.
vw_wine_limpiar_huerfanos() {
  local p copia
  for p in "$VW_CACHE"/wine-*; do
    [ -f "$p/.copia" ] || continue
    copia=$(cat "$p/.copia")
    [ -n "$copia" ] && [ ! -e "$copia" ] || continue
    if flock -n -x "$p/.en-uso" rm -rf "$p" 2>/dev/null; then
      vw_aviso "se borró el prefijo de Wine $p: su copia de trabajo $copia ya no existe"
    fi
  done
}

vw_wine_preparar() {
  vw_wine_limpiar_huerfanos
  export WINEPREFIX="$1" WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all WINEARCH=win64
  mkdir -p "$WINEPREFIX"
  exec {vw_en_uso}>>"$WINEPREFIX/.en-uso"
  flock -s "$vw_en_uso"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    vw_aviso "preparando el prefijo de Wine $WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || vw_falla "wineboot no pudo preparar $WINEPREFIX"
    wineserver -w
  fi
  printf '%s\n' "$VW_RAIZ" >"$WINEPREFIX/.copia"
}

# Compara dos libros .xlsx parte por parte: las partes iguales byte a byte, salvo las fechas de
# docProps/core.xml. Devuelve 1 y dice qué parte difiere.
vw_comparar_libros() {
  local a=$1 b=$2 tmp rc=0 parte
  tmp=$(mktemp -d)
  mkdir "$tmp/a" "$tmp/b"
  unzip -q "$a" -d "$tmp/a" && unzip -q "$b" -d "$tmp/b" || { rm -rf "$tmp"; echo "no se pudo abrir $a o $b" >&2; return 1; }
  for d in a b; do
    [ -f "$tmp/$d/docProps/core.xml" ] && sed -i -E 's#<dcterms:(created|modified)[^>]*>[^<]*#<dcterms:\1>#g' "$tmp/$d/docProps/core.xml"
  done
  if ! diff <(cd "$tmp/a" && find . -type f | sort) <(cd "$tmp/b" && find . -type f | sort) >&2; then
    echo "los libros no tienen las mismas partes" >&2
    rc=1
  fi
  while read -r parte; do
    if ! cmp -s "$tmp/a/$parte" "$tmp/b/$parte"; then
      echo "la parte $parte difiere entre $a y $b" >&2
      rc=1
    fi
  done < <(cd "$tmp/a" && find . -type f | sort)
  rm -rf "$tmp"
  return $rc
}

# Una carpeta de compilación configurada con otro prefijo de dependencias guardaría en su caché
# de CMake las bibliotecas viejas: se vuelve a configurar desde cero.
vw_limpiar_si_cambia() {
  local build=$1 prefijo=$2
  if [ -f "$build/CMakeCache.txt" ] && [ "$(cat "$build/.prefijo-windows" 2>/dev/null)" != "$prefijo" ]; then
    rm -f "$build/CMakeCache.txt"
  fi
  mkdir -p "$build"
  printf '%s' "$prefijo" >"$build/.prefijo-windows"
}
