/*
 * Renders ShellError through a table with one entry per kind. display gives the kind's prefix,
 * then the detail when that kind shows it, or the wrapped error's display for Setup. debug gives
 * the kind's name with the quoted detail, or the wrapped debug text, in parentheses.
 */
#include "nuvra/app/shell_error.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace nuvra::app {
namespace {

struct KindText {
  ShellError::Kind kind;
  std::string_view name;     // in the debug text
  std::string_view display;  // the display text, before the details (if any)
  bool shows_detail;
};

constexpr std::array<KindText, 6> kind_texts{{
    {ShellError::Kind::Runtime, "Runtime", "runtime error: ", true},
    {ShellError::Kind::Io, "Io", "", true},
    {ShellError::Kind::WindowCreation, "WindowCreation", "failed to create window", false},
    {ShellError::Kind::WebviewCreation, "WebviewCreation", "failed to create webview: ", true},
    {ShellError::Kind::NoBackend, "NoBackend", "", true},
    {ShellError::Kind::Setup, "Setup", "error encountered during setup hook: ", false},
}};

const KindText& text_of(ShellError::Kind kind) {
  for (const auto& t : kind_texts) {
    if (t.kind == kind) return t;
  }
  // A kind missing from the table falls back to the first entry, Runtime.
  return kind_texts.front();
}

// A text as a quoted literal: quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      // Other characters, including other control characters, are copied unchanged.
      default: out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace

ShellError::ShellError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

ShellError ShellError::setup(BoxedError wrapped) {
  ShellError error(Kind::Setup, {});
  // Shared ownership lets copies of this ShellError point at the same wrapped error.
  error.wrapped_ = std::shared_ptr<Error>(std::move(wrapped));
  return error;
}

std::string ShellError::display() const {
  const KindText& t = text_of(kind_);
  std::string out(t.display);
  if (kind_ == Kind::Setup) {
    if (wrapped_) out += wrapped_->display();
  } else if (t.shows_detail) {
    out += detail_;
  }
  return out;
}

std::string ShellError::debug() const {
  std::string out(text_of(kind_).name);
  if (kind_ == Kind::Setup) {
    out += '(';
    if (wrapped_) out += wrapped_->debug();
    out += ')';
  } else if (!detail_.empty()) {
    out += '(' + quoted(detail_) + ')';
  }
  return out;
}

}  // namespace nuvra::app
