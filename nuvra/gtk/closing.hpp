#pragma once
// Closing the application's last window ends the program, whatever dialog is open: a modal dialog
// (a page's print dialog) would otherwise keep the close request from the window and its own
// loop running.
typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace nuvra::gtk {

// Lets close requests of the application's windows through while a modal dialog holds the input.
void close_past_modal_dialogs();

// Destroys every top-level window still open (dialogs left by the closed windows).
void destroy_leftover_windows();

// Ends the view's web content process as its window goes. Left to outlive the program, it would
// see the network process end before its own connection closes and report every load it still
// has as an engine error on standard error.
void end_web_content_with(GtkWidget* window, WebKitWebView* view);

}  // namespace nuvra::gtk
