#pragma once
// A boxed error object with a display and a debug text: what callbacks hand back to the platform.
#include <memory>
#include <string>

namespace nuvra::app {

class Error {
 public:
  virtual ~Error() = default;
  virtual std::string display() const = 0;
  virtual std::string debug() const = 0;
};

using BoxedError = std::unique_ptr<Error>;

}  // namespace nuvra::app
