/*
 * Exercises the backup copies under Respaldos: how a copy is named and dated, when one is made or
 * skipped, which old ones are pruned, and how a template id becomes a folder name. Plain text
 * stands for the workbook in the respaldar tests, and its modification time is shifted to play
 * another day. Listing the folder afterwards also reveals partial files. The last test uses a real
 * template and restarts it repeatedly.
 */
#include "registro/respaldos.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "base_prueba.h"
#include "comun/fechas.h"
#include "libro/libro.h"

namespace fs = std::filesystem;

namespace {

using Respaldos = ConBase;

// Sets a file's modification time `segundos` from now.
void mover_hora(const std::string& ruta, long segundos) {
  // Entry 0 is the access time, entry 1 the modification time. A failed assert here leaves only
  // this helper, and the calling test goes on.
  struct timespec t[2];
  ::clock_gettime(CLOCK_REALTIME, &t[0]);
  t[0].tv_sec += segundos;
  t[1] = t[0];
  ASSERT_EQ(utimensat(AT_FDCWD, ruta.c_str(), t, 0), 0);
}

std::vector<std::string> nombres(const std::string& carpeta) {
  std::vector<std::string> r;
  for (const auto& e : fs::directory_iterator(carpeta)) r.push_back(e.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

// "datos (respaldo <fecha> HH.MM.SS)[ (n)].xlsx" for a date `dias` before today.
std::string nombre_respaldo(int dias, const std::string& hora, int n = 1) {
  return "datos (respaldo " + comun::mover_dias(comun::hoy(), -dias) + " " + hora + ")" +
         (n > 1 ? " (" + std::to_string(n) + ")" : "") + ".xlsx";
}

TEST_F(Respaldos, ElNombreLlevaLaHoraDeLaCopiaYElArchivoLaDelLibro) {
  std::string libro = casa / "Plantillas/caja/datos.xlsx";
  prueba::escribir(libro, "version uno");
  mover_hora(libro, -400 * 86400L);  // a workbook last changed long ago
  std::time_t antes = std::time(nullptr);
  std::string a = registro::respaldar("caja", libro);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(a, m, std::regex(R"(.*/Respaldos/caja/datos \(respaldo (\d{4}-\d{2}-\d{2}) (\d{2})\.(\d{2})\.(\d{2})\)\.xlsx)")))
      << a;
  EXPECT_EQ(m[1].str(), comun::hoy());
  std::tm tm{};
  localtime_r(&antes, &tm);
  // Both times become seconds since midnight: 01.02.03 is 3600 + 120 + 3 = 3723. The margin of
  // five allows for a slow copy.
  int ahora_s = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
  int nombre_s = std::stoi(m[2]) * 3600 + std::stoi(m[3]) * 60 + std::stoi(m[4]);
  EXPECT_LE(std::abs(nombre_s - ahora_s), 5);
  EXPECT_EQ(prueba::leer(a), "version uno");
  struct stat st_a{}, st_l{};
  ASSERT_EQ(stat(a.c_str(), &st_a), 0);
  ASSERT_EQ(stat(libro.c_str(), &st_l), 0);
  EXPECT_EQ(st_a.st_mtim.tv_sec, st_l.st_mtim.tv_sec);  // the copy keeps the version's time

  // Another version in the same second: a name of its own, the first untouched.
  prueba::escribir(libro, "version dos");
  std::string b = registro::respaldar("caja", libro);
  EXPECT_NE(b, a);
  EXPECT_EQ(prueba::leer(a), "version uno");
  EXPECT_EQ(prueba::leer(b), "version dos");
  // A missing workbook gives an empty path, and the count below shows it leaves no file either.
  EXPECT_EQ(registro::respaldar("caja", casa / "Plantillas/caja/no-existe.xlsx"), "");
  EXPECT_EQ(nombres(casa / "Respaldos/caja").size(), 2u);  // no partial file left
}

TEST_F(Respaldos, LosMismosBytesQueElMasNuevoNoSeCopianOtraVez) {
  std::string libro = casa / "Plantillas/caja/datos.xlsx";
  prueba::escribir(libro, "de ayer");
  std::string primero = registro::respaldar("caja", libro);
  // A save blocked for minutes retries again and again: one copy, and the
  // older backups stay.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(registro::respaldar("caja", libro), primero);
  EXPECT_EQ(nombres(casa / "Respaldos/caja").size(), 1u);
  // Only the newest counts: going back to an older version makes a copy.
  prueba::escribir(libro, "cambiado");
  std::string segundo = registro::respaldar("caja", libro);
  EXPECT_NE(segundo, primero);
  prueba::escribir(libro, "de ayer");
  EXPECT_NE(registro::respaldar("caja", libro), segundo);
  EXPECT_EQ(nombres(casa / "Respaldos/caja").size(), 3u);
}

TEST_F(Respaldos, QuedanLosTreintaMasNuevosYElMasNuevoDeCadaUnoDeLosUltimosTreintaDias) {
  const std::string carpeta = casa / "Respaldos/caja";
  // Three copies a day for the last 45 days, and the copies that earlier
  // versions named after the version's date, and other files.
  for (int d = 1; d <= 45; ++d)
    for (const char* h : {"08.00.00", "12.00.00", "18.00.00"}) prueba::escribir(carpeta + "/" + nombre_respaldo(d, h), "x");
  // None of these has the "datos (respaldo ...)" form, so pruning must leave them, however old
  // their dates look.
  const std::vector<std::string> ajenos = {"datos 2020-01-01 10.00.00.xlsx", "datos 2020-01-02 10.00.00 (2).xlsx",
                                           "apartado-1-datos.xlsx", "datos (sin guardar 2020-01-01 10.00.00).xlsx",
                                           "notas mías.txt"};
  for (const auto& n : ajenos) prueba::escribir(carpeta + "/" + n, "del usuario");
  // A workbook last changed long ago: its copy is today's, and stays.
  std::string libro = casa / "Plantillas/caja/datos.xlsx";
  prueba::escribir(libro, "hoy");
  mover_hora(libro, -400 * 86400L);
  // This call both makes today's copy and prunes the folder, where 45 x 3 = 135 dated copies were
  // written directly.
  std::string nuevo = registro::respaldar("caja", libro);

  std::set<std::string> esperados(ajenos.begin(), ajenos.end());
  esperados.insert(fs::path(nuevo).filename().string());
  // The newest 30: today's copy and the 29 newest before it.
  std::vector<std::string> todos;
  for (int d = 1; d <= 45; ++d)
    for (const char* h : {"18.00.00", "12.00.00", "08.00.00"}) todos.push_back(nombre_respaldo(d, h));
  // The 29 are all three copies of days 1 to 9, which make 27, then the 18.00.00 and 12.00.00 ones
  // of day 10.
  for (int i = 0; i < 29; ++i) esperados.insert(todos[i]);
  // Today is one of the DIAS_RESPALDOS days and its copy is already in, so the loop stops one day
  // short. Names kept by both rules, such as yesterday's 18.00.00, merge in the set.
  for (int d = 1; d < registro::DIAS_RESPALDOS; ++d) esperados.insert(nombre_respaldo(d, "18.00.00"));
  auto quedan = nombres(carpeta);
  EXPECT_EQ(std::set<std::string>(quedan.begin(), quedan.end()), esperados);
  // Just outside the window even a day's newest copy goes. Inside it, day 20 loses its midday copy
  // because the 18.00.00 one stands for that day.
  EXPECT_FALSE(fs::exists(carpeta + "/" + nombre_respaldo(registro::DIAS_RESPALDOS, "18.00.00")));
  EXPECT_FALSE(fs::exists(carpeta + "/" + nombre_respaldo(20, "12.00.00")));
}

TEST_F(Respaldos, UnaCopiaDeOtroDiaAunqueElLibroTengaFechaFutura) {
  std::string libro = casa / "Plantillas/caja/datos.xlsx";
  prueba::escribir(libro, "de hoy");
  EXPECT_EQ(registro::respaldar_si_otro_dia("caja", libro), "");
  // Going back 26 hours lands on an earlier date at any hour, even if a clock change makes a day
  // 25 hours long. The date only has to differ from today's, so a future one counts too.
  for (long desfase : {-26 * 3600L, 3 * 86400L}) {
    prueba::escribir(libro, "de otro dia " + std::to_string(desfase));
    mover_hora(libro, desfase);
    std::string r = registro::respaldar_si_otro_dia("caja", libro);
    ASSERT_NE(r, "") << desfase;
    EXPECT_EQ(prueba::leer(r), "de otro dia " + std::to_string(desfase));
  }
}

TEST_F(Respaldos, AlArrancarSeQuitanLasCopiasAMedias) {
  // This test registers no template for the folder, so the cleaning has to go by what is under
  // Respaldos.
  const std::string carpeta = casa / "Respaldos/%43aja";
  const std::vector<std::string> a_medias = {".respaldo-4242.parcial", "datos (sin guardar 2026-01-02 10.00.00).xlsx.tmp",
                                             "datos (sin guardar 2026-01-02 10.00.00) (2).xlsx.tmp"};
  // Near misses that must stay: a letter where the .parcial name has digits, a .tmp without "sin
  // guardar", and finished copies.
  const std::vector<std::string> quedan = {"datos (respaldo 2026-01-02 10.00.00).xlsx", "datos.xlsx.tmp",
                                           ".respaldo-x.parcial", "datos (sin guardar 2026-01-02 10.00.00).xlsx"};
  for (const auto& n : a_medias) prueba::escribir(carpeta + "/" + n, "a medias");
  for (const auto& n : quedan) prueba::escribir(carpeta + "/" + n, "del usuario");
  registro::limpiar_a_medias();
  auto r = nombres(carpeta);
  EXPECT_EQ(std::set<std::string>(r.begin(), r.end()), std::set<std::string>(quedan.begin(), quedan.end()));
}

TEST(NombreDeCarpeta, CadaIdTieneLaSuyaTambienSinDistinguirMayusculas) {
  // Lowercase letters, digits and hyphens normally pass unchanged; other bytes become %XX, so the
  // two UTF-8 bytes of "ñ" give %C3%B1. Escaping capitals keeps "Caja" and "caja" apart where the
  // file system ignores case. Device names reserved by Windows, such as con, get their first
  // letter escaped, and an empty id becomes a lone "%". The last id passes its length because a
  // plain literal would end at the NUL.
  struct Caso {
    std::string id, carpeta;
  } casos[] = {{"caja", "caja"},           {"arqueo-caja", "arqueo-caja"}, {"tienda*1", "tienda%2A1"},
               {"tienda_1", "tienda%5F1"}, {"Caja", "%43aja"},             {"año", "a%C3%B1o"},
               {"a/b", "a%2Fb"},           {"..", "%2E%2E"},               {"", "%"},
               {"x.", "x%2E"},             {"a b", "a%20b"},               {"50%", "50%25"},
               {"con", "%63on"},           {"lpt9", "%6Cpt9"},             {"com0", "%63om0"},
               {"CON", "%43%4F%4E"},       {std::string("a\0b", 3), "a%00b"}};
  std::set<std::string> plegadas;
  for (const auto& c : casos) {
    std::string n = registro::nombre_de_carpeta(c.id);
    EXPECT_EQ(n, c.carpeta) << c.id;
    // Folded as a file system that ignores case would compare it; insert returns false if an
    // earlier id took the same name.
    std::string plegada = n;
    for (auto& ch : plegada) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(plegadas.insert(plegada).second) << "dos ids comparten " << plegada;
  }
  // Long ids: cut, with the id's SHA-256, still one folder each and a valid name.
  std::string largo(300, 'x');
  // The ids differ only after 300 equal letters, so the hash has to tell a from b.
  std::string a = registro::nombre_de_carpeta(largo), b = registro::nombre_de_carpeta(largo + "y");
  std::string c = registro::nombre_de_carpeta(std::string(100, '_') + "z");
  for (const auto& n : {a, b, c}) {
    // Up to 136 characters of the name, the "~" and 64 hex digits make 201.
    EXPECT_LE(n.size(), 201u) << n;
    EXPECT_TRUE(std::regex_match(n, std::regex(R"([a-z0-9%A-F-]*~[0-9a-f]{64})"))) << n;
  }
  EXPECT_NE(a, b);
  EXPECT_EQ(a.substr(0, 136), std::string(136, 'x'));
  // Each "_" takes three characters, so 45 of them fill 135; a 46th would reach 138, past the 136
  // kept.
  EXPECT_EQ(c.substr(0, 135), registro::nombre_de_carpeta(std::string(45, '_')));  // no %XX cut in half
}

}  // namespace

namespace {

// The manifest carries sample rows, so reiniciar has a sample workbook to put in place of the
// user's.
class RespaldosDeUnaPlantilla : public ConBase {
 protected:
  void SetUp() override {
    ConBase::SetUp();
    plantilla("caja", R"({"hojas": [{"nombre": "Datos", "cols": [{"k": "id", "tipo": "entero"}, {"k": "nota"}]}],
      "ejemplo": {"hojas": {"Datos": [{"id": 1, "nota": "de muestra"}]}}})");
    registro::escanear();
  }
};

TEST_F(RespaldosDeUnaPlantilla, EmpezarDeNuevoMuchasVecesNoEchaLaUltimaCopiaReal) {
  registro::fila_guardar("caja", "Datos", {{"nota", "del usuario"}});
  // More restarts than MAXIMO_RESPALDOS: if every sample workbook were copied too, they could push
  // out the user's copy.
  for (int i = 0; i < registro::MAXIMO_RESPALDOS + 5; ++i) {
    // A few of them in another second: the sample workbook written then holds
    // another time inside, so its bytes differ from the last one's.
    for (std::time_t t = std::time(nullptr); i < 3 && std::time(nullptr) == t;)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The first call backs up the workbook with the user's row; later ones find only the sample,
    // which must add no copy.
    registro::reiniciar("caja");
  }
  const json man = json::parse(prueba::leer(casa / "Plantillas/caja/plantilla.json"));
  int reales = 0;
  for (const auto& f : fs::directory_iterator(casa / "Respaldos/caja")) {
    const json leido = libro::leer(man, f.path().string());
    for (const auto& fila : leido["hojas"]["Datos"]) reales += fila["nota"] == "del usuario";
  }
  // Together these two checks mean that the single file left is the one with the user's row.
  EXPECT_EQ(reales, 1);
  EXPECT_EQ(nombres(casa / "Respaldos/caja").size(), 1u);
}

}  // namespace
