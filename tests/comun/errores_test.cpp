#include "comun/errores.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

bool tiene(const std::string& s, const std::string& trozo) { return s.find(trozo) != std::string::npos; }

}  // namespace

// Each errno a user meets reads as a Spanish cause and a step to take, with
// the system's English text kept between parentheses as the detail.
TEST(Errores, CausaEnEspanolConElTextoDelSistemaComoDetalle) {
  struct Caso {
    int err;
    const char* causa;
    const char* consejo;
    const char* tipo;
  } casos[] = {
      {ENOSPC, "el disco está lleno", "Libera espacio", "Disco lleno"},
#ifdef EDQUOT
      {EDQUOT, "espacio que tu usuario puede usar", "Libera espacio", "Sin espacio para tu usuario"},
#endif
      {EACCES, "no hay permiso", "Revisa los permisos", "Sin permiso"},
      {EPERM, "no hay permiso", "Revisa los permisos", "Sin permiso"},
      {EROFS, "es de solo lectura", "Copia la carpeta de Cuadrix", "Disco de solo lectura"},
      {ENOENT, "ya no existe", "no se haya movido o borrado", "No se encuentra"},
      {EIO, "el disco falló", "siga conectado", "Fallo del disco"},
      {EMFILE, "demasiados archivos abiertos", "Cierra algunos programas", "Demasiados archivos abiertos"},
      {ENFILE, "demasiados archivos abiertos", "Cierra algunos programas", "Demasiados archivos abiertos"},
  };
  const std::string que = "No pude escribir el Excel /home/ana/Plantillas/caja/datos.xlsx";
  for (const auto& c : casos) {
    const std::string m = comun::explicar(que, c.err);
    const std::string detalle = std::string(" (") + std::strerror(c.err) + "). ";
    const size_t d = m.find(detalle);
    ASSERT_NE(d, std::string::npos) << m;
    EXPECT_EQ(m.rfind(que + ": ", 0), 0u) << m;
    EXPECT_TRUE(tiene(m.substr(que.size(), d - que.size()), c.causa)) << m;
    EXPECT_TRUE(tiene(m.substr(d + detalle.size()), c.consejo)) << m;
    EXPECT_EQ(m.back(), '.') << m;
    EXPECT_EQ(comun::tipo_de_fallo(c.err), c.tipo);
  }
}

// An errno of no known cause still keeps the system's text and says what to
// try; it has no short name, so callers keep their own.
TEST(Errores, SinCausaConocidaGuardaElDetalleYAconseja) {
  const std::string m = comun::explicar("No pude crear la carpeta /x", EXDEV);
  EXPECT_EQ(m.rfind(std::string("No pude crear la carpeta /x (") + std::strerror(EXDEV) + "). ", 0), 0u) << m;
  EXPECT_TRUE(tiene(m, "Vuelve a intentarlo")) << m;
  EXPECT_EQ(comun::tipo_de_fallo(EXDEV), "");
  EXPECT_EQ(comun::tipo_de_fallo(0), "");
}

// The error codes of std::filesystem carry errno values: a real failure reads
// like its errno; a code of another category keeps its text without a cause.
TEST(Errores, CodigosDeError) {
  std::error_code ec;
  std::filesystem::create_directory("/no/existe/cuadrix/carpeta", ec);
  ASSERT_TRUE(ec);
  EXPECT_EQ(comun::explicar("No pude crear la carpeta", ec), comun::explicar("No pude crear la carpeta", ENOENT));

  const std::error_code otro = std::make_error_code(std::io_errc::stream);
  const std::string m = comun::explicar("No pude leer", otro);
  EXPECT_EQ(m.rfind("No pude leer (" + otro.message() + "). ", 0), 0u) << m;
}
