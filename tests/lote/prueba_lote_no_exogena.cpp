// velkor-lote ante un libro que no es un reporte de exógena: lo procesa igual, por posición,
// y lo avisa en la salida de errores; un reporte con su encabezado no da aviso.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <string>

#include "apoyo_lote.h"

namespace fs = std::filesystem;

namespace velkor::prueba {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class LoteNoExogena : public CarpetaConBaseVacia {};

TEST_F(LoteNoExogena, SeProcesaIgualConUnAviso) {
    const fs::path otro = dir / "inventario.xlsx";
    escribir_libro(otro.string(), [](lxw_workbook* wb) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Bodega");
        worksheet_write_string(ws, 0, 0, "Inventario de bodega", nullptr);
        worksheet_write_string(ws, 14, 1, "Bodega norte", nullptr);
        worksheet_write_string(ws, 14, 4, "Tornillos", nullptr);
        worksheet_write_number(ws, 14, 5, 120, nullptr);
    });
    const fs::path reporte = dir / "reporte.xlsx";
    escribir_reporte(reporte, "ANA", 2024, {{"BANCO UNO", "Saldo", 1}});
    fs::create_directories(dir / "salida");
    const auto r = ejecutar_lote({"--base", base.string(), "-o", (dir / "salida").string(),
                                  otro.string(), reporte.string()});
    EXPECT_EQ(r.codigo, 0) << r.error;
    EXPECT_THAT(r.error, HasSubstr("velkor-lote: aviso: «" + otro.string() +
                                   "» no parece un reporte de exógena de la DIAN: no tiene nombre, "
                                   "identificación ni año en el encabezado; se procesó igual"));
    EXPECT_THAT(r.error, Not(HasSubstr("«" + reporte.string() + "» no parece")));
    EXPECT_EQ(archivos_de(dir / "salida").size(), 2u) << "los dos libros se escriben";
}

}  // namespace
}  // namespace velkor::prueba
