#include "nuvra/gtk/closing.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace nuvra::gtk {
namespace {

// GTK drops a close request for a window outside the current grab; such a window is destroyed
// here instead, as it would be without the dialog.
void handle_event(GdkEvent* event, gpointer) {
  if (event->type == GDK_DELETE) {
    GtkWidget* grab = gtk_grab_get_current();
    GtkWidget* target = gtk_get_event_widget(event);
    if (grab != nullptr && target != nullptr && GTK_IS_WINDOW(target) &&
        gtk_widget_get_toplevel(grab) != target) {
      gtk_widget_destroy(target);
      return;
    }
  }
  gtk_main_do_event(event);
}

}  // namespace

void close_past_modal_dialogs() { gdk_event_handler_set(handle_event, nullptr, nullptr); }

void destroy_leftover_windows() {
  GList* windows = gtk_window_list_toplevels();
  g_list_foreach(windows, reinterpret_cast<GFunc>(+[](gpointer w, gpointer) { g_object_ref(w); }),
                 nullptr);
  for (GList* item = windows; item != nullptr; item = item->next) {
    gtk_widget_destroy(GTK_WIDGET(item->data));
  }
  g_list_free_full(windows, g_object_unref);
}

void end_web_content_with(GtkWidget* window, WebKitWebView* view) {
  // The window's own handlers run before it destroys its children: the view is still there.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(data));
                   }),
                   view);
}

}  // namespace nuvra::gtk
