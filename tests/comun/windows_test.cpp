// The Windows side of comun: replacing files while the spreadsheet program
// holds one, identities, copies, the closed port and numbers with a point,
// in a folder named with an accent, ñ and an emoji. Runs under wine.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "comun/archivo.h"
#include "comun/numeros_con_punto.h"
#include "comun/rutas.h"
#include "comun/sistema.h"
#include "comun/windows/ancho.h"

namespace {

// A fresh folder under the temporary folder, removed at the end.
struct Carpeta {
  std::string ruta;
  Carpeta() {
    // The emoji lies outside the 16-bit range, so in UTF-16 it takes two units (D83D DE00), which
    // a conversion that handles one unit per character would spoil. The process id and tick count
    // vary the name from run to run.
    ruta = comun::carpeta_temporal() + "\\cuadrix-año-\xF0\x9F\x98\x80-" + std::to_string(::GetCurrentProcessId()) +
           "-" + std::to_string(::GetTickCount64());
    std::filesystem::create_directories(comun::ruta_fs(ruta));
  }
  ~Carpeta() {
    std::error_code ec;
    // A destructor must not throw, and a file still held open makes the removal fail. The overload
    // with an error code turns that into an ignored result instead of ending the program.
    std::filesystem::remove_all(comun::ruta_fs(ruta), ec);
  }
  std::string operator/(const std::string& nombre) const { return ruta + "\\" + nombre; }
};

void escribir(const std::string& ruta, const std::string& bytes) {
  // Binary mode keeps each byte as given, where text mode would write "\n" as two bytes. Opening
  // also empties a file that already exists.
  std::ofstream f(comun::ruta_fs(ruta), std::ios::binary);
  f << bytes;
}

// A missing file gives "" just like an empty one, so tests that care about existence ask
// comun::estado instead.
std::string leer(const std::string& ruta) {
  std::ifstream f(comun::ruta_fs(ruta), std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Opened as the spreadsheet program opens a workbook: reading, shared with
// readers only, so that nobody may write, rename or remove it.
HANDLE abrir_como_excel(const std::string& ruta) {
  // Leaving out FILE_SHARE_DELETE is what blocks a rename or removal until the handle is closed.
  // Failure gives INVALID_HANDLE_VALUE, not null, and the caller closes the handle.
  return ::CreateFileW(comun::ancho_ruta(ruta).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

TEST(SistemaWindows, IntercambiarPoneElNuevoYDejaElViejoConSuIdentidad) {
  Carpeta d;
  const std::string tmp = d / "libro.xlsx.tmp", libro = d / "Caja ñ.xlsx";
  escribir(tmp, "nuevo");
  escribir(libro, "viejo");
  // Taken before the swap, since afterwards the same file has to be recognised under the other
  // name, tmp.
  const comun::Identidad antes = comun::identidad(libro);
  ASSERT_TRUE(antes.existe);
  ASSERT_EQ(comun::intercambiar(tmp, libro), 0);
  EXPECT_EQ(leer(libro), "nuevo");
  EXPECT_EQ(leer(tmp), "viejo");
  // What came out is the very file that was in place: the write path tells
  // an outside replacement from its own by this.
  EXPECT_TRUE(comun::mismo_archivo(comun::identidad(tmp), antes));
  EXPECT_FALSE(comun::mismo_archivo(comun::identidad(libro), antes));
  EXPECT_FALSE(comun::estado(tmp + ".cambio").existe) << "nombre intermedio olvidado";
}

TEST(SistemaWindows, IntercambiarSinUnoDeLosDosNoTocaNada) {
  Carpeta d;
  escribir(d / "a", "a");
  // Each name is missing in turn, because a swap that moved one file before noticing the other was
  // absent would pass in one order only.
  EXPECT_EQ(comun::intercambiar(d / "a", d / "falta"), ENOENT);
  EXPECT_EQ(comun::intercambiar(d / "falta", d / "a"), ENOENT);
  EXPECT_EQ(leer(d / "a"), "a");
  EXPECT_FALSE(comun::estado(d / "falta").existe);
}

TEST(SistemaWindows, UnLibroAbiertoSinCompartirEsEaccesTrasEsperarYLuegoSeReemplaza) {
  Carpeta d;
  const std::string tmp = d / "x.tmp", libro = d / "Ventas.xlsx";
  escribir(tmp, "nuevo");
  escribir(libro, "viejo");
  HANDLE h = abrir_como_excel(libro);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(comun::intercambiar(tmp, libro), EACCES);
  // EACCES alone would also come from a call that gave up at once; the 900 ms floor shows that it
  // waited for the holder to let go.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(900)) << "se rindió sin esperar";
  EXPECT_EQ(comun::renombrar(tmp, libro), EACCES);
  // Nothing moved: the workbook and the new file are where they were.
  ::CloseHandle(h);
  EXPECT_EQ(leer(libro), "viejo");
  EXPECT_EQ(leer(tmp), "nuevo");
  // Released, the same call puts the new workbook in place.
  EXPECT_EQ(comun::intercambiar(tmp, libro), 0);
  EXPECT_EQ(leer(libro), "nuevo");
}

TEST(SistemaWindows, RenombrarConYSinReemplazar) {
  Carpeta d;
  escribir(d / "a", "a");
  escribir(d / "b", "b");
  EXPECT_EQ(comun::renombrar_sin_reemplazar(d / "a", d / "b"), EEXIST);
  EXPECT_EQ(leer(d / "b"), "b");
  EXPECT_EQ(comun::renombrar_sin_reemplazar(d / "a", d / "c"), 0);
  EXPECT_EQ(leer(d / "c"), "a");
  // The text "a" has gone from a to c and now lands on b, so b must change from "b" to "a" and c
  // must disappear.
  EXPECT_EQ(comun::renombrar(d / "c", d / "b"), 0);
  EXPECT_EQ(leer(d / "b"), "a");
  EXPECT_FALSE(comun::estado(d / "c").existe);
}

TEST(SistemaWindows, CopiaNuevaEnlaceYHoras) {
  Carpeta d;
  escribir(d / "origen", std::string(200000, 'x'));
  escribir(d / "ocupado", "mío");
  std::string paso;
  // The step reported tells the failures apart: an occupied target stops at "crear", a missing
  // source at "leer". The occupied file must keep its own text, so creating may not truncate it.
  EXPECT_EQ(comun::copiar_a_nuevo(d / "origen", d / "ocupado", &paso), EEXIST);
  EXPECT_EQ(paso, "crear");
  EXPECT_EQ(leer(d / "ocupado"), "mío");
  EXPECT_EQ(comun::copiar_a_nuevo(d / "falta", d / "otro", &paso), ENOENT);
  EXPECT_EQ(paso, "leer");
  ASSERT_EQ(comun::copiar_a_nuevo(d / "origen", d / "copia"), 0);
  EXPECT_EQ(leer(d / "copia"), std::string(200000, 'x'));

  // The copy takes the original's modification time.
  FILETIME viejo{};
  // FILETIME counts 100 ns units from 1601. This value is about 1415965319 seconds after 1970,
  // years in the past, so a copy made just now cannot match it by chance.
  viejo.dwHighDateTime = 0x01D00000;
  HANDLE h = ::CreateFileW(comun::ancho_ruta(d / "origen").c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The null argument leaves the creation time alone; only the access and write times change.
  ASSERT_TRUE(::SetFileTime(h, nullptr, &viejo, &viejo));
  ::CloseHandle(h);
  ASSERT_EQ(comun::copiar_horas(d / "origen", d / "copia"), 0);
  EXPECT_EQ(comun::identidad(d / "copia").mod_s, comun::identidad(d / "origen").mod_s);

  EXPECT_EQ(comun::enlazar_nuevo(d / "copia", d / "ocupado"), EEXIST);
  EXPECT_EQ(comun::enlazar_nuevo(d / "copia", d / "respaldo"), 0);
  EXPECT_EQ(leer(d / "respaldo"), std::string(200000, 'x'));
}

TEST(SistemaWindows, IdentidadCambiaConElContenido) {
  Carpeta d;
  escribir(d / "a", "uno");
  escribir(d / "b", "uno");
  comun::Identidad a = comun::identidad(d / "a");
  ASSERT_TRUE(a.existe);
  EXPECT_EQ(a.tam, 3);
  EXPECT_GT(a.mod_s, 1600000000);  // seconds since 1970, not since 1601
  EXPECT_EQ(comun::identidad(d / "a"), a);
  EXPECT_FALSE(comun::mismo_archivo(comun::identidad(d / "b"), a)) << "dos archivos, una identidad";
  // This rewrites the same file, from 3 bytes to 6, so the size differs even if both writes fall
  // on the same clock reading.
  escribir(d / "a", "cuatro");
  EXPECT_FALSE(comun::mismo_archivo(comun::identidad(d / "a"), a));
  EXPECT_FALSE(comun::identidad(d / "falta").existe);
}

TEST(SistemaWindows, ElPuertoCerradoRechazaLasConexiones) {
  int puerto = comun::puerto_cerrado();
  ASSERT_GT(puerto, 0);
  EXPECT_EQ(comun::puerto_cerrado(), puerto);
  // Winsock must already be started in this process or socket() fails; the test does not start it
  // itself.
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(s, INVALID_SOCKET);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<u_short>(puerto));
  EXPECT_NE(::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Read before closesocket, which may replace the last error. A refusal, unlike a timeout, comes
  // back promptly.
  EXPECT_EQ(::WSAGetLastError(), WSAECONNREFUSED);
  ::closesocket(s);
}

TEST(SistemaWindows, CarpetasDelSistema) {
  std::string exe = comun::carpeta_ejecutable();
  EXPECT_TRUE(comun::estado(exe).carpeta) << exe;
  EXPECT_NE(exe.rfind("\\\\?\\", 0), 0u);
  std::string tmp = comun::carpeta_temporal();
  EXPECT_TRUE(comun::estado(tmp).carpeta) << tmp;
  // Carpeta adds its own backslash after this path, so one at the end would be doubled.
  EXPECT_NE(tmp.back(), '\\');
}

TEST(NumerosConPuntoWindows, ElGuardiaDaElPuntoBajoUnLocaleEspanol) {
  if (!std::setlocale(LC_ALL, "Spanish_Venezuela.1252") && !std::setlocale(LC_ALL, "es-VE"))
    GTEST_SKIP() << "sin locale español en este sistema";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", 1234.5);
  ASSERT_EQ(std::string(buf), "1234,5") << "el locale español no da la coma";
  {
    // The guard acts until the block closes; the same snprintf after it must give the comma again.
    comun::Numeros_con_punto g;
    std::snprintf(buf, sizeof buf, "%.1f", 1234.5);
    EXPECT_EQ(std::string(buf), "1234.5");
    // With the comma as decimal sign, strtod would stop at the point and return 2.
    EXPECT_EQ(std::strtod("2.5", nullptr), 2.5);
  }
  std::snprintf(buf, sizeof buf, "%.1f", 1234.5);
  EXPECT_EQ(std::string(buf), "1234,5") << "el guardia no devolvió el locale del hilo";
  // setlocale changes the whole process, so the "C" locale is put back for the tests that follow.
  std::setlocale(LC_ALL, "C");
}
