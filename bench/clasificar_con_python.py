"""El mismo trabajo que velkor-lote, hecho con la pila habitual de Python: openpyxl para leer
el reporte y escribir el libro, scikit-learn para la semejanza TF-IDF de n-gramas. Es un piso
de lo que cuesta esa pila, no un clasificador completo: cada partida toma el grupo de la fila
más parecida de la base, sin reglas ni inferencia.

Escribe tres hojas (documentos por tercero, partidas por grupo y subgrupo con fórmulas de
subtotal y total, copia del reporte) e imprime «filas N», las partidas que leyó.

Uso: python3 clasificar_con_python.py REPORTE.xlsx RAG.csv LIBRO.xlsx
"""
import csv
import sys
from collections import defaultdict

import openpyxl
from sklearn.feature_extraction.text import TfidfVectorizer

reporte, ruta_base, ruta_libro = sys.argv[1:4]

# Los títulos del reporte están en la fila 14; las partidas empiezan en la 15.
libro_entrada = openpyxl.load_workbook(reporte, read_only=True, data_only=True)
hoja = libro_entrada.worksheets[0]
copia = []
partidas = []
for numero, fila in enumerate(hoja.iter_rows(values_only=True), start=1):
    copia.append(fila)
    if numero >= 15 and fila and len(fila) > 5 and fila[4]:
        partidas.append((str(fila[1] or ""), str(fila[4]), float(fila[5] or 0)))
libro_entrada.close()

with open(ruta_base, encoding="utf-8", newline="") as f:
    lector = csv.reader(f, delimiter=";")
    next(lector)
    base = [r for r in lector if len(r) >= 6]

textos_base = [f"{r[1]} {r[2]}".upper() for r in base]
vectorizador = TfidfVectorizer(analyzer="char_wb", ngram_range=(3, 5), sublinear_tf=True)
matriz_base = vectorizador.fit_transform(textos_base)
matriz_partidas = vectorizador.transform([f"{t} {d}".upper() for t, d, _ in partidas])
parecidos = (matriz_partidas @ matriz_base.T).tocsr()

por_grupo = defaultdict(list)
documentos = defaultdict(set)
for i, (tercero, detalle, valor) in enumerate(partidas):
    fila = parecidos.getrow(i)
    if fila.nnz:
        mejor = base[fila.indices[fila.data.argmax()]]
        doc, grupo, subgrupo = mejor[3], mejor[4], mejor[5]
    else:
        doc, grupo, subgrupo = "Revisar", "Por revisar", "Por revisar"
    por_grupo[(grupo, subgrupo)].append((tercero, detalle, valor))
    documentos[tercero].add(doc)

salida = openpyxl.Workbook(write_only=True)
h1 = salida.create_sheet("Documentos")
h1.append(["Tercero", "Documentos"])
for tercero in sorted(documentos):
    h1.append([tercero, ", ".join(sorted(documentos[tercero]))])

h2 = salida.create_sheet("Partidas")
h2.append(["Grupo", "Subgrupo", "Tercero", "Detalle", "Valor"])
n = 1
subtotales = []
for (grupo, subgrupo) in sorted(por_grupo):
    primera = n + 1
    for tercero, detalle, valor in por_grupo[(grupo, subgrupo)]:
        h2.append([grupo, subgrupo, tercero, detalle, valor])
        n += 1
    h2.append(["", f"Subtotal {subgrupo}", "", "", f"=SUBTOTAL(9,E{primera}:E{n})"])
    n += 1
    subtotales.append(f"E{n}")
h2.append(["", "Total", "", "", "=" + "+".join(subtotales) if subtotales else 0])

h3 = salida.create_sheet("Reporte")
for fila in copia:
    h3.append(list(fila))
salida.save(ruta_libro)
print(f"filas {len(partidas)}")
