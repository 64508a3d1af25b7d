/*
 * Checks setup_main_window against a ShellApp whose backend is a Recorder. The Recorder appends
 * each WindowSpec the function asks it to create to a vector the test owns, and an optional
 * ShellError makes create_window fail after recording. The tests read back the recorded spec for
 * its sizes, title, user agent and start URL. They drive its navigation handler with URLs built
 * from the start origin's scheme and host, and check how a backend error comes back boxed.
 */
#include "src/setup_main_window.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "nuvra/app/shell_app.hpp"
#include "nuvra/app/web_window.hpp"
#include "nuvra/url/parsed_url.hpp"
#include "tests/app/fake_backend.hpp"

namespace korvane {
namespace {

using nuvra::app::ShellError;
using nuvra::app::WindowSpec;
using nuvra::url::ParsedUrl;

// Backend that opens no window: run returns 0 at once, and create_window only records the spec.
class Recorder final : public nuvra::app::Backend {
 public:
  // Points into App::specs and does not own it, so the vector must outlive the ShellApp that holds
  // this backend.
  std::vector<WindowSpec>* specs;
  std::optional<ShellError> fail;
  Recorder(std::vector<WindowSpec>* s, std::optional<ShellError> f)
      : specs(s), fail(std::move(f)) {}
  tl::expected<int, ShellError> run(nuvra::app::ShellApp&, std::function<void()>) override {
    return 0;
  }
  // The spec is pushed before the failure check, so a failing create still leaves its spec in the
  // vector.
  tl::expected<void, ShellError> create_window(nuvra::app::ShellApp&, WindowSpec spec) override {
    specs->push_back(std::move(spec));
    if (fail) return tl::unexpected(*fail);
    return {};
  }
};

// specs is declared before app, so it is built first and destroyed last, which keeps the
// Recorder's pointer valid for the ShellApp's whole lifetime.
struct App {
  std::vector<WindowSpec> specs;
  nuvra::app::ShellApp app;
  explicit App(std::optional<ShellError> fail = std::nullopt)
      : app(std::make_unique<nuvra::app::AppContext>(fake::make_context()),
            std::make_unique<Recorder>(&specs, std::move(fail)), "key") {}
};

TEST(SetupMainWindow, BuildsTheWindowMainOnTheProductionSite) {
  App a;
  ASSERT_TRUE(setup_main_window(a.app).has_value());
  ASSERT_EQ(a.specs.size(), 1u);
  const WindowSpec& spec = a.specs[0];
  EXPECT_EQ(spec.label, "main");
  EXPECT_EQ(spec.title, "Korvane");
  EXPECT_EQ(spec.inner_size.width, 1280.0);
  EXPECT_EQ(spec.inner_size.height, 800.0);
  ASSERT_TRUE(spec.min_inner_size.has_value());
  EXPECT_EQ(spec.min_inner_size->width, 740.0);
  EXPECT_EQ(spec.min_inner_size->height, 320.0);
  EXPECT_TRUE(spec.resizable);
  EXPECT_EQ(spec.user_agent, "KorvaneNative/0.1.4");

  const auto* start = std::get_if<nuvra::app::StartUrl::External>(&spec.start.where);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->url.path(), "/");
  // href equals origin plus "/" only with no user info, query or fragment and a path of "/", so
  // this pins the start URL to a bare origin.
  EXPECT_EQ(start->url.href(), start->url.origin() + "/") << "the origin followed by \"/\"";
  EXPECT_TRUE(start->url.validate());
}

TEST(SetupMainWindow, TheHandlerHoldsTheWebViewToTheStartOrigin) {
  App a;
  ASSERT_TRUE(setup_main_window(a.app).has_value());
  const WindowSpec& spec = a.specs.at(0);
  ASSERT_TRUE(spec.navigation_handler.has_value());
  const ParsedUrl& origin = std::get<nuvra::app::StartUrl::External>(spec.start.where).url;
  const std::string scheme(origin.scheme());
  const std::string host(*origin.host_text());

  struct Case {
    std::string target;
    bool allowed;
  };
  // The first two targets keep the origin and change only the path, query and fragment. Each of
  // the rest changes one thing (user name, password, host suffix, explicit port or scheme) or
  // leaves for about: or data:. Only the first two may pass.
  const Case cases[] = {
      {std::string(origin.href()), true},
      {std::string(origin.href()) + "a/b?c=d#e", true},
      {scheme + "://user@" + host + "/", false},
      {scheme + "://:pw@" + host + "/", false},
      {scheme + "://" + host + ".other.example/", false},
      {scheme + "://" + host + ":1/", false},
      {(scheme == "https" ? "http" : "https") + std::string("://") + host + "/", false},
      {"about:blank", false},
      {"data:text/html,x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // Every target must parse first, so a false result below comes from the handler and not from a
    // bad test string.
    auto target = ParsedUrl::parse(c.target);
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(spec.navigation_handler->call(*target), c.allowed);
  }
}

// The backend's Io error comes back as a non-null boxed error. Its display is the message alone
// and its debug form names the kind. Wrapping it with ShellError::setup adds the setup-hook
// prefix.
TEST(SetupMainWindow, ABuildErrorIsBoxedAndReturned) {
  App a(ShellError(ShellError::Kind::Io, "Not a directory (os error 20)"));
  auto result = setup_main_window(a.app);
  ASSERT_FALSE(result.has_value());
  ASSERT_NE(result.error(), nullptr);
  EXPECT_EQ(result.error()->display(), "Not a directory (os error 20)");
  EXPECT_EQ(result.error()->debug(), "Io(\"Not a directory (os error 20)\")");
  EXPECT_EQ(ShellError::setup(std::move(result.error())).display(),
            "error encountered during setup hook: Not a directory (os error 20)");
}

}  // namespace
}  // namespace korvane
