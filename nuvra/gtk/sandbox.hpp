#pragma once
// The web content process under bubblewrap, and nowhere else.
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <span>
#include <string>
#include <tl/expected.hpp>

#include "nuvra/app/shell_error.hpp"

namespace nuvra::gtk {

// A trial run of bubblewrap with the namespaces WebKit gives the web content process. Where
// bubblewrap cannot start, WebKit aborts the whole program when it first launches a web process;
// the trial turns that into an error the start-up can answer. Started early, it overlaps the
// toolkit's start-up.
class SandboxProbe {
 public:
  static SandboxProbe start();

  // Waits for the trial: nothing, or why bubblewrap cannot start.
  tl::expected<void, std::string> outcome();

 private:
  struct Unref {
    void operator()(GSubprocess* process) const { g_object_unref(process); }
  };
  std::unique_ptr<GSubprocess, Unref> process_;
  std::string spawn_error_;
};

// Turns WebKit's sandbox on for the context, before its first web view, with the `readable`
// folders that exist visible read-only inside it and the `writable` ones read-write. An error
// when the web content would not run sandboxed: bubblewrap cannot start, or the environment
// turns WebKit's sandbox off.
tl::expected<void, app::ShellError> sandbox_web_content(WebKitWebContext* context,
                                                        SandboxProbe& probe,
                                                        std::span<const std::string> readable,
                                                        std::span<const std::string> writable);

}  // namespace nuvra::gtk
