#!/usr/bin/env python3
"""Lee el recurso VERSIONINFO de un .exe (los bytes crudos que da `wrestool -x --raw -t16`)
y escribe una línea CLAVE=VALOR por dato: la versión numérica y cada texto de StringFileInfo.
   wrestool -x --raw -t16 programa.exe | leer-version.py"""
import struct
import sys


def alinear(i):
    return (i + 3) & ~3


def nodo(datos, inicio):
    """(clave, valor en bytes, es_texto, hijos, fin) del bloque que empieza en `inicio`."""
    largo, largo_valor, tipo = struct.unpack_from("<HHH", datos, inicio)
    fin = inicio + largo
    i = inicio + 6
    j = i
    while datos[j:j + 2] != b"\0\0":
        j += 2
    clave = datos[i:j].decode("utf-16-le")
    i = alinear(j + 2)
    bytes_valor = largo_valor * 2 if tipo == 1 else largo_valor
    valor = datos[i:i + bytes_valor]
    i = alinear(i + bytes_valor)
    hijos = []
    while i < fin:
        h = nodo(datos, i)
        hijos.append(h)
        i = alinear(h[4])
    return clave, valor, tipo == 1, hijos, fin


def main():
    datos = sys.stdin.buffer.read()
    if not datos:
        sys.exit("leer-version: no hay recurso de versión")
    clave, valor, _, hijos, _ = nodo(datos, 0)
    if clave != "VS_VERSION_INFO" or len(valor) < 52:
        sys.exit("leer-version: recurso de versión mal formado")
    firma, _, ms, ls, pms, pls = struct.unpack_from("<IIIIII", valor, 0)
    if firma != 0xFEEF04BD:
        sys.exit("leer-version: falta VS_FIXEDFILEINFO")
    print("FILEVERSION=%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF))
    print("PRODUCTVERSION=%d.%d.%d.%d" % (pms >> 16, pms & 0xFFFF, pls >> 16, pls & 0xFFFF))
    for c, _, _, tablas, _ in hijos:
        if c != "StringFileInfo":
            continue
        for idioma, _, _, cadenas, _ in tablas:
            print("Idioma=%s" % idioma)
            for k, v, _, _, _ in cadenas:
                print("%s=%s" % (k, v.decode("utf-16-le").rstrip("\0")))


main()
