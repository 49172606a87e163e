// The taskbar identity. The function is looked up at run time, so that a
// system without it (or without shell32) only goes without the identity.
#include <windows.h>

#include "plataforma/windows/escritorio_windows.h"

namespace plataforma {

void identidad_windows() {
  HMODULE shell = LoadLibraryW(L"shell32.dll");
  if (!shell) return;
  using Poner = HRESULT(WINAPI*)(PCWSTR);
  auto poner = reinterpret_cast<Poner>(
      reinterpret_cast<void*>(GetProcAddress(shell, "SetCurrentProcessExplicitAppUserModelID")));
  if (poner) poner(L"Orvana.Cuadrix");
  // shell32 stays loaded: the identity is the process's for the whole run.
}

}  // namespace plataforma
