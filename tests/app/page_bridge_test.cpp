#include "nuvra/app/page_bridge.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nuvra/app/shell_app.hpp"
#include "tests/app/fake_backend.hpp"

namespace nuvra::app {
namespace {

// Backend that runs no loop and opens no window, which is enough to construct a ShellApp.
class Idle final : public Backend {
 public:
  tl::expected<int, ShellError> run(ShellApp&, std::function<void()>) override { return 0; }
  tl::expected<void, ShellError> create_window(ShellApp&, WindowSpec) override { return {}; }
};

// The twenty-character invoke key the app is given; answer sends it unless a different key is
// passed.
constexpr std::string_view key = "0123456789abcdefghij";

struct App {
  std::vector<std::string> handled;
  std::unique_ptr<ShellApp> app;
  explicit App(bool freeze) {
    AppContext context = fake::make_context();
    context.settings.build.frontend = config::FrontendLocation{*url::ParsedUrl::parse("https://site.example/")};
    context.settings.app.security.freeze_prototype = freeze;
    app = std::make_unique<ShellApp>(std::make_unique<AppContext>(std::move(context)), std::make_unique<Idle>(),
                                     std::string(key), CommandHandler([this](ipc::PageMessage&& m) {
                                       handled.push_back(m.cmd);
                                       return false;
                                     }));
  }
};

std::optional<std::string> answer(const ipc::Host& host, std::string cmd, const char* origin,
                                  std::string_view sent_key = key) {
  ipc::PageMessage message;
  message.cmd = std::move(cmd);
  message.invoke_key = std::string(sent_key);
  message.origin = *url::ParsedUrl::parse(origin);
  message.webview = {"main", "main"};
  std::optional<std::string> text;
  ipc::handle_page_message(host, std::move(message), [&](ipc::Answer a) {
    // Every reply in these tests is a JSON string; std::get or get<std::string> throws if a reply
    // has any other payload.
    text = std::get<nlohmann::json>(a.value).get<std::string>();
  });
  return text;
}

TEST(PageBridge, TheHostAnswersWithTheApplicationsFrontendKeyAndHandler) {
  App a(true);
  ipc::Host host = make_ipc_host(*a.app);
  host.diagnostic = [](std::string_view) {};
  EXPECT_EQ(answer(host, "hello", "https://site.example/page"), "Command hello not found");
  EXPECT_EQ(a.handled, std::vector<std::string>{"hello"});
  EXPECT_EQ(answer(host, "hello", "https://other.example/"), "Command hello not allowed by ACL");
  EXPECT_EQ(answer(host, "plugin:window|title", "https://site.example/"),
            "Command plugin:window|title not allowed by ACL");
  // A key that differs from the app's gets no reply at all, and handled still holds one entry, so
  // neither the ACL-refused messages nor the wrong-key one reached the handler.
  EXPECT_EQ(answer(host, "hello", "https://site.example/", "01234567890abcdefghi"), std::nullopt);
  EXPECT_EQ(a.handled, std::vector<std::string>{"hello"});
  EXPECT_EQ(host.authority_lock, &a.app->authority_lock());
}

TEST(PageBridge, DocumentScriptsCarryTheKeyLabelsAndFreezeSwitch) {
  for (const bool freeze : {true, false}) {
    App a(freeze);
    const auto scripts = document_scripts_for(*a.app, "win", "view");
    // Index 1 carries the quoted key, index 2 the window and webview labels, and index 3 starts
    // with the freeze call only when freeze_prototype is set.
    ASSERT_EQ(scripts.size(), 6u);
    EXPECT_NE(scripts[1].text.find("\"" + std::string(key) + "\""), std::string::npos);
    EXPECT_NE(scripts[2].text.find("\"win\""), std::string::npos);
    EXPECT_NE(scripts[2].text.find("\"view\""), std::string::npos);
    EXPECT_EQ(scripts[3].text.starts_with("Object.freeze(Object.prototype);"), freeze);
  }
}

}  // namespace
}  // namespace nuvra::app
