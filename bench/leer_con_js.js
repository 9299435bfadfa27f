// Lee un .xlsx entero con ExcelJS (lector en flujo) o con SheetJS: el trabajo mínimo de esos
// lectores, para compararlo con velkor-lote. Imprime, de todas las hojas, las filas con alguna
// celda, la última de ellas y las celdas, para comprobar que leyó el reporte entero. Uso:
//   node leer_con_js.js exceljs|sheetjs REPORTE.xlsx
'use strict';
const [, , lector, ruta] = process.argv;

async function conExcelJS() {
    const ExcelJS = require('exceljs');
    const libro = new ExcelJS.stream.xlsx.WorkbookReader(ruta, {
        sharedStrings: 'cache', styles: 'cache', hyperlinks: 'ignore', worksheets: 'emit'});
    const cuenta = {filas: 0, ultima: 0, celdas: 0};
    for await (const hoja of libro) {
        for await (const fila of hoja) {
            let celdas = 0;
            fila.eachCell({includeEmpty: false}, () => { celdas++; });
            if (celdas === 0) continue;
            cuenta.filas++;
            cuenta.celdas += celdas;
            cuenta.ultima = Math.max(cuenta.ultima, fila.number);
        }
    }
    return cuenta;
}

function conSheetJS() {
    const XLSX = require('xlsx');
    const libro = XLSX.readFile(ruta);
    const cuenta = {filas: 0, ultima: 0, celdas: 0};
    for (const nombre of libro.SheetNames) {
        const filas = new Set();
        for (const clave of Object.keys(libro.Sheets[nombre])) {
            if (clave[0] === '!') continue;
            const fila = XLSX.utils.decode_cell(clave).r + 1;
            filas.add(fila);
            cuenta.celdas++;
            cuenta.ultima = Math.max(cuenta.ultima, fila);
        }
        cuenta.filas += filas.size;
    }
    return cuenta;
}

(async () => {
    const c = lector === 'exceljs' ? await conExcelJS() : conSheetJS();
    console.log(`filas ${c.filas} ultima ${c.ultima} celdas ${c.celdas}`);
})();
