#pragma once
// How the application is packaged and installed on each target system. Carried with the
// configuration; the platform reads only the web-view runtime install mode.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace nuvra::config {

// Files a package adds: where each goes in the package -> where it comes from.
using FileMap = std::unordered_map<std::string, std::string>;

struct WebviewInstallMode {
  struct Skip {
    friend bool operator==(const Skip&, const Skip&) = default;
  };
  struct DownloadBootstrapper {
    bool silent = true;
    friend bool operator==(const DownloadBootstrapper&, const DownloadBootstrapper&) = default;
  };
  struct EmbedBootstrapper {
    bool silent = true;
    friend bool operator==(const EmbedBootstrapper&, const EmbedBootstrapper&) = default;
  };
  struct OfflineInstaller {
    bool silent = true;
    friend bool operator==(const OfflineInstaller&, const OfflineInstaller&) = default;
  };
  struct FixedRuntime {
    std::string path;  // the runtime's folder
    friend bool operator==(const FixedRuntime&, const FixedRuntime&) = default;
  };

  std::variant<Skip, DownloadBootstrapper, EmbedBootstrapper, OfflineInstaller, FixedRuntime> mode =
      DownloadBootstrapper{};

  friend bool operator==(const WebviewInstallMode&, const WebviewInstallMode&) = default;
};

struct WindowsSettings {
  WebviewInstallMode webview_install_mode;
  friend bool operator==(const WindowsSettings&, const WindowsSettings&) = default;
};

struct RpmSettings {
  std::string release = "1";
  FileMap files;
  std::uint32_t epoch = 0;
  friend bool operator==(const RpmSettings&, const RpmSettings&) = default;
};

struct DebianSettings {
  FileMap files;
  friend bool operator==(const DebianSettings&, const DebianSettings&) = default;
};

struct AppImageSettings {
  FileMap files;
  friend bool operator==(const AppImageSettings&, const AppImageSettings&) = default;
};

struct LinuxSettings {
  RpmSettings rpm;
  DebianSettings deb;
  AppImageSettings appimage;
  friend bool operator==(const LinuxSettings&, const LinuxSettings&) = default;
};

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Position {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

// The disk image's window and where the application and the link to Applications sit in it.
struct DmgSettings {
  Size window_size;
  Position app_position;
  Position application_folder_position;
  std::optional<Position> window_position;
  friend bool operator==(const DmgSettings&, const DmgSettings&) = default;
};

struct MacosSettings {
  std::optional<std::string> minimum_system_version;
  DmgSettings dmg;
  FileMap files;
  friend bool operator==(const MacosSettings&, const MacosSettings&) = default;
};

struct IosSettings {
  std::string minimum_system_version;
  friend bool operator==(const IosSettings&, const IosSettings&) = default;
};

struct AndroidSettings {
  std::uint32_t min_sdk_version = 24;
  friend bool operator==(const AndroidSettings&, const AndroidSettings&) = default;
};

struct BundleSettings {
  std::vector<std::string> icons;  // icon file paths
  WindowsSettings windows;
  LinuxSettings linux_packages;
  MacosSettings macos;
  IosSettings ios;
  AndroidSettings android;
  friend bool operator==(const BundleSettings&, const BundleSettings&) = default;
};

// The platform's defaults for the groups that applications rarely change.
RpmSettings rpm_defaults();
MacosSettings macos_defaults();
IosSettings ios_defaults();

}  // namespace nuvra::config
