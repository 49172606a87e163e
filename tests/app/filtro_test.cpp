// The window's content filter on its own: a window made with no
// Content-Security-Policy at all still lets no page load anything from the
// network, while the page's own file:, data: and inline content work.
#include <gtest/gtest.h>

#include "plataforma/plataforma.h"
#include "puente/politica.h"
#include "e2e/app_prueba.h"
#include "e2e/red_prueba.h"

// Drives a real window on a private X display and judges the blocking from two sides: the page's
// own tally of its loads, and the requests that reached a local server. The thread that ejecutar
// starts polls the page through evaluar, keeps what it finds in locals and closes the window;
// ejecutar then returns and the checks run on the main thread.
TEST(Filtro, SinPoliticaNadaLlegaALaRed) {
  prueba::Servidor servidor;
  ASSERT_GT(servidor.puerto, 0);
  prueba::PantallaX x;
  ASSERT_FALSE(x.nombre.empty()) << "no pude arrancar Xvfb";
  prueba::Carpeta casa;
  // Set before iniciar, because GTK reads DISPLAY when it is initialised.
  setenv("DISPLAY", x.nombre.c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  setenv("XDG_CACHE_HOME", (casa / "cache").c_str(), 1);
  prueba::escribir(casa / "web/red.html", prueba::pagina_de_red(servidor.puerto));
  prueba::escribir(casa / "web/propio.js", "window.PROPIO = 1;");

  int argc = 0;
  char** argv = nullptr;
  ASSERT_TRUE(plataforma::iniciar(argc, argv));
  plataforma::Ventana v;
  v.titulo = "filtro";
  v.url = "file://" + casa / "web/red.html";
  v.color = "#0A0A11";
  v.ancho = 800;
  v.alto = 600;
  app::poner_politica(v, {casa / "web"});
  // Emptied after poner_politica, which would fill it again, and before crear_ventana takes v.
  v.politica.clear();  // the filter alone
  v.manejador = "cuadrix";
  plataforma::crear_ventana(v);

  json cargas, violaciones;
  std::string fallo;
  plataforma::ejecutar([&] {
    try {
      // Up to 600 turns of 100 ms, about a minute. A page that never sets RED_FIN leaves cargas
      // null, and the is_object check reports it.
      for (int i = 0; i < 600; ++i) {
        json t = plataforma::evaluar("window.RED_FIN || ''");
        if (t.is_string() && !t.get<std::string>().empty()) {
          cargas = json::parse(t.get<std::string>());
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      violaciones = plataforma::evaluar("JSON.stringify(VIOLACIONES)");
    } catch (const std::exception& e) {
      // Kept as text so that the window still closes after a failed evaluation.
      fallo = e.what();
    }
    plataforma::cerrar_ventana();
  });

  ASSERT_TRUE(fallo.empty()) << fallo;
  ASSERT_TRUE(cargas.is_object()) << "la pagina no termino sus cargas";
  for (const char* red : {"script_http", "script_https", "estilo", "imagen", "imagen_https", "fuente", "fetch_http",
                          "fetch_https", "fetch_post", "xhr_http", "xhr_https", "websocket_ws", "websocket_wss",
                          "eventsource", "eventsource_https"})
    EXPECT_EQ(cargas[red], "bloqueado") << red << " en " << cargas;
  for (const char* propia : {"imagen_data", "script_propio", "estilo_en_linea"})
    EXPECT_EQ(cargas[propia], "cargado") << propia << " en " << cargas;
  // No policy was in force: the filter alone did it.
  EXPECT_EQ(violaciones, "[]");
  // A load the page counts as blocked could still have sent its request, so the server's own list
  // must be empty too.
  EXPECT_EQ(servidor.visitas(), std::vector<std::string>{}) << "la pagina llego al servidor local";
}
