/*
 * Stands in for the window backend by defining the platform's make_backend. Its behaviour follows
 * one process-wide Script, and everything asked of it lands in one process-wide Record. The
 * Record's events list gives the order of backend creation, ready callbacks, window creation and
 * asset set-up. reset returns both the Script and the Record to their defaults.
 */
#include "tests/app/fake_backend.hpp"

#include <cstdlib>
#include <memory>
#include <utility>

#include "nuvra/app/webview_install.hpp"

namespace fake {
namespace {

class FakeBackend final : public nuvra::app::Backend {
 public:
  tl::expected<int, nuvra::app::ShellError> run(nuvra::app::ShellApp& /*app*/,
                                                std::function<void()> ready) override {
    // The run is counted even when the script makes it fail, and a failure returns before any
    // ready call.
    ++record().runs;
    if (script().run_error) return tl::unexpected(*script().run_error);
    // "ready" is logged before each call, so events caused inside the callback come after it.
    for (int i = 0; i < script().ready_calls; ++i) {
      record().events.push_back("ready");
      ready();
    }
    return script().exit_code;
  }

  tl::expected<void, nuvra::app::ShellError> create_window(nuvra::app::ShellApp& /*app*/,
                                                           nuvra::app::WindowSpec spec) override {
    // Only the label is logged; the whole spec is kept for inspection.
    record().events.push_back("window:" + spec.label);
    record().windows.push_back(std::move(spec));
    return {};
  }
};

class NotingAssetTable final : public nuvra::assets::AssetTable {
 public:
  void on_setup(nuvra::assets::SetupTarget& /*app*/) const override { record().events.push_back("on_setup"); }
};

}  // namespace

Script& script() {
  // A function-local static: one instance per process, built on first use.
  static Script s;
  return s;
}

Record& record() {
  static Record r;
  return r;
}

void reset() {
  script() = Script{};
  record() = Record{};
}

nuvra::app::AppContext make_context() {
  nuvra::config::ShellSettings settings;
  settings.identifier = "org.example.test";
  return nuvra::app::AppContext{
      .settings = std::move(settings),
      .package = {},
      .app_icon = std::nullopt,
      .default_window_icon = std::nullopt,
      .authority = nuvra::acl::CommandAuthority(nuvra::acl::ManifestMap{}, nuvra::acl::ResolvedAccess{}),
      .assets = std::make_unique<NotingAssetTable>(),
      .plugin_scripts = std::nullopt,
  };
}

}  // namespace fake

namespace nuvra::app {

tl::expected<std::unique_ptr<Backend>, ShellError> make_backend() {
  ++fake::record().backends_made;
  fake::record().events.push_back("make_backend");
  // Captures the runtime-folder variable as it stands when the backend is made, if it is set.
  if (const char* folder = std::getenv(browser_folder_variable)) {
    fake::record().browser_folder_at_make = folder;
  }
  // Creation is counted and logged even when the script makes it fail.
  if (fake::script().make_error) return tl::unexpected(*fake::script().make_error);
  return std::make_unique<fake::FakeBackend>();
}

}  // namespace nuvra::app
