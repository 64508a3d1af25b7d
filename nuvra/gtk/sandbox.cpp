/*
 * Turns on WebKit's web content sandbox, but only after checking that bubblewrap can actually
 * start. start launches a short bubblewrap run that goes on while the caller does other work.
 * sandbox_web_content turns the sandbox on and reads back whether WebKit kept it, then waits on
 * that run through outcome, and only then binds the folders. Every failure becomes a
 * WebviewCreation error with a one-line reason.
 */
#include "nuvra/gtk/sandbox.hpp"

#include <glib.h>

#include <string_view>

namespace nuvra::gtk {
namespace {

// WebKit starts this path, whatever PATH says.
constexpr const char* bubblewrap = "/usr/bin/bwrap";
// The one variable with which WebKit ignores a request to sandbox.
constexpr const char* sandbox_off_variable = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";

std::string first_line(std::string_view text) {
  const auto end = text.find('\n');
  // With no newline, end is npos and the whole text is kept.
  return std::string(text.substr(0, end));
}

app::ShellError sandbox_error(std::string reason) {
  return app::ShellError(app::ShellError::Kind::WebviewCreation,
                         "the web content sandbox cannot start: " + reason);
}

}  // namespace

SandboxProbe SandboxProbe::start() {
  // The namespaces and mounts that can fail in a container; the rest of WebKit's set are binds.
  // The command inside by its path: PATH is the user's.
  const char* const argv[] = {bubblewrap,  "--unshare-uts", "--unshare-pid", "--unshare-net",
                              "--ro-bind", "/",             "/",             "--proc",
                              "/proc",     "--dev",         "/dev",          "--",
                              "/bin/true", nullptr};
  SandboxProbe probe;
  GError* error = nullptr;
  // Stdout is discarded and stderr kept, so outcome can quote bubblewrap's own complaint.
  probe.process_.reset(g_subprocess_newv(
      argv, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_PIPE),
      &error));
  // On a spawn failure process_ stays empty and only the message is kept.
  if (error != nullptr) {
    probe.spawn_error_ = error->message;
    g_error_free(error);
  }
  return probe;
}

tl::expected<void, std::string> SandboxProbe::outcome() {
  if (!process_) {
    return tl::unexpected(spawn_error_.empty() ? std::string(bubblewrap) + " did not start"
                                               : spawn_error_);
  }
  char* errors = nullptr;
  GError* error = nullptr;
  // Blocks until the trial exits, collecting all of stderr.
  const bool waited =
      g_subprocess_communicate_utf8(process_.get(), nullptr, nullptr, nullptr, &errors, &error);
  std::string said = errors != nullptr ? first_line(errors) : std::string();
  g_free(errors);
  if (!waited) {
    std::string reason = error->message;
    g_error_free(error);
    return tl::unexpected(std::move(reason));
  }
  if (g_subprocess_get_successful(process_.get())) return {};
  // With no stderr text the reason is built, e.g. "/usr/bin/bwrap failed with exit status 1"; a
  // run ended by a signal gets no status.
  if (said.empty()) {
    said = std::string(bubblewrap) + " failed";
    if (g_subprocess_get_if_exited(process_.get())) {
      said += " with exit status " + std::to_string(g_subprocess_get_exit_status(process_.get()));
    }
  }
  return tl::unexpected(std::move(said));
}

tl::expected<void, app::ShellError> sandbox_web_content(WebKitWebContext* context,
                                                        SandboxProbe& probe,
                                                        std::span<const std::string> readable,
                                                        std::span<const std::string> writable) {
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  // Reading the setting back catches WebKit keeping the sandbox off. This check comes before the
  // wait, so the environment's reason is reported even when bubblewrap would also fail.
  if (!webkit_web_context_get_sandbox_enabled(context)) {
    return tl::unexpected(sandbox_error(g_getenv(sandbox_off_variable) != nullptr
                                            ? std::string(sandbox_off_variable) + " is set"
                                            : "WebKit keeps it off"));
  }
  // The wait happens here, as late as it can, so the trial overlaps everything done since start.
  if (auto ready = probe.outcome(); !ready) return tl::unexpected(sandbox_error(ready.error()));
  // WebKit refuses a path that does not exist; a folder that is not there has nothing to read.
  const auto add = [context](std::span<const std::string> folders, gboolean read_only) {
    for (const auto& folder : folders) {
      if (g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) {
        webkit_web_context_add_path_to_sandbox(context, folder.c_str(), read_only);
      }
    }
  };
  add(readable, TRUE);
  add(writable, FALSE);
  return {};
}

}  // namespace nuvra::gtk
