// The window backend on GTK 3 and WebKitGTK: the selection point of programs that link nuvra_gtk.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "nuvra/app/app_context.hpp"
#include "nuvra/app/backend.hpp"
#include "nuvra/app/shell_app.hpp"
#include "nuvra/gtk/closing.hpp"
#include "nuvra/gtk/color_scheme.hpp"
#include "nuvra/gtk/crash_reload.hpp"
#include "nuvra/gtk/downloads.hpp"
#include "nuvra/gtk/navigation_policy.hpp"
#include "nuvra/gtk/page_bridge.hpp"
#include "nuvra/gtk/plain_http_guard.hpp"
#include "nuvra/gtk/preferred_languages.hpp"
#include "nuvra/gtk/sandbox.hpp"
#include "nuvra/gtk/user_data_folder.hpp"
#include "nuvra/gtk/web_extensions_folder.hpp"
#include "nuvra/url/parsed_url.hpp"

namespace nuvra::gtk {
namespace {

constexpr const char* window_class = "Nuvra Window";
constexpr const char* automation_variable = "NUVRA_WEBVIEW_AUTOMATION";

template <typename T>
struct GObjectDeleter {
  void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using Ref = std::unique_ptr<T, GObjectDeleter<T>>;

int to_pixels(double logical) { return static_cast<int>(std::lround(logical)); }

std::string start_address(const app::StartUrl& start) {
  struct Visitor {
    std::string operator()(const app::StartUrl::External& e) const {
      return std::string(e.url.href());
    }
    std::string operator()(const app::StartUrl::CustomScheme& c) const {
      return std::string(c.url.href());
    }
    std::string operator()(const app::StartUrl::AppPath& p) const {
      std::string out = "nuvra://localhost";
      if (p.path.empty() || p.path.front() != '/') out += '/';
      return out + p.path;
    }
  };
  return std::visit(Visitor{}, start.where);
}

Ref<GdkPixbuf> pixbuf_of(const assets::RgbaIcon& icon) {
  const auto bytes = icon.bytes();
  const std::size_t expected = std::size_t{icon.width} * icon.height * 4;
  if (icon.width == 0 || icon.height == 0 || bytes.size() != expected) return nullptr;
  GBytes* copy = g_bytes_new(bytes.data(), bytes.size());
  Ref<GdkPixbuf> pixbuf(
      gdk_pixbuf_new_from_bytes(copy, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
  g_bytes_unref(copy);
  return pixbuf;
}

std::vector<std::string> locale_languages() {
  std::vector<std::string_view> names;
  for (const char* const* name = g_get_language_names(); *name != nullptr; ++name) {
    names.emplace_back(*name);
  }
  return preferred_languages(names);
}

// A production site that is itself plain http (test builds) is no secure document: its pages,
// frames and workers reach plain http as a browser's would, and the guard stays off.
bool plain_http_production(const app::ShellApp& app) {
  const auto& frontend = app.context().settings.build.frontend;
  const auto* address = frontend ? std::get_if<url::ParsedUrl>(&frontend->where) : nullptr;
  return address != nullptr && address->scheme() == "http";
}

class GtkBackend final : public app::Backend {
 public:
  ~GtkBackend() override {
    if (context_ != nullptr) g_object_unref(context_);
  }

  tl::expected<int, app::ShellError> run(app::ShellApp& app, std::function<void()> ready) override {
    // WM_CLASS: the program name before GTK starts (it would take the executable's), the class
    // after (starting GTK derives one from the program name).
    g_set_prgname(app.context().settings.identifier.c_str());
    sandbox_probe_ = SandboxProbe::start();
    if (!gtk_init_check(nullptr, nullptr)) {
      return tl::unexpected(
          app::ShellError(app::ShellError::Kind::WindowCreation, "cannot open the display"));
    }
    gdk_set_program_class(window_class);
    close_past_modal_dialogs();
    follow_desktop_color_scheme();
    ready();
    gtk_main();  // until the last window has closed
    return 0;
  }

  tl::expected<void, app::ShellError> create_window(app::ShellApp& app,
                                                    app::WindowSpec spec) override {
    const app::AppContext& context = app.context();

    // Prepared before anything is created: the icon and the user-data folder.
    Ref<GdkPixbuf> icon;
    if (context.default_window_icon) icon = pixbuf_of(*context.default_window_icon);
    auto folder = prepare_user_data_folder(context.settings.identifier);
    if (!folder) return tl::unexpected(std::move(folder.error()));
    auto web = web_context(*folder, app);
    if (!web) return tl::unexpected(std::move(web.error()));
    if (!bridge_) {
      auto bridge = install_page_bridge(*web, app);
      if (!bridge) return tl::unexpected(std::move(bridge.error()));
      bridge_ = std::move(*bridge);
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (window == nullptr) {
      return tl::unexpected(app::ShellError(app::ShellError::Kind::WindowCreation, {}));
    }
    gtk_window_set_title(GTK_WINDOW(window), spec.title.c_str());
    const int width = to_pixels(spec.inner_size.width);
    const int height = to_pixels(spec.inner_size.height);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_window_set_resizable(GTK_WINDOW(window), spec.resizable ? TRUE : FALSE);
    if (icon) gtk_window_set_icon(GTK_WINDOW(window), icon.get());
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<GtkBackend*>(self)->window_closed();
                     }),
                     this);
    ++open_windows_;
    gtk_widget_show(window);  // shown at once, before the web view exists

    GtkWidget* view = create_web_view(*web, spec);
    // A fixed window takes its child's size; a resizable one stops at the minimum.
    if (!spec.resizable) {
      gtk_widget_set_size_request(view, width, height);
    } else if (spec.min_inner_size) {
      gtk_widget_set_size_request(view, to_pixels(spec.min_inner_size->width),
                                  to_pixels(spec.min_inner_size->height));
    }
    gtk_container_add(GTK_CONTAINER(window), view);
    end_web_content_with(window, WEBKIT_WEB_VIEW(view));
    gtk_widget_show(view);
    gtk_window_present(GTK_WINDOW(window));
    gtk_widget_grab_focus(view);

    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), start_address(spec.start).c_str());
    return {};
  }

