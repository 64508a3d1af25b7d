#include "nuvra/gtk/plain_http_guard.hpp"

#include <string>

namespace nuvra::gtk {

void refuse_plain_http(WebKitWebsiteDataManager* data, const ClosedPort& port) {
  // No default proxy and no ignore list: other schemes go direct, plain http never does.
  WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(nullptr, nullptr);
  const std::string proxy = "http://127.0.0.1:" + std::to_string(port.port());
  webkit_network_proxy_settings_add_proxy_for_scheme(settings, "http", proxy.c_str());
  webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                         settings);
  webkit_network_proxy_settings_free(settings);
}

}  // namespace nuvra::gtk
