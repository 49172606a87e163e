// The end of the user's session. Windows asks every top-level window before
// it logs off or shuts down (WM_QUERYENDSESSION) and then tells it that the
// session ends (WM_ENDSESSION); once that message has been answered the
// process may be ended at any moment. So the answer waits: the program's end
// path (the last write, then the unsaved copy) runs meanwhile, and the
// process ends by itself when it is done. While it waits, Windows shows the
// reason on its shutdown screen. A message-only window would not be asked,
// so the window is a hidden top-level one.
#include <windows.h>

#include <functional>
#include <thread>
#include <utility>

#include "plataforma/windows/escritorio_windows.h"

namespace plataforma {

namespace {

std::function<void()> PEDIR_FIN;

LRESULT CALLBACK procedimiento(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_QUERYENDSESSION:
      // Never refused: the end waits for the write instead (below).
      return TRUE;
    case WM_ENDSESSION:
      if (w) {
        ShutdownBlockReasonCreate(h, L"Cuadrix está guardando tus cambios.");
        if (PEDIR_FIN) PEDIR_FIN();
        // The end path ends the process; this only bounds the wait.
        Sleep(60000);
        ShutdownBlockReasonDestroy(h);
      }
      return 0;
    default:
      return DefWindowProcW(h, m, w, l);
  }
}

void hilo_de_sesion() {
  WNDCLASSW c{};
  c.lpfnWndProc = procedimiento;
  c.hInstance = GetModuleHandleW(nullptr);
  c.lpszClassName = L"CuadrixSesion";
  RegisterClassW(&c);
  // Never shown: WS_EX_TOOLWINDOW keeps it off the taskbar and Alt+Tab.
  HWND h = CreateWindowExW(WS_EX_TOOLWINDOW, L"CuadrixSesion", L"Cuadrix", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           c.hInstance, nullptr);
  if (!h) return;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

void vigilar_sesion(std::function<void()> pedir_fin) {
  PEDIR_FIN = std::move(pedir_fin);
  std::thread(hilo_de_sesion).detach();
}

}  // namespace plataforma
