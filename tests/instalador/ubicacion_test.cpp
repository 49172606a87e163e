/*
 * Checks how a run location is judged temporary, first by passing paths and a temporary folder
 * straight to the predicate, then through the notice built from the registry's base folder. That
 * base is shared state, so it has to be set before each notice is requested.
 */
#include "instalador/ubicacion.h"

#include <gtest/gtest.h>

#include "registro/catalogo.h"

using instalador::_en_temporal;

TEST(Ubicacion, EjemplosDeRutas) {
  const std::string temp = "C:\\Users\\raz\\AppData\\Local\\Temp";
  struct Caso {
    const char* ruta;
    bool temporal;
  };
  // Matching is wider than being inside `temp`: "Local\Temporal" counts because `temp` is a plain
  // prefix of it, and "7zona" counts although it is an ordinary name. "D:\Temp" does not, while
  // "D:\Trabajo\TEMP\Cuadrix" does, in capitals and on another drive.
  const Caso casos[] = {
      {"C:\\Users\\raz\\AppData\\Local\\Temp\\Rar$EXa1.234\\Cuadrix", true},
      {"D:\\Trabajo\\TEMP\\Cuadrix", true},
      {"D:\\Temp", false},
      {"C:\\Users\\raz\\AppData\\Local\\Temporal\\Cuadrix", true},
      {"D:\\Proyectos\\7zona\\Cuadrix", true},
      {"D:\\Apps\\Cuadrix", false},
      {"D:/Apps/../Trabajo/tmp/Cuadrix/", true},
      {"D:/Apps/./Cuadrix//", false},
      {"C:\\Users\\raz\\AppData\\Local\\Microsoft\\Windows\\INetCache\\IE\\x", true},
      {"C:\\Users\\raz\\Temporary Internet Files\\x", true},
      {"relativa\\temp\\x", true},
  };
  for (const auto& c : casos) EXPECT_EQ(_en_temporal(c.ruta, temp, "E:\\"), c.temporal) << c.ruta;
}

TEST(Ubicacion, RutasPosix) {
  EXPECT_TRUE(_en_temporal("/tmp/cuadrix", "/tmp", "/"));
  // The dots resolve to /tmp/x, which is outside the /var/tmp passed in, so the folder's own name
  // must decide.
  EXPECT_TRUE(_en_temporal("/home/u/../../tmp/x", "/var/tmp", "/"));
  EXPECT_FALSE(_en_temporal("/home/u/Cuadrix", "/tmp", "/"));
}

TEST(Ubicacion, AvisoDeLaCarpetaDeInicio) {
  registro::fijar_base("D:\\Apps\\Cuadrix");
  json a = instalador::aviso_ubicacion();
  // Comparing the dumped text also pins the key order and rules out extra keys.
  EXPECT_EQ(a.dump(), R"({"temporal":false,"carpeta":"D:\\Apps\\Cuadrix","texto":""})");
  // A folder an archiver unpacked into, in the system's own form, with the
  // notice in the words for that system.
#ifdef _WIN32
  const char* const DESDE_EL_ZIP = "C:\\Users\\raz\\AppData\\Local\\Temp\\Rar$EXa1.234\\Cuadrix";
  const char* const TEXTO =
      "Estás abriendo Cuadrix desde una carpeta temporal, casi seguro desde dentro del ZIP. Todo lo que "
      "guardes aquí lo borrará Windows. Cierra esto, descomprime la carpeta en Documentos y abre el programa "
      "desde allí.";
#else
  // No folder here is called temp or tmp, leaving "Rar$EX1" as the telling part.
  const char* const DESDE_EL_ZIP = "/home/u/Descargas/Rar$EX1/Cuadrix";
  const char* const TEXTO =
      "Estás abriendo Cuadrix desde una carpeta temporal, casi seguro desde dentro del ZIP. Todo lo que "
      "guardes aquí lo puede borrar el sistema. Cierra esto, descomprime la carpeta en Documentos y abre el "
      "programa desde allí.";
#endif
  registro::fijar_base(DESDE_EL_ZIP);
  a = instalador::aviso_ubicacion();
  EXPECT_EQ(a["temporal"], true);
  EXPECT_EQ(a["carpeta"], DESDE_EL_ZIP);
  EXPECT_EQ(a["texto"], TEXTO);
  // Clears the shared base so that later tests don't inherit this folder.
  registro::fijar_base("");
}
