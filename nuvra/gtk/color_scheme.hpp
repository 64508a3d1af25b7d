#pragma once
// Makes the application's windows and pages follow the desktop's light or dark preference.
namespace nuvra::gtk {

// GTK 3 reads the theme name from the desktop's X settings but not the newer colour-scheme
// preference; this reads that from the desktop portal, if there is one, and keeps
// gtk-application-prefer-dark-theme in step with it while the program runs. Web views follow
// that setting by themselves ("prefers-color-scheme"), window frames through GTK's dark variant.
void follow_desktop_color_scheme();

}  // namespace nuvra::gtk
