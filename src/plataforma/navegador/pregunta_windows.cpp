// The questions as the program's own Windows dialogs, for the browser front
// end on Windows (the dialog itself: plataforma/windows/dialogo.cpp).
#include <atomic>
#include <mutex>

#include "plataforma/navegador/pregunta.h"
#include "plataforma/windows/escritorio_windows.h"

namespace navegador {

namespace {

std::atomic<bool> SOLTAR{false};

}  // namespace

bool preguntar_aparte(const std::string& titulo, const std::string& texto, const std::string& si,
                      const std::string& no) {
  static std::mutex una_a_la_vez;
  std::lock_guard<std::mutex> turno(una_a_la_vez);
  if (SOLTAR) return false;
  bool r = plataforma::dialogo(titulo, texto, si, no);
  return r && !SOLTAR;
}

void soltar_preguntas() {
  SOLTAR = true;
  plataforma::cerrar_dialogos();
}

}  // namespace navegador
