#pragma once
// A window backend for tests: defines make_backend() and does what the current script says,
// recording what the platform asked of it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nuvra/app/app_context.hpp"
#include "nuvra/app/backend.hpp"
#include "nuvra/app/shell_app.hpp"
#include "nuvra/app/shell_error.hpp"
#include "nuvra/app/window_spec.hpp"

namespace fake {

struct Script {
  std::optional<nuvra::app::ShellError> make_error;  // make_backend fails with it
  std::optional<nuvra::app::ShellError> run_error;   // run fails before the loop is ready
  int ready_calls = 1;                               // how often the loop reports ready
  int exit_code = 0;
};

struct Record {
  int backends_made = 0;
  int runs = 0;
  std::vector<nuvra::app::WindowSpec> windows;
  std::vector<std::string> events;  // in order: "make_backend", "ready", "window:<label>", ...
  std::optional<std::string> browser_folder_at_make;  // the runtime-folder variable then
};

Script& script();
Record& record();
void reset();

// A small complete context whose asset table notes its set-up in record().events.
nuvra::app::AppContext make_context();

}  // namespace fake
