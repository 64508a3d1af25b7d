#pragma once
// A web view whose web content process ends (killed, crashed, out of memory) shows its start
// address again: one reload a crash, and none while the reload itself has not loaded a page.
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace nuvra::gtk {

class CrashReload {
 public:
  // Whether to load the start address again now.
  bool on_terminated() {
    if (reloading_) return false;
    reloading_ = true;
    return true;
  }
  void on_page_loaded() { reloading_ = false; }

 private:
  bool reloading_ = false;
};

void reload_after_crashes(WebKitWebView* view, std::string start_address);

}  // namespace nuvra::gtk
