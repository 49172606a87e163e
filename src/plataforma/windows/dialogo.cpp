// The program's own dialogs on Windows. A question is a task dialog with the
// program's own button labels when comctl32 6 is there (the manifest asks for
// it; TaskDialogIndirect is looked up at run time, so that its absence never
// stops the program from starting), else a message box with Yes and No whose
// meaning the text spells out. Each question runs on a thread of its own,
// whose windows cerrar_dialogos can reach; the asking thread waits for it.
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "comun/windows/ancho.h"
#include "plataforma/windows/escritorio_windows.h"
#include "plataforma/windows/formas.h"

namespace plataforma {

namespace {

constexpr int BOTON_SI = 100;
constexpr int BOTON_NO = 101;

// Counts the calls of cerrar_dialogos: a dialog that finds it changed since
// its question began answers "no" as soon as it shows.
std::atomic<unsigned> CIERRES{0};
std::atomic<HWND> EN_PANTALLA{nullptr};
std::atomic<bool> ES_TAREA{false};
thread_local unsigned GENERACION = 0;

void responder_no(HWND h) {
  if (ES_TAREA)
    PostMessageW(h, TDM_CLICK_BUTTON, BOTON_NO, 0);
  else
    PostMessageW(h, WM_COMMAND, IDNO, 0);
}

// Brings a new dialog over every window and records it.
void al_mostrarse(HWND h) {
  EN_PANTALLA = h;
  SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(h);
  if (CIERRES != GENERACION) responder_no(h);
}

HRESULT CALLBACK al_avisar_tarea(HWND h, UINT aviso_, WPARAM, LPARAM, LONG_PTR) {
  if (aviso_ == TDN_CREATED) al_mostrarse(h);
  return S_OK;
}

// The message box has no callback: a CBT hook of its thread sees it activate.
HHOOK GANCHO = nullptr;
LRESULT CALLBACK al_activar(int codigo, WPARAM w, LPARAM l) {
  if (codigo == HCBT_ACTIVATE && !EN_PANTALLA) al_mostrarse(reinterpret_cast<HWND>(w));
  return CallNextHookEx(GANCHO, codigo, w, l);
}

// A label without GTK's mnemonic marks, for the text of a message box.
std::string sin_marcas(const std::string& t) {
  std::string r;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '_') r += t[i];
    else if (i + 1 < t.size() && t[i + 1] == '_') r += t[++i];
  }
  return r;
}

using Tarea = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

Tarea funcion_tarea() {
  HMODULE m = LoadLibraryW(L"comctl32.dll");
  return m ? reinterpret_cast<Tarea>(reinterpret_cast<void*>(GetProcAddress(m, "TaskDialogIndirect"))) : nullptr;
}

bool preguntar_aqui(unsigned generacion, const std::string& titulo, const std::string& texto, const std::string& si,
                    const std::string& no) {
  GENERACION = generacion;
  std::wstring t = comun::ancho(titulo), x = comun::ancho(texto);
  if (Tarea tarea = funcion_tarea()) {
    std::wstring s = comun::ancho(etiqueta_boton(si)), n = comun::ancho(etiqueta_boton(no));
    TASKDIALOG_BUTTON botones[] = {{BOTON_SI, s.c_str()}, {BOTON_NO, n.c_str()}};
    TASKDIALOGCONFIG c{};
    c.cbSize = sizeof c;
    c.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    c.pszWindowTitle = t.c_str();
    c.pszMainIcon = TD_WARNING_ICON;
    c.pszContent = x.c_str();
    c.cButtons = 2;
    c.pButtons = botones;
    c.nDefaultButton = BOTON_NO;
    c.pfCallback = al_avisar_tarea;
    ES_TAREA = true;
    int elegido = 0;
    HRESULT r = tarea(&c, &elegido, nullptr, nullptr);
    if (SUCCEEDED(r)) return elegido == BOTON_SI;
  }
  ES_TAREA = false;
  std::wstring largo = comun::ancho(texto + "\n\n«Sí»: " + sin_marcas(si) + ".\n«No»: " + sin_marcas(no) + ".");
  GANCHO = SetWindowsHookExW(WH_CBT, al_activar, nullptr, GetCurrentThreadId());
  int r = MessageBoxW(nullptr, largo.c_str(), t.c_str(),
                      MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND);
  if (GANCHO) UnhookWindowsHookEx(GANCHO);
  GANCHO = nullptr;
  return r == IDYES;
}

}  // namespace

bool sin_consola() {
  HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  return h == nullptr || h == INVALID_HANDLE_VALUE;
}

void aviso(const std::string& titulo, const std::string& texto) {
  MessageBoxW(nullptr, comun::ancho(texto).c_str(), comun::ancho(titulo).c_str(),
              MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND);
}

bool dialogo(const std::string& titulo, const std::string& texto, const std::string& si, const std::string& no) {
  static std::mutex una_a_la_vez;
  std::lock_guard<std::mutex> turno(una_a_la_vez);
  unsigned generacion = CIERRES;
  bool respuesta = false;
  EN_PANTALLA = nullptr;
  std::thread h([&] { respuesta = preguntar_aqui(generacion, titulo, texto, si, no); });
  h.join();
  EN_PANTALLA = nullptr;
  return respuesta && CIERRES == generacion;
}

void cerrar_dialogos() {
  ++CIERRES;
  if (HWND h = EN_PANTALLA) responder_no(h);
}

}  // namespace plataforma
