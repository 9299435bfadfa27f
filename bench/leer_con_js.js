// Lee un .xlsx entero con ExcelJS (lector en flujo) o con SheetJS y cuenta las celdas: el
// trabajo mínimo de esos lectores, para compararlo con velkor-lote. Uso:
//   node leer_con_js.js exceljs|sheetjs REPORTE.xlsx
'use strict';
const [, , lector, ruta] = process.argv;

async function conExcelJS() {
    const ExcelJS = require('exceljs');
    const libro = new ExcelJS.stream.xlsx.WorkbookReader(ruta, {
        sharedStrings: 'cache', styles: 'cache', hyperlinks: 'ignore', worksheets: 'emit'});
    let celdas = 0;
    for await (const hoja of libro) {
        for await (const fila of hoja) {
            fila.eachCell({includeEmpty: false}, () => { celdas++; });
        }
    }
    return celdas;
}

function conSheetJS() {
    const XLSX = require('xlsx');
    const libro = XLSX.readFile(ruta);
    let celdas = 0;
    for (const nombre of libro.SheetNames) {
        for (const clave of Object.keys(libro.Sheets[nombre])) {
            if (clave[0] !== '!') celdas++;
        }
    }
    return celdas;
}

(async () => {
    const celdas = lector === 'exceljs' ? await conExcelJS() : conSheetJS();
    console.log(celdas);
})();
