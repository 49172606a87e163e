// The desktop shell and the clipboard on Windows: files, folders and links are
// handed to ShellExecuteExW (the program registered for the type or scheme),
// text goes to the clipboard as CF_UNICODETEXT.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "comun/windows/ancho.h"
#include "plataforma/plataforma.h"
#include "plataforma/windows/escritorio_windows.h"
#include "plataforma/windows/formas.h"

namespace plataforma {

namespace {

// Hands `objetivo` (a path or a link) to the shell's default verb.
std::string ejecutar_shell(const std::wstring& objetivo) {
  // The shell may use COM on this thread; it asks for a single-threaded
  // apartment without OLE1's DDE.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW i{};
  i.cbSize = sizeof i;
  // No error dialog of the shell's own (the page shows the message), and the
  // call returns only once the request has been handed on: the calling
  // thread may end right after.
  i.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  i.lpFile = objetivo.c_str();
  i.nShow = SW_SHOWNORMAL;
  bool bien = ShellExecuteExW(&i) != FALSE;
  DWORD error = bien ? 0 : GetLastError();
  if (SUCCEEDED(com)) CoUninitialize();
  return bien ? "" : mensaje_de_error(error);
}

}  // namespace

std::string mensaje_de_error(unsigned long codigo) {
  wchar_t* texto = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
  std::wstring w = n && texto ? std::wstring(texto, n) : std::wstring();
  if (texto) LocalFree(texto);
  while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ')) w.pop_back();
  if (w.empty()) return "Error de Windows " + std::to_string(codigo) + ".";
  return comun::estrecho(w);
}

std::string abrir_uri(const std::string& uri) {
  if (uri.rfind("file:", 0) != 0) return ejecutar_shell(comun::ancho(uri));
  // The shell takes a file as a plain path (it does not read the "\\?\"
  // form everywhere): the file URI's own path, with its letters as they are.
  std::string ruta = ruta_de_uri(uri, true);
  if (ruta.empty()) return "No es la dirección de un archivo: " + uri;
  return ejecutar_shell(comun::ancho(ruta));
}

std::string abrir_en_navegador(const std::string& uri) {
  if (uri.rfind("http://", 0) != 0 && uri.rfind("https://", 0) != 0) return "No es una dirección web: " + uri;
  return ejecutar_shell(comun::ancho(uri));
}

std::string copiar_texto(const std::string& texto) {
  std::wstring w = comun::ancho(texto);
  // The clipboard belongs to a window while it is open: EmptyClipboard with
  // no window leaves an owner that SetClipboardData refuses. A message-only
  // window of this thread serves for the call; the text stays after it.
  HWND ventana = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  bool abierto = false;
  DWORD error = 0;
  // Another program may hold the clipboard for a moment (clipboard managers,
  // remote desktop): about a second of tries.
  auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!(abierto = OpenClipboard(ventana) != FALSE)) {
    error = GetLastError();
    if (std::chrono::steady_clock::now() >= limite) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!abierto) {
    if (ventana) DestroyWindow(ventana);
    return "No pude abrir el portapapeles: " + mensaje_de_error(error);
  }
  std::string fallo;
  HGLOBAL memoria = GlobalAlloc(GMEM_MOVEABLE, (w.size() + 1) * sizeof(wchar_t));
  if (!memoria) {
    fallo = "No hay memoria para el texto.";
  } else {
    void* p = GlobalLock(memoria);
    std::memcpy(p, w.c_str(), (w.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memoria);
    if (!EmptyClipboard()) {
      fallo = "No pude vaciar el portapapeles: " + mensaje_de_error(GetLastError());
      GlobalFree(memoria);
    } else if (!SetClipboardData(CF_UNICODETEXT, memoria)) {
      fallo = "No pude poner el texto en el portapapeles: " + mensaje_de_error(GetLastError());
      GlobalFree(memoria);
    }
    // Once set, the memory belongs to the clipboard.
  }
  CloseClipboard();
  if (ventana) DestroyWindow(ventana);
  return fallo;
}

}  // namespace plataforma
