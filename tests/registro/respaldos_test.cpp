#include "registro/respaldos.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "base_prueba.h"
#include "comun/fechas.h"

namespace fs = std::filesystem;

namespace {

using Respaldos = ConBase;

// Sets a file's modification time to the local date and time given.
void fijar_hora(const std::string& ruta, int anio, int mes, int dia, int h, int m, int s) {
  std::tm tm{};
  tm.tm_year = anio - 1900;
  tm.tm_mon = mes - 1;
  tm.tm_mday = dia;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  struct timespec t[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, ruta.c_str(), t, 0), 0);
}

std::vector<std::string> nombres(const std::string& carpeta) {
  std::vector<std::string> r;
  for (const auto& e : fs::directory_iterator(carpeta)) r.push_back(e.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

TEST_F(Respaldos, CopiaConLaFechaDeLaVersionSinPisarUnaAnterior) {
  std::string libro = casa / "Plantillas/caja/datos.xlsx";
  prueba::escribir(libro, "version uno");
  fijar_hora(libro, 2026, 3, 4, 9, 5, 7);
  std::string a = registro::respaldar("caja", libro);
  EXPECT_EQ(a, casa / "Respaldos/caja/datos 2026-03-04 09.05.07.xlsx");
  EXPECT_EQ(prueba::leer(a), "version uno");

  prueba::escribir(libro, "version dos");
  fijar_hora(libro, 2026, 3, 4, 9, 5, 7);
  std::string b = registro::respaldar("caja", libro);
  EXPECT_EQ(b, casa / "Respaldos/caja/datos 2026-03-04 09.05.07 (2).xlsx");
  EXPECT_EQ(prueba::leer(a), "version uno");
  EXPECT_EQ(prueba::leer(b), "version dos");
  struct stat st{};
  ASSERT_EQ(stat(b.c_str(), &st), 0);
  std::tm tm{};
  localtime_r(&st.st_mtim.tv_sec, &tm);
  EXPECT_EQ(tm.tm_mday, 4);  // the copy keeps the version's time

  EXPECT_EQ(registro::respaldar("caja", casa / "Plantillas/caja/no-existe.xlsx"), "");
  EXPECT_EQ(nombres(casa / "Respaldos/caja").size(), 2u);  // no partial file left
}

TEST_F(Respaldos, GuardaLasTreintaMasNuevasYNoTocaOtrosArchivos) {
  std::string libro = casa / "Plantillas/caja/datos.xlsx";
  prueba::escribir(casa / "Respaldos/caja/apartado-1-datos.xlsx", "el libro de un usuario");
  for (int i = 1; i <= 33; ++i) {
    prueba::escribir(libro, "v" + std::to_string(i));
    fijar_hora(libro, 2026, 1, i <= 31 ? i : 31, 12, 0, i <= 31 ? 0 : i);
    registro::respaldar("caja", libro);
  }
  auto n = nombres(casa / "Respaldos/caja");
  ASSERT_EQ(n.size(), 31u);  // 30 dated copies and the set-aside workbook
  EXPECT_EQ(n.front(), "apartado-1-datos.xlsx");
  EXPECT_EQ(n[1], "datos 2026-01-04 12.00.00.xlsx");  // the three oldest went
  EXPECT_EQ(n.back(), "datos 2026-01-31 12.00.33.xlsx");
}

TEST_F(Respaldos, SoloCuandoElUltimoCambioFueOtroDia) {
  std::string libro = casa / "Plantillas/caja/datos.xlsx";
  prueba::escribir(libro, "de hoy");
  EXPECT_EQ(registro::respaldar_si_otro_dia("caja", libro), "");
  std::time_t ayer = std::time(nullptr) - 26 * 3600;
  struct timespec t[2] = {{ayer, 0}, {ayer, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, libro.c_str(), t, 0), 0);
  std::string r = registro::respaldar_si_otro_dia("caja", libro);
  ASSERT_NE(r, "");
  EXPECT_EQ(prueba::leer(r), "de hoy");
}

TEST(NombreDeCarpeta, ElIdQuedaComoUnSoloNombre) {
  struct Caso {
    const char* id;
    const char* carpeta;
  } casos[] = {{"caja", "caja"}, {"año", "año"},  {"a/b", "a_b"}, {"a\\b:c", "a_b_c"},
               {"..", "__"},    {"", "_"},       {"x.", "x_"},   {"a\tb", "a_b"}};
  for (const auto& c : casos) EXPECT_EQ(registro::nombre_de_carpeta(c.id), c.carpeta) << c.id;
}

}  // namespace
