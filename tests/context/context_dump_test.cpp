// The context the program builds, as context-dump prints it.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Runs the context-dump binary from the build tree through popen and parses all of its standard
// output as JSON. If popen fails, a failure is recorded and a JSON null is returned. A non-zero
// pclose status fails the test, but the captured text is still parsed. json::parse throws if the
// output is not valid JSON.
json dump() {
  const std::string command = std::string(NUVRA_BINARY_DIR) + "/bin/context-dump";
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (pipe == nullptr) return nullptr;
  std::string text;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0);
  return json::parse(text);
}

// The function-local static runs the binary once, on first use, and shares the parsed result with
// every test in this file. A failed first run is not retried.
const json& the_dump() {
  static const json d = dump();
  return d;
}

TEST(ContextDump, Settings) {
  // Absent optional settings appear as JSON null, empty lists as arrays, and the file maps as
  // objects. The pattern is written as its lowercase name. The icon entry is built from
  // NUVRA_SOURCE_DIR because the dump holds the absolute source-tree path.
  const json expected = {
      {"product_name", "Korvane"},
      {"version", "0.1.4"},
      {"identifier", "com.halvex.korvane"},
      {"app",
       {{"windows", json::array()},
        {"tray_icon", nullptr},
        {"security",
         {{"csp", nullptr},
          {"dev_csp", nullptr},
          {"headers", nullptr},
          {"capabilities", json::array()},
          {"csp_modification", false},
          {"asset_scope", json::array()},
          {"asset_scheme_enabled", false},
          {"pattern", "brownfield"},
          {"freeze_prototype", true}}}}},
      {"build", {{"frontend", std::string(KORVANE_PRODUCTION_URL) + "/"}}},
      {"bundle",
       {{"icons", {std::string(NUVRA_SOURCE_DIR) + "/icons/icon.ico"}},
        {"windows", {{"webview_install_mode", {{"kind", "download_bootstrapper"}, {"silent", true}}}}},
        {"linux",
         {{"rpm", {{"release", "1"}, {"files", json::object()}, {"epoch", 0}}},
          {"deb", {{"files", json::object()}}},
          {"appimage", {{"files", json::object()}}}}},
        {"macos",
         {{"minimum_system_version", "10.13"},
          {"dmg",
           {{"window_size", {{"width", 660}, {"height", 400}}},
            {"app_position", {{"x", 180}, {"y", 170}}},
            {"application_folder_position", {{"x", 480}, {"y", 170}}},
            {"window_position", nullptr}}},
          {"files", json::object()}}},
        {"ios", {{"minimum_system_version", "14.0"}}},
        {"android", {{"min_sdk_version", 24}}}}},
      {"plugins", json::object()},
  };
  // On a mismatch, the actual settings are printed with two-space indentation so the differing key
  // is easy to find.
  EXPECT_EQ(the_dump().at("settings"), expected) << the_dump().at("settings").dump(2);
}

TEST(ContextDump, PackageIconAssetsAndScripts) {
  const json& d = the_dump();
  // The version is dumped field by field, with empty pre_release and build strings.
  EXPECT_EQ(d.at("package"), (json{{"name", "Korvane"},
                                   {"version", {{"major", 0}, {"minor", 1}, {"patch", 4}, {"pre_release", ""}, {"build", ""}}},
                                   {"authors", ""},
                                   {"description", "Korvane远程页面原生壳"},
                                   {"package_name", "korvane-native"}}));
  EXPECT_EQ(d.at("app_icon"), nullptr);
  // The window icon is dumped as its size and byte count rather than its pixel data.
  EXPECT_EQ(d.at("default_window_icon"), (json{{"width", 32}, {"height", 32}, {"bytes", 4096}}));
  // The asset table is reduced to two counts, both zero for an empty table.
  EXPECT_EQ(d.at("assets"), (json{{"entries", 0}, {"csp_hashes", 0}}));
  EXPECT_EQ(d.at("plugin_scripts"), nullptr);
}

