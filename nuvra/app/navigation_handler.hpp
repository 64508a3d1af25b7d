#pragma once
// The boxed navigation predicate a web view asks before its top-level document navigates.
#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

#include "nuvra/url/parsed_url.hpp"

namespace nuvra::app {

class NavigationHandler {
 public:
  // f: bool(const url::ParsedUrl& candidate); it owns what it captures.
  template <typename F>
    requires std::predicate<const F&, const url::ParsedUrl&> &&
             (!std::same_as<std::decay_t<F>, NavigationHandler>)
  explicit NavigationHandler(F f) : impl_(std::make_unique<Model<F>>(std::move(f))) {}

  NavigationHandler(NavigationHandler&&) noexcept = default;
  NavigationHandler& operator=(NavigationHandler&&) noexcept = default;

  // Repeated use: the platform asks once for every navigation. A released handler refuses.
  bool call(const url::ParsedUrl& candidate) const { return impl_ && impl_->call(candidate); }
  // Consumes the handler: decides, then releases what it captured.
  bool call_once(const url::ParsedUrl& candidate) && {
    auto impl = std::move(impl_);
    return impl && impl->call(candidate);
  }
  // Frees what the handler captured without calling it.
  void release() && { impl_.reset(); }

 private:
  struct Concept {
    virtual ~Concept() = default;
    virtual bool call(const url::ParsedUrl& candidate) const = 0;
  };
  template <typename F>
  struct Model final : Concept {
    explicit Model(F fn) : f(std::move(fn)) {}
    bool call(const url::ParsedUrl& candidate) const override { return f(candidate); }
    F f;
  };
  std::unique_ptr<Concept> impl_;
};

}  // namespace nuvra::app
