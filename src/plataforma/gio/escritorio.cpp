// The desktop shell through GIO: files, folders and links are opened with the
// program registered for their type or scheme. Needs no display connection.
#include <gio/gio.h>

#include "plataforma/plataforma.h"

namespace plataforma {

namespace {

std::string mensaje(GError* err) {
  std::string m = err && err->message ? err->message : "fallo desconocido del escritorio";
  g_clear_error(&err);
  return m;
}

}  // namespace

std::string abrir_uri(const std::string& uri) {
  GError* err = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &err)) return "";
  return mensaje(err);
}

std::string abrir_en_navegador(const std::string& uri) {
  GAppInfo* navegador = g_app_info_get_default_for_uri_scheme("https");
  if (!navegador) navegador = g_app_info_get_default_for_uri_scheme("http");
  if (!navegador) return "No hay un navegador predeterminado.";
  GList* lista = g_list_append(nullptr, const_cast<char*>(uri.c_str()));
  GError* err = nullptr;
  bool ok = g_app_info_launch_uris(navegador, lista, nullptr, &err);
  g_list_free(lista);
  g_object_unref(navegador);
  return ok ? "" : mensaje(err);
}

}  // namespace plataforma
