#pragma once
// The boxed handler that gets every page command no built-in command group took.
#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

namespace nuvra::ipc {
struct PageMessage;
}

namespace nuvra::app {

class CommandHandler {
 public:
  // f: bool(ipc::PageMessage&& command), true when it handled the command; it owns what it
  // captures.
  template <typename F>
    requires(!std::same_as<std::decay_t<F>, CommandHandler>)
  explicit CommandHandler(F f) : impl_(std::make_unique<Model<F>>(std::move(f))) {}

  // The platform's default: releases every command and reports it as not handled.
  static CommandHandler not_handled() {
    return CommandHandler([](ipc::PageMessage&&) { return false; });
  }

  bool call(ipc::PageMessage&& command) const { return impl_->call(std::move(command)); }

 private:
  struct Concept {
    virtual ~Concept() = default;
    virtual bool call(ipc::PageMessage&& command) const = 0;
  };
  template <typename F>
  struct Model final : Concept {
    explicit Model(F fn) : f(std::move(fn)) {}
    bool call(ipc::PageMessage&& command) const override { return f(std::move(command)); }
    F f;
  };
  std::unique_ptr<Concept> impl_;
};

}  // namespace nuvra::app