 private:
  void window_closed() {
    if (--open_windows_ != 0) return;
    destroy_leftover_windows();
    gtk_main_quit();
  }

  // The folder, created with its parents; empty when no data folder is known (WebKit's own
  // default is used then).
  tl::expected<std::optional<std::string>, app::ShellError> prepare_user_data_folder(
      const std::string& identifier) {
    const char* xdg = g_getenv("XDG_DATA_HOME");
    const char* home = g_get_home_dir();
    auto path = user_data_folder_path(xdg ? std::optional<std::string_view>(xdg) : std::nullopt,
                                      home ? std::optional<std::string_view>(home) : std::nullopt,
                                      identifier);
    if (!path) return std::optional<std::string>();
    if (auto made = create_folder_with_parents(*path); !made) {
      return tl::unexpected(app::ShellError(app::ShellError::Kind::Io, made.error().debug()));
    }
    return path;
  }

  // One web context for the application: its data, cache and cookies live in the folder; its web
  // content runs sandboxed or not at all.
  tl::expected<WebKitWebContext*, app::ShellError> web_context(
      const std::optional<std::string>& folder, const app::ShellApp& app) {
    if (context_ != nullptr) return context_;
    WebKitWebsiteDataManager* data = nullptr;
    std::vector<std::string> writable;
    if (folder) {
      // Read and written by the media stack of every process started from here on; it has a
      // folder of its own, the one part of the data folder the sandboxed web content sees.
      const std::string media = *folder + "/media";
      if (auto made = create_folder_with_parents(media); !made) {
        return tl::unexpected(app::ShellError(app::ShellError::Kind::Io, made.error().debug()));
      }
      writable.push_back(media);
      const std::string registry = media + "/registry.bin";
      g_setenv("GST_REGISTRY_1_0", registry.c_str(), TRUE);
      g_setenv("GST_REGISTRY", registry.c_str(), TRUE);
      data = webkit_website_data_manager_new("base-data-directory", folder->c_str(),
                                             "base-cache-directory", folder->c_str(), nullptr);
    } else {
      data = webkit_website_data_manager_new(nullptr);
    }
    if (!plain_http_production(app)) {
      auto closed = ClosedPort::bind_loopback();
      if (!closed) {
        g_object_unref(data);
        return tl::unexpected(app::ShellError(
            app::ShellError::Kind::WebviewCreation,
            "the plain-http guard cannot start: " + closed.error()));
      }
      closed_port_ = std::move(*closed);
      refuse_plain_http(data, *closed_port_);
    }
    context_ = webkit_web_context_new_with_website_data_manager(data);
    if (folder) {
      const std::string cookies = *folder + "/cookies.sqlite";
      webkit_cookie_manager_set_persistent_storage(
          webkit_website_data_manager_get_cookie_manager(data), cookies.c_str(),
          WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    g_object_unref(data);
    if (!sandbox_probe_) sandbox_probe_ = SandboxProbe::start();
    const std::string modules = web_extensions_folder();
    if (auto sandboxed = sandbox_web_content(context_, *sandbox_probe_, {&modules, 1}, writable);
        !sandboxed) {
      g_object_unref(context_);
      context_ = nullptr;
      return tl::unexpected(std::move(sandboxed.error()));
    }
    route_downloads(context_);

    const std::vector<std::string> languages = locale_languages();
    if (!languages.empty()) {
      std::vector<const char*> list;
      for (const auto& l : languages) list.push_back(l.c_str());
      list.push_back(nullptr);
      webkit_web_context_set_preferred_languages(context_, list.data());
    }
    return context_;
  }

  GtkWidget* create_web_view(WebKitWebContext* context, app::WindowSpec& spec) {
    // Automation mode lets a WebDriver session drive the application's web views.
    const char* automation = g_getenv(automation_variable);
    if (automation != nullptr && std::strcmp(automation, "true") == 0 &&
        !webkit_web_context_is_automation_allowed(context)) {
      webkit_web_context_set_automation_allowed(context, TRUE);
    }

    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-javascript", TRUE, "enable-developer-extras", FALSE,
        "enable-back-forward-navigation-gestures", FALSE, nullptr);
    if (spec.user_agent) {
      // Replaced whole: quirks would hand some sites another agent.
      g_object_set(settings, "enable-site-specific-quirks", FALSE, nullptr);
      webkit_settings_set_user_agent(settings, spec.user_agent->c_str());
    }
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);

    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                "website-policies", policies, nullptr));
    g_object_unref(settings);
    g_object_unref(policies);

    filter_navigations(WEBKIT_WEB_VIEW(view), std::move(spec.navigation_handler));
    reload_after_crashes(WEBKIT_WEB_VIEW(view), start_address(spec.start));
    attach_page_bridge(*bridge_, WEBKIT_WEB_VIEW(view), spec.label, spec.label);
    return view;
  }

  std::optional<SandboxProbe> sandbox_probe_;
  std::optional<ClosedPort> closed_port_;  // held as long as the web context
  WebKitWebContext* context_ = nullptr;
  PageBridgePtr bridge_;  // serves the context's schemes: released after it
  int open_windows_ = 0;
};

}  // namespace
}  // namespace nuvra::gtk

// Named by the link options of nuvra_gtk so that the selection point below is always linked.
extern "C" {
extern const char nuvra_gtk_backend[];
const char nuvra_gtk_backend[] = "gtk";
}

namespace nuvra::app {

tl::expected<std::unique_ptr<Backend>, ShellError> make_backend() {
  return std::make_unique<gtk::GtkBackend>();
}

}  // namespace nuvra::app
