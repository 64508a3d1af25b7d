#pragma once
// The boxed one-shot hook the platform calls once the message loop is ready.
#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

#include <tl/expected.hpp>

#include "nuvra/app/error.hpp"

namespace nuvra::app {

class ShellApp;

class SetupHook {
 public:
  // f: tl::expected<void, BoxedError>(ShellApp&); it owns what it captures.
  template <typename F>
    requires std::invocable<F&, ShellApp&> && (!std::same_as<std::decay_t<F>, SetupHook>)
  explicit SetupHook(F f) : impl_(std::make_unique<Model<F>>(std::move(f))) {}

  SetupHook(SetupHook&&) noexcept = default;
  SetupHook& operator=(SetupHook&&) noexcept = default;

  // Frees what the hook captured without calling it.
  void release() && { impl_.reset(); }

  // Calls the hook, then frees what it captured. A released hook does nothing and succeeds.
  tl::expected<void, BoxedError> call_once(ShellApp& app) && {
    auto impl = std::move(impl_);
    if (!impl) return {};
    return impl->call(app);
  }

 private:
  struct Concept {
    virtual ~Concept() = default;
    virtual tl::expected<void, BoxedError> call(ShellApp& app) = 0;
  };
  template <typename F>
  struct Model final : Concept {
    explicit Model(F fn) : f(std::move(fn)) {}
    tl::expected<void, BoxedError> call(ShellApp& app) override { return f(app); }
    F f;
  };
  std::unique_ptr<Concept> impl_;
};

}  // namespace nuvra::app
