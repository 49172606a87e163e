/*
 * Checks the path helpers as plain text work: validating names, normalising, joining and building
 * URIs, without needing the files to exist. Windows forms can be tested on any system because the
 * current folder comes in as an argument where one is needed; only the joining test depends on the
 * platform.
 */
#include "comun/rutas.h"

#include <gtest/gtest.h>

TEST(Rutas, NombreSimpleYRutaRelativa) {
  EXPECT_TRUE(comun::nombre_simple("arqueo-caja"));
  for (const char* malo : {"", ".", "..", "a/b", "a\\b", "C:x"}) EXPECT_FALSE(comun::nombre_simple(malo)) << malo;
  EXPECT_TRUE(comun::ruta_relativa("datos.xlsx"));
  EXPECT_TRUE(comun::ruta_relativa("sub\\dir/vista.html"));
  // A .. part is refused even where the path would stay inside, as in a\..\x.
  for (const char* malo : {"", "/etc/passwd", "\\x", "C:\\x.xlsx", "C:x.xlsx", "../x.xlsx", "a/../../x", "a\\..\\x", "/"})
    EXPECT_FALSE(comun::ruta_relativa(malo)) << malo;
}

TEST(Rutas, FormaComparable) {
  // The dot and the empty part drop out, x cancels with the .. after it, and lower case with
  // backslashes makes two spellings of one path compare equal.
  EXPECT_EQ(comun::forma_comparable("D:/Trabajo/./TEMP//x/../", "C:\\"), "d:\\trabajo\\temp");
  EXPECT_EQ(comun::forma_comparable("/tmp/a/", "/"), "\\tmp\\a");
  EXPECT_EQ(comun::forma_comparable("b", "/home/u"), "\\home\\u\\b");
  EXPECT_EQ(comun::forma_comparable("\\\\Srv\\Share\\A", "C:\\"), "\\\\srv\\share\\a");
}

TEST(Rutas, UriDeArchivo) {
  EXPECT_EQ(comun::uri_de_archivo("D:\\Caja Chica\\Plantillas\\arqueo-caja\\vista.html"),
            "file:///D:/Caja%20Chica/Plantillas/arqueo-caja/vista.html");
  EXPECT_EQ(comun::uri_de_archivo("C:\\Año\\v.html"), "file:///C:/A%C3%B1o/v.html");
  EXPECT_EQ(comun::uri_de_archivo("\\\\servidor\\compartido\\a b.html"), "file://servidor/compartido/a%20b.html");
  // A bare # would start the URI's fragment, so it becomes %23; ñ becomes its two UTF-8 bytes,
  // %C3%B1.
  EXPECT_EQ(comun::uri_de_archivo("/home/u/Año/x#y.html"), "file:///home/u/A%C3%B1o/x%23y.html");
  // On a POSIX path a backslash is part of a name.
  EXPECT_EQ(comun::uri_de_archivo("/p/caja\\chica/v.html"), "file:///p/caja%5Cchica/v.html");
}

TEST(Rutas, UnirNombreGuardaLaBarraInvertida) {
#ifdef _WIN32
  // The system's separator, whichever slash the parts came with.
  EXPECT_EQ(comun::unir("C:\\p", "sub/v.html"), "C:\\p\\sub\\v.html");
  EXPECT_EQ(comun::unir("C:/p/", "sub\\v.html"), "C:/p/sub\\v.html");
  EXPECT_EQ(comun::unir_nombre("C:\\p\\", "a"), "C:\\p\\a");
  EXPECT_EQ(comun::unir_nombre("C:\\p", "a"), "C:\\p\\a");
#else
  // unir_nombre takes one whole name, so its backslash stays; unir takes a path and treats it as a
  // separator.
  EXPECT_EQ(comun::unir_nombre("/p/Plantillas", "caja\\chica"), "/p/Plantillas/caja\\chica");
  EXPECT_EQ(comun::unir_nombre("/p/", "a"), "/p/a");
  EXPECT_EQ(comun::unir("/p", "sub\\v.html"), "/p/sub/v.html");  // a manifest's path: either slash
#endif
}

TEST(Rutas, UltimoComponente) {
  EXPECT_EQ(comun::ultimo_componente("..\\..\\x.zip"), "x.zip");
  EXPECT_EQ(comun::ultimo_componente("/a/b/c.zip"), "c.zip");
  // A drive's colon ends a component just as a slash does.
  EXPECT_EQ(comun::ultimo_componente("C:paquete.zip"), "paquete.zip");
}

TEST(Rutas, RutaWin32) {
  struct Caso {
    const char* ruta;
    const char* actual;
    const char* esperado;
  };
  const Caso casos[] = {
      {"D:/Caja/./año/../x.xlsx", "C:\\", "\\\\?\\D:\\Caja\\x.xlsx"},
      {"C:\\Caja\\\\Plantillas\\", "C:\\", "\\\\?\\C:\\Caja\\Plantillas"},
      {"\\\\srv\\share\\a\\b.xlsx", "C:\\", "\\\\?\\UNC\\srv\\share\\a\\b.xlsx"},
      {"//srv/share", "C:\\", "\\\\?\\UNC\\srv\\share"},
      {"datos\\x", "C:\\Caja", "\\\\?\\C:\\Caja\\datos\\x"},
      {"..\\otra\\😀.xlsx", "C:\\Caja\\sub", "\\\\?\\C:\\Caja\\otra\\😀.xlsx"},
      {"\\x", "C:\\Caja", "\\\\?\\C:\\x"},
      {"C:x", "C:\\Caja", "\\\\?\\C:\\Caja\\x"},
      {"D:x", "C:\\Caja", "\\\\?\\D:\\x"},
      {"C:\\..\\..", "C:\\", "\\\\?\\C:\\"},
      {"\\\\?\\C:\\ya\\./tal", "C:\\", "\\\\?\\C:\\ya\\./tal"},
      {"datos", "/home/u", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(comun::ruta_win32(c.ruta, c.actual), c.esperado) << c.ruta;
}
