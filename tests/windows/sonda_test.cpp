// The Windows build's own check, run under wine: the libraries cross-built into
// the cache work together in one static executable, narrow strings reach the
// file system as UTF-8 (the manifest's code page), numbers written into a
// workbook keep their decimal point under a Spanish locale, and a local HTTP
// server answers on 127.0.0.1.
#include <httplib.h>  // before <windows.h>: it brings winsock2.h

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <windows.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

const std::string TEXTO = "año 😀";

std::string u8(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

fs::path ruta_u8(const std::string& s) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(s.data()), s.size()));
}

// A fresh folder named with an accent and an emoji, removed at the end.
class Carpeta : public ::testing::Test {
 protected:
  void SetUp() override {
    raiz_ = fs::temp_directory_path() / ("cx-sonda-" + std::to_string(GetCurrentProcessId()));
    carpeta_ = raiz_ / ruta_u8(TEXTO);
    fs::create_directories(carpeta_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(raiz_, ec);
  }
  fs::path raiz_, carpeta_;
};

std::string leer_entrada(zip_t* z, const char* nombre) {
  zip_stat_t st;
  if (zip_stat(z, nombre, 0, &st) != 0) return "(falta " + std::string(nombre) + ")";
  zip_file_t* f = zip_fopen(z, nombre, 0);
  if (!f) return "(no abre " + std::string(nombre) + ")";
  std::string datos(st.size, '\0');
  const zip_int64_t n = zip_fread(f, datos.data(), st.size);
  zip_fclose(f);
  datos.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return datos;
}

// Restores the C locale, which a test changes for the whole process.
struct LocaleC {
  ~LocaleC() { std::setlocale(LC_ALL, "C"); }
};

}  // namespace

TEST(Sonda, ElManifiestoPoneLaPaginaDeCodigosUtf8) {
  EXPECT_EQ(GetACP(), 65001u);
}

// What Explorer shows of the executable: the brand icon and the version.
TEST(Sonda, ElEjecutableLlevaIconoYVersion) {
  HMODULE yo = GetModuleHandleW(nullptr);
  EXPECT_NE(FindResourceW(yo, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)), nullptr) << "sin icono";  // RT_GROUP_ICON
  HICON grande = static_cast<HICON>(LoadImageW(yo, MAKEINTRESOURCEW(1), IMAGE_ICON, 256, 256, 0));
  EXPECT_NE(grande, nullptr);
  if (grande) DestroyIcon(grande);

  wchar_t exe[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
  const DWORD tamano = GetFileVersionInfoSizeW(exe, nullptr);
  ASSERT_GT(tamano, 0u);
  std::string info(tamano, '\0');
  ASSERT_TRUE(GetFileVersionInfoW(exe, 0, tamano, info.data()));
  auto valor = [&](const wchar_t* nombre) -> std::wstring {
    std::wstring clave = std::wstring(L"\\StringFileInfo\\200A04B0\\") + nombre;
    wchar_t* v = nullptr;
    UINT n = 0;
    if (!VerQueryValueW(info.data(), clave.c_str(), reinterpret_cast<void**>(&v), &n) || !v) return L"(falta)";
    return std::wstring(v);
  };
  EXPECT_EQ(valor(L"CompanyName"), L"Orvana");
  EXPECT_EQ(valor(L"ProductName"), L"Cuadrix");
  const std::string version = CX_VERSION;
  EXPECT_EQ(valor(L"ProductVersion"), std::wstring(version.begin(), version.end()));
}

// The program never calls setlocale, so its own numbers print with a point; the
// Spanish locale that wine takes from LANG would print a comma, and the
// workbook writer must not follow it (it prints numbers with its own dtoa).
TEST_F(Carpeta, ElLibroSeEscribeConPuntoEnUnaCarpetaConAcentoYEmoji) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", 1234.5);
  EXPECT_STREQ(buf, "1234.50");

  LocaleC restaurar;
  ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr);
  std::snprintf(buf, sizeof buf, "%.2f", 1234.5);
  ASSERT_STREQ(buf, "1234,50") << "el entorno de la prueba no es español (LANG=es_VE.UTF-8)";

  const std::string libro = u8(carpeta_ / ruta_u8("cuentas " + TEXTO + ".xlsx"));
  lxw_workbook* wb = workbook_new(libro.c_str());
  ASSERT_NE(wb, nullptr) << "libxlsxwriter no pudo crear " << libro;
  lxw_worksheet* hoja = workbook_add_worksheet(wb, nullptr);
  worksheet_write_number(hoja, 0, 0, 1234.5, nullptr);
  worksheet_write_string(hoja, 0, 1, TEXTO.c_str(), nullptr);
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR) << libro;
  std::setlocale(LC_ALL, "C");

  ASSERT_TRUE(fs::exists(ruta_u8(libro)));
  int error = 0;
  zip_t* z = zip_open(libro.c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(z, nullptr) << "libzip no pudo abrir " << libro << " (" << error << ")";
  const std::string hoja_xml = leer_entrada(z, "xl/worksheets/sheet1.xml");
  const std::string textos_xml = leer_entrada(z, "xl/sharedStrings.xml");
  zip_close(z);

  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(hoja_xml.c_str())) << hoja_xml;
  EXPECT_STREQ(doc.select_node("//c[@r='A1']/v").node().child_value(), "1234.5");
  pugi::xml_document textos;
  ASSERT_TRUE(textos.load_string(textos_xml.c_str())) << textos_xml;
  EXPECT_EQ(textos.select_node("//si/t").node().child_value(), TEXTO);
}

TEST_F(Carpeta, UnZipSeEscribeYSeLeeConNombresUtf8) {
  const std::string archivo = u8(carpeta_ / ruta_u8("paquete " + TEXTO + ".zip"));
  const std::string entrada = "ñandú/" + TEXTO + ".txt";
  const std::string contenido = "contenido " + TEXTO + "\n";

  int error = 0;
  zip_t* z = zip_open(archivo.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
  ASSERT_NE(z, nullptr) << error;
  zip_source_t* fuente = zip_source_buffer(z, contenido.data(), contenido.size(), 0);
  ASSERT_GE(zip_file_add(z, entrada.c_str(), fuente, ZIP_FL_ENC_UTF_8), 0) << zip_strerror(z);
  ASSERT_EQ(zip_close(z), 0);

  z = zip_open(archivo.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  ASSERT_NE(z, nullptr) << error;
  EXPECT_EQ(leer_entrada(z, entrada.c_str()), contenido);
  zip_close(z);
}

TEST(Sonda, UnServidorLocalResponde) {
  httplib::Server servidor;
  servidor.Get("/eco", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(nlohmann::json{{"texto", TEXTO}, {"monto", 1234.5}}.dump(), "application/json");
  });
  const int puerto = servidor.bind_to_any_port("127.0.0.1");
  ASSERT_GT(puerto, 0);
  std::thread hilo([&] { servidor.listen_after_bind(); });
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!servidor.is_running() && std::chrono::steady_clock::now() < limite) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  httplib::Client cliente("127.0.0.1", puerto);
  cliente.set_read_timeout(60, 0);
  const auto r = cliente.Get("/eco");
  servidor.stop();
  hilo.join();

  ASSERT_TRUE(r) << httplib::to_string(r.error());
  EXPECT_EQ(r->status, 200);
  const auto j = nlohmann::json::parse(r->body);
  EXPECT_EQ(j.at("texto"), TEXTO);
  EXPECT_EQ(j.dump(), R"({"monto":1234.5,"texto":"año 😀"})");
}
