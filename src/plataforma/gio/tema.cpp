// The desktop's colour-scheme preference on Linux: the freedesktop settings
// portal first (org.freedesktop.appearance color-scheme: 1 prefers dark; 0, no
// preference, and 2, prefers light, count as light), then GNOME's setting
// (prefer-dark is dark, anything else light). With no session bus, or when
// neither can be asked, the answer is "not light".
#include <gio/gio.h>

#include "plataforma/plataforma.h"

namespace plataforma {

namespace {

// 1 light, 0 dark, -1 could not ask.
int por_portal(GDBusConnection* bus) {
  GError* err = nullptr;
  GVariant* r = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Settings", "Read",
      g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 1500, nullptr, &err);
  if (!r) {
    g_clear_error(&err);
    return -1;
  }
  int res = -1;
  GVariant* v = nullptr;
  g_variant_get(r, "(v)", &v);
  // The portal wraps the value once more (v inside v) on most versions.
  while (v && g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
    GVariant* in = g_variant_get_variant(v);
    g_variant_unref(v);
    v = in;
  }
  if (v && g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) res = g_variant_get_uint32(v) == 1 ? 0 : 1;
  if (v) g_variant_unref(v);
  g_variant_unref(r);
  return res;
}

int por_gsettings() {
  GSettingsSchemaSource* fuente = g_settings_schema_source_get_default();
  if (!fuente) return -1;
  GSettingsSchema* esquema = g_settings_schema_source_lookup(fuente, "org.gnome.desktop.interface", TRUE);
  if (!esquema) return -1;
  int res = -1;
  if (g_settings_schema_has_key(esquema, "color-scheme")) {
    GSettings* s = g_settings_new("org.gnome.desktop.interface");
    gchar* v = g_settings_get_string(s, "color-scheme");
    res = g_strcmp0(v, "prefer-dark") == 0 ? 0 : 1;
    g_free(v);
    g_object_unref(s);
  }
  g_settings_schema_unref(esquema);
  return res;
}

}  // namespace

bool windows_en_claro() {
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!bus) {
    g_clear_error(&err);
    return false;
  }
  int r = por_portal(bus);
  g_object_unref(bus);
  if (r < 0) r = por_gsettings();
  return r == 1;
}

}  // namespace plataforma
