/*
 * Tests WebWindowBuilder and NavigationHandler against a Recorder backend that stores every
 * WindowSpec it receives and can be made to fail. A build with nothing set is expected to hand the
 * backend the default title, a resizable window, and no minimum size, user agent or handler. Each
 * setter overrides its earlier call, and a backend error comes back from build as it was.
 * shared_ptr use counts show when a handler's captured state is freed, both when it is replaced
 * and when the backend drops the spec.
 */
#include "nuvra/app/web_window.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "nuvra/app/shell_app.hpp"
#include "tests/app/fake_backend.hpp"

namespace nuvra::app {
namespace {

// Keeps the specs it is handed; fails the build when told to.
class Recorder final : public Backend {
 public:
  std::vector<WindowSpec>* specs;
  std::optional<ShellError> fail;
  Recorder(std::vector<WindowSpec>* s, std::optional<ShellError> f)
      : specs(s), fail(std::move(f)) {}
  tl::expected<int, ShellError> run(ShellApp&, std::function<void()>) override { return 0; }
  tl::expected<void, ShellError> create_window(ShellApp&, WindowSpec spec) override {
    specs->push_back(std::move(spec));
    // The spec is stored before the failure, so a failing build still leaves a record.
    if (fail) return tl::unexpected(*fail);
    return {};
  }
};

struct App {
  // Declared before app, so the vector the Recorder points at is built first and destroyed last.
  std::vector<WindowSpec> specs;
  ShellApp app;
  explicit App(std::optional<ShellError> fail = std::nullopt)
      : app(std::make_unique<AppContext>(fake::make_context()),
            std::make_unique<Recorder>(&specs, std::move(fail)), "key") {}
};

// Dereferences the parse result, so the text must be a valid URL.
StartUrl start(const char* text) { return StartUrl::external(*url::ParsedUrl::parse(text)); }

// A handler that notes when what it captured is freed.
NavigationHandler noting(std::shared_ptr<int> token, bool answer) {
  // The token copy held by the lambda raises use_count by one for as long as the handler lives.
  return NavigationHandler(
      [token = std::move(token), answer](const url::ParsedUrl&) { return answer; });
}

TEST(WebWindowBuilder, HandsThePlatformDefaultsWhenNothingIsSet) {
  App a;
  auto window = WebWindowBuilder(a.app, "w", start("https://example.com")).build();
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(window->label(), "w");
  ASSERT_EQ(a.specs.size(), 1u);
  const WindowSpec& spec = a.specs[0];
  EXPECT_EQ(spec.label, "w");
  // The href gains a trailing slash, because parsing a URL turns its empty path into "/".
  EXPECT_EQ(std::get<StartUrl::External>(spec.start.where).url.href(), "https://example.com/");
  EXPECT_EQ(spec.title, "Nuvra App");
  EXPECT_TRUE(spec.resizable);
  EXPECT_FALSE(spec.min_inner_size.has_value());
  EXPECT_FALSE(spec.user_agent.has_value());
  EXPECT_FALSE(spec.navigation_handler.has_value());
}

TEST(WebWindowBuilder, EachSetterReplacesTheEarlierValue) {
  App a;
  auto first = std::make_shared<int>(1);
  auto second = std::make_shared<int>(2);
  auto builder = WebWindowBuilder(a.app, "main", start("https://example.com"))
                     .set_title("one")
                     .set_title("two")
                     .set_inner_size(1.0, 2.0)
                     .set_inner_size(1280.5, 800.25)
                     .set_min_inner_size(3.0, 4.0)
                     .set_min_inner_size(740.0, 320.0)
                     .set_resizable(false)
                     .set_user_agent("A/1")
                     .set_user_agent("B/2")
                     .set_navigation_handler(noting(first, true));
  // Two owners: the test's first and the copy held by the pending handler.
  EXPECT_EQ(first.use_count(), 2);
  builder = std::move(builder).set_navigation_handler(noting(second, false));
  EXPECT_EQ(first.use_count(), 1) << "the replaced handler is released";
  EXPECT_EQ(second.use_count(), 2);

  ASSERT_TRUE(std::move(builder).build().has_value());
  const WindowSpec& spec = a.specs.at(0);
  EXPECT_EQ(spec.title, "two");
  EXPECT_EQ(spec.inner_size.width, 1280.5);
  EXPECT_EQ(spec.inner_size.height, 800.25);
  ASSERT_TRUE(spec.min_inner_size.has_value());
  EXPECT_EQ(spec.min_inner_size->width, 740.0);
  EXPECT_EQ(spec.min_inner_size->height, 320.0);
  EXPECT_FALSE(spec.resizable);
  EXPECT_EQ(spec.user_agent, "B/2");
  ASSERT_TRUE(spec.navigation_handler.has_value());
  // The second handler, which answers false, is the one that was kept.
  EXPECT_FALSE(spec.navigation_handler->call(*url::ParsedUrl::parse("https://example.com/")));
  a.specs.clear();
  // Clearing the recorded specs drops the last copy of the handler.
  EXPECT_EQ(second.use_count(), 1) << "the backend owns the handler until it lets go";
}

TEST(WebWindowBuilder, ABackendErrorComesBackUnchanged) {
  App a(ShellError(ShellError::Kind::Io, "Not a directory (os error 20)"));
  auto window = WebWindowBuilder(a.app, "main", start("https://example.com")).build();
  ASSERT_FALSE(window.has_value());
  EXPECT_EQ(window.error().kind(), ShellError::Kind::Io);
  EXPECT_EQ(window.error().detail(), "Not a directory (os error 20)");
}

TEST(NavigationHandler, CallOnceDecidesThenReleases) {
  auto token = std::make_shared<int>(0);
  NavigationHandler handler = noting(token, true);
  const auto target = *url::ParsedUrl::parse("https://example.com/");
  EXPECT_TRUE(handler.call(target));
  EXPECT_TRUE(handler.call(target));
  // call can be repeated, while call_once consumes the handler and frees its capture.
  EXPECT_TRUE(std::move(handler).call_once(target));
  EXPECT_EQ(token.use_count(), 1);

  NavigationHandler released = noting(token, true);
  // release frees the capture without calling the handler; the moved-from handler then refuses
  // every target.
  std::move(released).release();
  EXPECT_EQ(token.use_count(), 1);
  EXPECT_FALSE(released.call(target)) << "a released handler refuses";
}

}  // namespace
}  // namespace nuvra::app
