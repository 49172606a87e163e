// The rate's stand-in server for a Windows test, run under wine: the server of
// servidor_tasa.h that CTest starts before the test (servidor_tasa_windows.py)
// in the folder CX_SERVIDOR_TASA, with a certificate for "localhost". While a
// ServidorTasa lives, CUADRIX_TASA_URL and CUADRIX_TASA_CA point at it and its
// `respuesta` file holds the reply. Tests that share the server take the CTest
// resource lock servidor_tasa_windows.
#pragma once
#include <cstdlib>
#include <string>

#include "carpeta_prueba.h"

namespace prueba {

struct ServidorTasa {
  std::string carpeta;
  std::string puerto;
  std::string error;  // why it cannot be used; "" when it runs

  explicit ServidorTasa(const std::string& estado = "200", const std::string& cuerpo = R"({"promedio": 36.5})") {
    carpeta = CX_SERVIDOR_TASA;
    if (carpeta.rfind("/", 0) == 0) carpeta = "Z:" + carpeta;  // wine shows Linux's / as Z:
    puerto = leer(carpeta + "/puerto");
    if (puerto.empty()) {
      error = "el servidor de la prueba no está en " + carpeta + " (lo arranca CTest)";
      return;
    }
    responder(estado, cuerpo);
    escribir(carpeta + "/pedidos.txt", "");
    _putenv_s("CUADRIX_TASA_URL", ("https://localhost:" + puerto).c_str());
    _putenv_s("CUADRIX_TASA_CA", (carpeta + "/cert.pem").c_str());
  }

  ~ServidorTasa() {
    responder("200", R"({"promedio": 36.5})");
    _putenv_s("CUADRIX_TASA_URL", "");  // an empty value removes the variable
    _putenv_s("CUADRIX_TASA_CA", "");
  }

  ServidorTasa(const ServidorTasa&) = delete;
  ServidorTasa& operator=(const ServidorTasa&) = delete;

  void responder(const std::string& estado, const std::string& cuerpo) {
    escribir(carpeta + "/respuesta", estado + "\n" + cuerpo);
  }
  std::string pedidos() { return leer(carpeta + "/pedidos.txt"); }
};

}  // namespace prueba
