#include "nuvra/scripts/document_scripts.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace nuvra::scripts;

TEST(ScriptLiteral, IsAnAsciiJsonString) {
  const std::vector<std::pair<std::string, std::string>> rows{
      {"", R"("")"},
      {"main", R"("main")"},
      {R"(a"b\c)", R"("a\"b\\c")"},
      {"line\nsep\xe2\x80\xa8para\xe2\x80\xa9", R"("line\nsep\u2028para\u2029")"},
      {"\x01\x1f", R"("\u0001\u001f")"},
      {"</script><!--", R"("</script><!--")"},
      {"\xc3\xa9", R"("\u00e9")"},
      {"bad\xff", R"("bad\ufffd")"},
  };
  for (const auto& [text, literal] : rows) {
    EXPECT_EQ(script_literal(text), literal);
  }
}

TEST(ThisSystem, DescribesTheBuildsOperatingSystem) {
  const OsValues os = this_system();
#ifdef _WIN32
  EXPECT_EQ(os.name, "windows");
  EXPECT_EQ(os.separator, "\\");
  EXPECT_EQ(os.delimiter, ";");
#else
  EXPECT_EQ(os.name, "linux");
  EXPECT_EQ(os.separator, "/");
  EXPECT_EQ(os.delimiter, ":");
#endif
}

TEST(DocumentScripts, AreFilledThroughTheEscaperInTheirOrder) {
  ScriptValues values;
  values.invoke_key = "k\"ey";
  values.window_label = "win'dow";
  values.webview_label = "web\nview";
  values.freeze_prototype = true;
  values.os = {"windows", "\\", ";"};
  const std::vector<InitScript> scripts = document_scripts(values);
  ASSERT_EQ(scripts.size(), 6u);
  for (const InitScript& script : scripts) {
    EXPECT_EQ(script.text.find("__TEMPLATE_"), std::string::npos) << script.text;
  }
  EXPECT_NE(scripts[0].text.find("isNuvra"), std::string::npos);
  EXPECT_NE(scripts[1].text.find(R"("k\"ey")"), std::string::npos);
  EXPECT_NE(scripts[2].text.find(R"("win'dow")"), std::string::npos);
  EXPECT_NE(scripts[2].text.find(R"("web\nview")"), std::string::npos);
  EXPECT_TRUE(scripts[3].text.starts_with("Object.freeze(Object.prototype);"));
  EXPECT_NE(scripts[4].text.find(R"("\\")"), std::string::npos);
  EXPECT_NE(scripts[4].text.find(R"(";")"), std::string::npos);
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    EXPECT_EQ(scripts[i].main_frame_only, i < 4) << i;
  }
  for (const std::size_t group : {4u, 5u}) {
    EXPECT_TRUE(scripts[group].text.starts_with("(function () { ")) << group;
    EXPECT_TRUE(scripts[group].text.ends_with(" })();")) << group;
  }

  values.freeze_prototype = false;
  const std::vector<InitScript> unfrozen = document_scripts(values);
  EXPECT_EQ(unfrozen[3].text.find("Object.freeze(Object.prototype)"), std::string::npos);
  EXPECT_TRUE(scripts[3].text.ends_with(unfrozen[3].text));
}

TEST(MessagePort, CallsTheEnginesChannelAsGiven) {
  const std::string script = message_port_script("window.chrome.webview.postMessage");
  EXPECT_NE(script.find("window.chrome.webview.postMessage(message)"), std::string::npos) << script;
  EXPECT_EQ(script.find("__TEMPLATE_"), std::string::npos);
}

}  // namespace
