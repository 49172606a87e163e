// The Win32 desktop under wine: Windows' light-mode value read from the
// registry, the clipboard's text, the shell's message for a missing file, and
// a started program that reads back exactly the arguments it was given and
// ends when asked. (The dialogs, the taskbar identity and the job object's
// hold on the browser need a real desktop: they are on the checklist of the
// first run on Windows.)
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <iterator>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "comun/windows/ancho.h"
#include "plataforma/navegador/proceso.h"
#include "plataforma/plataforma.h"
#include "plataforma/windows/escritorio_windows.h"

namespace {

const wchar_t* TEMAS = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Started as a child (CX_HIJO names a file): writes its arguments there, one
// a line, and waits to be ended.
const bool HIJO = [] {
  const wchar_t* destino = _wgetenv(L"CX_HIJO");
  if (!destino || !*destino) return false;
  int n = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &n);
  std::ofstream f(destino, std::ios::binary);
  for (int i = 1; i < n; ++i) f << comun::estrecho(args[i]) << "\n";
  f.close();
  Sleep(INFINITE);
  return true;
}();

// The value AppsUseLightTheme as it is now, put back at the end of a test.
struct ValorGuardado {
  bool habia = false;
  DWORD tipo = 0;
  std::vector<BYTE> datos = std::vector<BYTE>(64);
  ValorGuardado() {
    DWORD tam = static_cast<DWORD>(datos.size());
    habia = RegGetValueW(HKEY_CURRENT_USER, TEMAS, L"AppsUseLightTheme", RRF_RT_ANY, &tipo, datos.data(), &tam) ==
            ERROR_SUCCESS;
    datos.resize(tam);
  }
  ~ValorGuardado() {
    if (habia)
      RegSetKeyValueW(HKEY_CURRENT_USER, TEMAS, L"AppsUseLightTheme", tipo, datos.data(),
                      static_cast<DWORD>(datos.size()));
    else
      RegDeleteKeyValueW(HKEY_CURRENT_USER, TEMAS, L"AppsUseLightTheme");
  }
};

TEST(EscritorioWindows, ElModoClaroSeLeeDelRegistro) {
  ValorGuardado guardado;
  DWORD uno = 1, cero = 0, muchos = 0x100;
  const wchar_t texto[] = L"1";
  struct Caso {
    const char* que;
    std::optional<DWORD> tipo;
    const void* datos;
    DWORD tam;
    bool claro;
  } casos[] = {
      {"DWORD 1", REG_DWORD, &uno, sizeof uno, true},
      {"DWORD 0", REG_DWORD, &cero, sizeof cero, false},
      {"DWORD con otro bit", REG_DWORD, &muchos, sizeof muchos, true},
      {"un texto no es un número", REG_SZ, texto, sizeof texto, false},
      {"sin valor", std::nullopt, nullptr, 0, false},
  };
  for (const auto& c : casos) {
    if (c.tipo)
      ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, TEMAS, L"AppsUseLightTheme", *c.tipo, c.datos, c.tam), ERROR_SUCCESS);
    else
      RegDeleteKeyValueW(HKEY_CURRENT_USER, TEMAS, L"AppsUseLightTheme");
    EXPECT_EQ(plataforma::windows_en_claro(), c.claro) << c.que;
  }
  // Written as a user would, with the system's own reg.exe.
  ASSERT_EQ(_wsystem(L"reg add \"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize\" "
                     L"/v AppsUseLightTheme /t REG_DWORD /d 1 /f >NUL"),
            0);
  EXPECT_TRUE(plataforma::windows_en_claro());
}

std::optional<std::string> texto_del_portapapeles() {
  if (!OpenClipboard(nullptr)) return std::nullopt;
  std::optional<std::string> r;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    r = comun::estrecho(static_cast<const wchar_t*>(GlobalLock(h)));
    GlobalUnlock(h);
  }
  CloseClipboard();
  return r;
}

TEST(EscritorioWindows, ElPortapapelesGuardaElTextoTalCual) {
  for (std::string t : {std::string("Caja Chica: 1.234,50 Bs — año 🙂\r\nsegunda línea"), std::string()}) {
    ASSERT_EQ(plataforma::copiar_texto(t), "");
    // Read from another thread, as another program would, after the call.
    std::optional<std::string> leido;
    std::thread([&] { leido = texto_del_portapapeles(); }).join();
    EXPECT_EQ(leido, t);
  }
}

TEST(EscritorioWindows, AbrirUnArchivoQueNoExisteDaElMensajeDelSistema) {
  std::string m = plataforma::abrir_uri("file:///C:/no-existe-cuadrix/A%C3%B1o/datos.xlsx");
  EXPECT_FALSE(m.empty());
  EXPECT_EQ(plataforma::abrir_uri("file://srv"), "No es la dirección de un archivo: file://srv");
}

TEST(EscritorioWindows, ElProgramaIniciadoRecibeSusArgumentosYTerminaAlPedirlo) {
  wchar_t propio[MAX_PATH];
  GetModuleFileNameW(nullptr, propio, MAX_PATH);
  wchar_t temporal[MAX_PATH];
  GetTempPathW(MAX_PATH, temporal);
  std::wstring salida = std::wstring(temporal) + L"cx-hijo-argumentos.txt";
  DeleteFileW(salida.c_str());
  _wputenv_s(L"CX_HIJO", salida.c_str());
  std::vector<std::string> args = {comun::estrecho(propio), "--app=http://127.0.0.1:4000/x?a=1&b=2",
                                   "--user-data-dir=C:\\Users\\Ana María\\perfil\\", "di \"hola\"", "",
                                   "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"};
  pid_t pid = navegador::lanzar_proceso(args);
  _wputenv_s(L"CX_HIJO", L"");
  ASSERT_GT(pid, 0);
  // The child writes its arguments and then waits: poll for the file.
  std::string leido;
  auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < limite) {
    std::ifstream f(std::filesystem::path(salida), std::ios::binary);
    leido.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    if (std::count(leido.begin(), leido.end(), '\n') == static_cast<long>(args.size() - 1)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string esperado;
  for (size_t i = 1; i < args.size(); ++i) esperado += args[i] + "\n";
  EXPECT_EQ(leido, esperado);
  EXPECT_FALSE(navegador::terminado(pid));
  navegador::terminar(pid, 100);
  EXPECT_TRUE(navegador::terminado(pid));
  DeleteFileW(salida.c_str());
}

TEST(EscritorioWindows, BuscaProgramasEnElPath) {
  std::string cmd = navegador::buscar_programa("cmd");
  ASSERT_FALSE(cmd.empty());
  EXPECT_EQ(cmd.substr(cmd.size() - 8), "\\cmd.exe");
  EXPECT_EQ(navegador::buscar_programa(cmd), cmd);
  EXPECT_EQ(navegador::buscar_programa("no-existe-cuadrix"), "");
  EXPECT_EQ(navegador::buscar_programa("C:\\no\\existe.exe"), "");
}

}  // namespace
