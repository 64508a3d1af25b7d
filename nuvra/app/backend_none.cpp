// The selection point for a build without a window backend: the application cannot be built.
#include "nuvra/app/backend.hpp"

namespace nuvra::app {

tl::expected<std::unique_ptr<Backend>, ShellError> make_backend() {
  return tl::unexpected(ShellError(ShellError::Kind::NoBackend, "this build links no window backend"));
}

}  // namespace nuvra::app
