#include "nuvra/gtk/color_scheme.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstring>

namespace nuvra::gtk {
namespace {

constexpr const char* appearance = "org.freedesktop.appearance";
constexpr const char* color_scheme = "color-scheme";

// The portal's values: 0 no preference, 1 prefer dark, 2 prefer light.
void apply(GVariant* value) {
  while (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  if (value == nullptr) return;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 g_variant_get_uint32(value) == 1 ? TRUE : FALSE, nullptr);
  }
  g_variant_unref(value);
}

void on_setting_changed(GDBusProxy*, const char*, const char* signal, GVariant* parameters,
                        gpointer) {
  if (std::strcmp(signal, "SettingChanged") != 0) return;
  const char* group = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &group, &key, &value);
  if (std::strcmp(group, appearance) == 0 && std::strcmp(key, color_scheme) == 0) {
    apply(value);
  } else {
    g_variant_unref(value);
  }
}

void on_read(GObject* proxy, GAsyncResult* result, gpointer) {
  GVariant* reply = g_dbus_proxy_call_finish(G_DBUS_PROXY(proxy), result, nullptr);
  if (reply == nullptr) return;  // no portal, or one without the setting: GTK's own choice holds
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  apply(value);
  g_variant_unref(reply);
}

void on_proxy(GObject*, GAsyncResult* result, gpointer) {
  GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(result, nullptr);
  if (proxy == nullptr) return;
  // The proxy lives as long as the process: it carries the change signal.
  g_signal_connect(proxy, "g-signal", G_CALLBACK(on_setting_changed), nullptr);
  g_dbus_proxy_call(proxy, "Read", g_variant_new("(ss)", appearance, color_scheme),
                    G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, on_read, nullptr);
}

}  // namespace

void follow_desktop_color_scheme() {
  // Without a session bus there is no desktop to follow; asking would only start one.
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return;
  g_dbus_proxy_new_for_bus(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES, nullptr,
                           "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                           "org.freedesktop.portal.Settings", nullptr, on_proxy, nullptr);
}

}  // namespace nuvra::gtk