TEST(ContextDump, TheGrantTableIsEmpty) {
  const json& a = the_dump().at("authority");
  // Each grant table is dumped as its size, so 0 means the table is empty.
  EXPECT_EQ(a.at("allowed_commands"), 0);
  EXPECT_EQ(a.at("denied_commands"), 0);
  EXPECT_EQ(a.at("command_scopes"), 0);
  EXPECT_EQ(a.at("global_scopes"), 0);
  EXPECT_EQ(a.at("has_app_manifest"), false);
}

// Strips a known prefix and turns dashes into underscores. For example, allow-set-title with
// prefix allow- gives set_title. substr only skips the prefix's length, so the caller must already
// have checked the prefix.
std::string command_of(const std::string& identifier, const std::string& prefix) {
  std::string command = identifier.substr(prefix.size());
  for (char& c : command) {
    if (c == '-') c = '_';
  }
  return command;
}

TEST(ContextDump, ManifestsInMapOrderWithTheirDefaultGroupsAndPermissions) {
  const json& manifests = the_dump().at("authority").at("manifests");
  struct Expected {
    std::string key;
    std::size_t commands;
    std::size_t defaults;
  };
  // A manifest's default count can be below its command count, as in core:webview with 4 defaults
  // out of 18 commands, because only some allow entries are default members. core has 9 defaults
  // and no commands.
  const Expected expected[] = {
      {"core", 0, 9},         {"core:app", 15, 8},     {"core:event", 4, 4},     {"core:image", 5, 5},
      {"core:menu", 22, 22},  {"core:path", 8, 8},     {"core:resources", 1, 1}, {"core:tray", 12, 12},
      {"core:webview", 18, 4}, {"core:window", 78, 28},
  };
  ASSERT_EQ(manifests.size(), std::size(expected));
  std::size_t total = 0;
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const Expected& e = expected[i];
    const json& m = manifests[i];
    SCOPED_TRACE(e.key);
    EXPECT_EQ(m.at("key"), e.key);
    const json& group = m.at("default");
    EXPECT_EQ(group.at("identifier"), "default");
    ASSERT_EQ(group.at("members").size(), e.defaults);

    const json& permissions = m.at("permissions");
    // Every command has one allow entry and one deny entry, so 15 commands mean 30 permissions.
    ASSERT_EQ(permissions.size(), 2 * e.commands);
    std::map<std::string, int> commands;  // +1 allowed, +2 denied
    std::string previous;
    for (const json& p : permissions) {
      const std::string id = p.at("identifier");
      EXPECT_LT(previous, id);  // byte order, each once
      previous = id;
      if (id.starts_with("allow-")) {
        EXPECT_EQ(p.at("allow"), json::array({command_of(id, "allow-")}));
        EXPECT_EQ(p.at("deny"), json::array());
        commands[command_of(id, "allow-")] += 1;
      } else {
        ASSERT_TRUE(id.starts_with("deny-")) << id;
        EXPECT_EQ(p.at("allow"), json::array());
        EXPECT_EQ(p.at("deny"), json::array({command_of(id, "deny-")}));
        commands[command_of(id, "deny-")] += 2;
      }
    }
    EXPECT_EQ(commands.size(), e.commands);
    // A tally of 3 means the command was seen once as allow (+1) and once as deny (+2). Any other
    // value shows a missing side.
    for (const auto& [command, seen] : commands) EXPECT_EQ(seen, 3) << command;
    total += commands.size();

    // Default members are allow entries of the same manifest, or in "core" the others' defaults.
    for (const json& member : group.at("members")) {
      const std::string name = member;
      // The members of core name other manifests' default groups, such as core:path:default,
      // instead of its own entries.
      if (e.key == "core") {
        EXPECT_TRUE(name.starts_with("core:") && name.ends_with(":default")) << name;
      } else {
        EXPECT_TRUE(name.starts_with("allow-")) << name;
        // Each default member must map back to a command found among this manifest's own
        // permissions.
        EXPECT_EQ(commands.count(command_of(name, "allow-")), 1u) << name;
      }
    }
  }
  // 163 is the sum of the per-manifest command counts: 15+4+5+22+8+1+12+18+78.
  EXPECT_EQ(total, 163u);
  // The members of core are kept in stored order, not sorted, so the whole list is compared
  // exactly.
  EXPECT_EQ(manifests[0].at("default").at("members"),
            (json{"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
                  "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
                  "core:tray:default"}));
}

}  // namespace
