#pragma once
// The platform's error value: a kind with its details, a debug text and a display text.
#include <string>

#include "nuvra/app/error.hpp"

namespace nuvra::app {

class ShellError final : public Error {
 public:
  enum class Kind {
    Runtime,         // the web-view runtime is missing or failed
    Io,              // an operating-system input/output error (details: the OS error)
    WindowCreation,  // "failed to create window"
    WebviewCreation,
    NoBackend,       // this build has no window backend
    Setup,           // the setup hook returned an error (wraps it)
  };

  ShellError(Kind kind, std::string detail);
  // The setup kind, wrapping what the hook returned.
  static ShellError setup(BoxedError wrapped);

  Kind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  std::string display() const override;
  std::string debug() const override;

 private:
  Kind kind_;
  std::string detail_;
  std::shared_ptr<Error> wrapped_;
};

}  // namespace nuvra::app
