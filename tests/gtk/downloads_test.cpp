/*
 * Checks the pure helpers behind downloads: which folder files go to, what name they get and which
 * free path they take. It also checks which Set-Cookie domains a response may use, and when a
 * crashed page is reloaded. Each test walks a table of inputs and expected results, and
 * SCOPED_TRACE names the failing case.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "nuvra/gtk/cookie_scope.hpp"
#include "nuvra/gtk/crash_reload.hpp"
#include "nuvra/gtk/download_names.hpp"

namespace nuvra::gtk {
namespace {

using Opt = std::optional<std::string_view>;

// Per the cases, a trailing slash is dropped. A missing, empty, relative or root XDG folder, or
// one equal to home, falls back to home plus "/Downloads". A missing or relative home gives no
// folder, even when the XDG folder is absolute.
TEST(DownloadFolder, IsXdgsUnlessThatIsTheHomeFolderItself) {
  const struct {
    Opt xdg;
    Opt home;
    std::optional<std::string> folder;
  } cases[] = {
      {"/home/u/Téléchargements", "/home/u", "/home/u/Téléchargements"},
      {"/srv/incoming/", "/home/u", "/srv/incoming"},
      {std::nullopt, "/home/u", "/home/u/Downloads"},
      {"/home/u", "/home/u", "/home/u/Downloads"},
      {"/home/u/", "/home/u", "/home/u/Downloads"},
      {"/", "/home/u", "/home/u/Downloads"},
      {"relative", "/home/u/", "/home/u/Downloads"},
      {"", "/home/u", "/home/u/Downloads"},
      {"/srv/incoming", std::nullopt, std::nullopt},
      {std::nullopt, "not/absolute", std::nullopt},
  };
  for (const auto& c : cases) {
    // Cases without an XDG value are labelled "(none)".
    SCOPED_TRACE(c.xdg ? std::string(*c.xdg) : "(none)");
    EXPECT_EQ(download_folder_path(c.xdg, c.home), c.folder);
  }
}

// Per the cases, a path is cut to its last component and control characters are removed. Leading
// and trailing spaces and dots are trimmed, and "download" is used when nothing is left.
TEST(DownloadName, KeepsOnlyAPlainFileName) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"dir/sub/", "download"},
      {"..", "download"},
      {"", "download"},
      {" . hidden ", "hidden"},
      {"a\nb\tc\x7f.txt", "abc.txt"},
      {"two words.txt", "two words.txt"},
  };
  for (const auto& [suggested, plain] : cases) {
    SCOPED_TRACE(std::string(suggested));
    EXPECT_EQ(plain_file_name(suggested), plain);
  }
}

// Per the cases, " (n)" goes before the last extension, as in "archive.tar (1).gz", with n
// counting up from 1. The plain name is tried first, so it wins even when "(1)" is taken.
TEST(DownloadName, NeverTakesAPathThatIsTaken) {
  const struct {
    std::string_view name;
    std::set<std::string> taken;
    std::string path;
  } cases[] = {
      {"report.pdf", {}, "/d/report.pdf"},
      {"report.pdf", {"/d/report.pdf"}, "/d/report (1).pdf"},
      {"report.pdf", {"/d/report.pdf", "/d/report (1).pdf"}, "/d/report (2).pdf"},
      {"report.pdf", {"/d/report (1).pdf"}, "/d/report.pdf"},
      {"archive.tar.gz", {"/d/archive.tar.gz"}, "/d/archive.tar (1).gz"},
      {"README", {"/d/README"}, "/d/README (1)"},
      {"download", {"/d/download"}, "/d/download (1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    // The lambda reports a path as taken only if it is in the case's set, so no file system is
    // touched.
    EXPECT_EQ(free_download_path("/d", c.name, [&](const std::string& p) { return c.taken.count(p) > 0; }),
              c.path);
  }
}

// Per the cases, matching ignores case and a leading dot, and accepts the host itself or any
// parent domain. A suffix that does not start at a label boundary, such as "vil.example", is
// rejected, and so are "" and ".".
TEST(CookieScope, AResponseCanOnlyHaveSetCookiesOfItsHostOrItsParents) {
  const struct {
    std::string_view domain;
    std::string_view host;
    bool applies;
  } cases[] = {
      {"evil.example", "evil.example", true},     {".evil.example", "evil.example", true},
      {".example", "evil.example", true},         {"EVIL.example", "evil.EXAMPLE", true},
      {"evil.example", "www.evil.example", true}, {"vil.example", "evil.example", false},
      {".korvane.halvex.com", "evil.example", false},
      {"127.0.0.1", "127.0.0.1", true},           {"", "evil.example", false},
      {".", "evil.example", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.domain) + " for " + std::string(c.host));
    EXPECT_EQ(cookie_applies_to(c.domain, c.host), c.applies);
  }
}

TEST(CrashReload, ReloadsOnceAPageHasLoadedSinceTheLastReload) {
  CrashReload reload;
  // The first termination asks for a reload.
  EXPECT_TRUE(reload.on_terminated());
  // The reload dies before it shows a page: no second try, however often it happens.
  EXPECT_FALSE(reload.on_terminated());
  EXPECT_FALSE(reload.on_terminated());
  // A page load makes the next termination ask for a reload again.
  reload.on_page_loaded();
  EXPECT_TRUE(reload.on_terminated());
}

}  // namespace
}  // namespace nuvra::gtk
