/* A desktop portal that knows one setting, org.freedesktop.appearance color-scheme, on the
 * session bus of $DBUS_SESSION_BUS_ADDRESS. Starts with argv[1]; each line on standard input
 * (0, 1 or 2) changes it and emits SettingChanged. Prints "ready" once the name is owned. */
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Introspection data for the single interface served. main passes interfaces[0] to
   g_dbus_connection_register_object, so Settings must stay the first interface here. Read takes a
   group and a key and returns a variant, and SettingChanged carries the same two strings plus the
   new value. */
static const char introspection[] =
    "<node><interface name='org.freedesktop.portal.Settings'>"
    "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
    "</interface></node>";

/* Current color-scheme value. It is set from argv[1] at start, replaced by each input line, read
   by on_call and sent by on_input. */
static guint32 scheme;
/* Session bus connection, kept here so on_input can emit signals on the same connection that owns
   the name. */
static GDBusConnection* bus;

static void on_call(GDBusConnection* connection, const char* sender, const char* path,
                    const char* interface, const char* method, GVariant* parameters,
                    GDBusMethodInvocation* invocation, gpointer data) {
  (void)connection, (void)sender, (void)path, (void)interface, (void)data;
  const char* group = NULL;
  const char* key = NULL;
  /* "&s" borrows the strings from parameters, so group and key stay valid only as long as
     parameters, which covers this call. */
  g_variant_get(parameters, "(&s&s)", &group, &key);
  /* Only a Read of exactly this group and key is answered. Any other method, group or key gets the
     NotFound error below. */
  if (strcmp(method, "Read") == 0 && strcmp(group, "org.freedesktop.appearance") == 0 &&
      strcmp(key, "color-scheme") == 0) {
    /* The uint32 is wrapped in a variant and then packed as "(v)", so Read's reply nests the value
       one level deeper than the SettingChanged signal does. */
    GVariant* value = g_variant_new_variant(g_variant_new_uint32(scheme));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    return;
  }
  g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                             "no such setting");
}

static gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer data) {
  (void)condition, (void)data;
  char* line = NULL;
  /* Any status other than G_IO_STATUS_NORMAL ends the process with status 0. This includes end of
     file when the test closes standard input. */
  if (g_io_channel_read_line(channel, &line, NULL, NULL, NULL) != G_IO_STATUS_NORMAL) {
    exit(0);
  }
  /* strtoul stops at the trailing newline, so "2\n" gives 2. Text that is not a number gives 0. */
  scheme = (guint32)strtoul(line, NULL, 10);
  g_free(line);
  g_dbus_connection_emit_signal(bus, NULL, "/org/freedesktop/portal/desktop",
                                "org.freedesktop.portal.Settings", "SettingChanged",
                                g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                              g_variant_new_uint32(scheme)),
                                NULL);
  /* Flushing first means the signal has left this process before a reader of standard output sees
     "changed". */
  g_dbus_connection_flush_sync(bus, NULL, NULL);
  printf("changed\n");
  fflush(stdout);
  /* Returning TRUE keeps the watch for the next line. */
  return TRUE;
}

/* Runs once the bus grants the name, so "ready" means clients can now reach the portal under that
   name. */
static void on_name(GDBusConnection* connection, const char* name, gpointer data) {
  (void)connection, (void)name, (void)data;
  printf("ready\n");
  fflush(stdout);
}

int main(int argc, char** argv) {
  /* Without an argument the scheme starts at 0. */
  scheme = argc > 1 ? (guint32)strtoul(argv[1], NULL, 10) : 0;
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, NULL);
  /* Without a session bus the process exits with status 1 and prints nothing. */
  if (bus == NULL) return 1;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(introspection, NULL);
  /* Only method calls are handled, since no property getter or setter is given. */
  static const GDBusInterfaceVTable vtable = {on_call, NULL, NULL, {0}};
  g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", info->interfaces[0],
                                    &vtable, NULL, NULL, NULL);
  g_bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
                               on_name, NULL, NULL, NULL);
  /* Descriptor 0 is standard input. G_IO_HUP is watched too, so on_input still runs when the
     writer closes; there read_line fails and the process exits. */
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, G_IO_IN | G_IO_HUP, on_input, NULL);
  /* Runs until on_input calls exit. */
  g_main_loop_run(g_main_loop_new(NULL, FALSE));
  return 0;
}
