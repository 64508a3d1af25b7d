#pragma once
// Closing the application's last window ends the program, whatever dialog is open: a modal dialog
// (a page's print dialog) would otherwise keep the close request from the window and its own
// loop running.
namespace nuvra::gtk {

// Lets close requests of the application's windows through while a modal dialog holds the input.
void close_past_modal_dialogs();

// Destroys every top-level window still open (dialogs left by the closed windows).
void destroy_leftover_windows();

}  // namespace nuvra::gtk
