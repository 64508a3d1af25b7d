/*
 * Runs a context build routine on its own named thread with a caller-chosen stack size, gives it a
 * freshly made asset table, and waits for the result. A thread that cannot start is a fatal stop.
 * A build that yields no context leads to a note on standard error and an exit with the fatal exit
 * code.
 */
#include "src/start_up.hpp"

#include <cstdlib>
#include <string>
#include <utility>

#include "nuvra/runtime/fatal_stop.hpp"
#include "nuvra/runtime/named_thread.hpp"

namespace korvane {
namespace detail {

nuvra::app::AppContext build_context_on_thread(std::size_t stack_size, ContextBuild build) {
  nuvra::assets::AssetTable assets;
  auto thread = nuvra::runtime::spawn_named(
      std::string(context_thread_name), stack_size,
      [build, assets = std::move(assets)]() mutable { return build(std::move(assets)); });
  if (!thread) {
    nuvra::runtime::fatal_stop({"src/lib", 42, 14}, "unable to create thread with 8MiB stack: " +
                                                        thread.error().debug());
  }
  // join blocks until the build routine ends.
  auto context = thread->join();
  if (!context) {
    // The thread has printed its own stop; this line adds nothing to it.
    nuvra::runtime::write_stderr("the generated Nuvra `Context` panicked during creation\n");
    std::exit(nuvra::runtime::fatal_exit_code);
  }
  return std::move(*context);
}

}  // namespace detail
}  // namespace korvane
