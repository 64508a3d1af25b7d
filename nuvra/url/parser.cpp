// The basic URL parser: one function a state, the states and names of the URL Standard.
// There is no state override here: this parser backs parse(), not the URL setters.
#include <cstdint>
#include <string>
#include <string_view>

#include "nuvra/url/host.hpp"
#include "nuvra/url/parsed_url.hpp"
#include "nuvra/url/percent_encoding.hpp"
#include "nuvra/url/url_record.hpp"
#include "nuvra/url/utf8.hpp"

namespace nuvra::url {
namespace {

enum class State : std::uint8_t {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

constexpr int eof = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_scheme_char(int c) { return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.'; }
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Two code points: an ASCII letter, then ":" or "|" (only ":" when normalized).
bool is_windows_drive_letter(std::string_view s, bool normalized = false) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || (!normalized && s[1] == '|'));
}

bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool equals_ignoring_case(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(a[i]) != lower[i]) return false;
  }
  return true;
}

bool is_single_dot_segment(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }

bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// The first segment of a path list ("/a/b" -> "a").
std::string_view first_segment(std::string_view path) {
  if (path.empty()) return path;
  path.remove_prefix(1);
  return path.substr(0, path.find('/'));
}

ParseError error(ParseErrorKind kind) { return ParseError{kind}; }

class Parser {
 public:
  Parser(std::string_view input, const ParsedUrl* base, UrlRecord& url)
      : input_(input), n_(static_cast<std::ptrdiff_t>(input.size())), base_(base), url_(url) {}

  tl::expected<void, ParseError> run();

 private:
  int c() const { return pointer_ < n_ ? static_cast<unsigned char>(input_[static_cast<std::size_t>(pointer_)]) : eof; }
  // The code point after the current one, or eof.
  int next() const {
    return pointer_ + 1 < n_ ? static_cast<unsigned char>(input_[static_cast<std::size_t>(pointer_ + 1)]) : eof;
  }
  std::string_view from_pointer() const { return input_.substr(static_cast<std::size_t>(pointer_)); }
  std::string_view buffer() const {
    return input_.substr(static_cast<std::size_t>(buffer_start_), static_cast<std::size_t>(pointer_ - buffer_start_));
  }
  void start_buffer(std::ptrdiff_t at) { buffer_start_ = at; }
  bool special() const { return special_port_ >= 0; }
  bool is_slash(int ch) const { return ch == '/' || (special() && ch == '\\'); }

  void set_scheme(std::string_view scheme) {
    url_.scheme.assign(scheme);
    classify_scheme();
  }
  void classify_scheme() {
    special_port_ = special_scheme_port(url_.scheme);
    is_file_ = special_port_ == 0;
  }
  void copy_base_authority();
  void copy_base_path_and_query();
  // After the base's path and query were copied: "?" gives a new query, "#" a fragment, anything
  // else a path relative to the base's (or in its place, when `replaces_base_path`).
  void continue_after_base(int ch, bool replaces_base_path);
  void shorten_path();
  // Enters the path state: a new segment starts with the next code point.
  void enter_path();
  void end_segment(int terminator);
  void start_query() {
    url_.has_query = true;
    state_ = State::query;
  }
  void start_fragment() {
    url_.has_fragment = true;
    state_ = State::fragment;
  }

  tl::expected<void, ParseError> step();

  std::string_view input_;
  std::ptrdiff_t n_;
  const ParsedUrl* base_;
  UrlRecord& url_;
  State state_ = State::scheme_start;
  std::ptrdiff_t pointer_ = 0;
  std::ptrdiff_t buffer_start_ = 0;
  int special_port_ = -1;
  bool is_file_ = false;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  std::size_t segment_start_ = 0;  // where the current path segment's "/" is
};

void Parser::copy_base_authority() {
  url_.username.assign(base_->user_name());
  url_.password.assign(base_->password().value_or(std::string_view{}));
  url_.host_kind = base_->host_kind();
  url_.host.assign(base_->host_text().value_or(std::string_view{}));
  url_.port = base_->port();
}

void Parser::copy_base_path_and_query() {
  url_.path.assign(base_->path());
  url_.opaque_path = base_->has_opaque_path();
  if (const auto query = base_->query()) {
    url_.query.assign(*query);
    url_.has_query = true;
  } else {
    url_.query.clear();
    url_.has_query = false;
  }
}

void Parser::continue_after_base(int ch, bool replaces_base_path) {
  if (ch == '?') {
    url_.query.clear();
    start_query();
  } else if (ch == '#') {
    start_fragment();
  } else if (ch != eof) {
    url_.query.clear();
    url_.has_query = false;
    if (replaces_base_path) {
      url_.path.clear();
    } else {
      shorten_path();
    }
    enter_path();
    --pointer_;
  }
}

void Parser::shorten_path() {
  std::string& path = url_.path;
  if (path.empty()) return;
  const std::size_t last = path.rfind('/');
  if (is_file_ && last == 0 && is_windows_drive_letter(std::string_view(path).substr(1), true)) {
    return;
  }
  path.resize(last);
}

void Parser::enter_path() {
  state_ = State::path;
  segment_start_ = url_.path.size();
  url_.path.push_back('/');
}

void Parser::end_segment(int terminator) {
  std::string& path = url_.path;
  const std::string_view segment = std::string_view(path).substr(segment_start_ + 1);
  const bool slash = is_slash(terminator);
  if (is_double_dot_segment(segment)) {
    path.resize(segment_start_);
    shorten_path();
    if (!slash) path.push_back('/');
  } else if (is_single_dot_segment(segment)) {
    path.resize(segment_start_);
    if (!slash) path.push_back('/');
  } else if (is_file_ && segment_start_ == 0 && is_windows_drive_letter(segment)) {
    path[segment_start_ + 2] = ':';
  }
}

tl::expected<void, ParseError> Parser::run() {
  for (;;) {
    if (auto result = step(); !result) return result;
    if (pointer_ >= n_) return {};
    ++pointer_;
  }
}

tl::expected<void, ParseError> Parser::step() {
  const int ch = c();
  switch (state_) {
    case State::scheme_start:
      if (is_alpha(ch)) {
        state_ = State::scheme;
        start_buffer(pointer_);
      } else {
        state_ = State::no_scheme;
        --pointer_;
      }
      break;

    case State::scheme:
      if (is_alpha(ch) || is_digit(ch) || ch == '+' || ch == '-' || ch == '.') {
        // Collected in the buffer, lowered when the scheme is set.
        while (pointer_ + 1 < n_ && is_scheme_char(next())) ++pointer_;
      } else if (ch == ':') {
        url_.scheme.assign(buffer());
        for (char& x : url_.scheme) x = to_lower(x);
        classify_scheme();
        if (is_file_) {
          state_ = State::file;
        } else if (special() && base_ != nullptr && base_->scheme() == url_.scheme) {
          state_ = State::special_relative_or_authority;
        } else if (special()) {
          state_ = State::special_authority_slashes;
        } else if (next() == '/') {
          state_ = State::path_or_authority;
          ++pointer_;
        } else {
          url_.opaque_path = true;
          state_ = State::opaque_path;
        }
      } else {
        state_ = State::no_scheme;
        pointer_ = -1;
      }
      break;

    case State::no_scheme:
      if (base_ == nullptr) return tl::unexpected(error(ParseErrorKind::relative_url_without_base));
      if (base_->has_opaque_path() && ch != '#') {
        return tl::unexpected(error(ParseErrorKind::relative_url_with_cannot_be_a_base_base));
      }
      if (base_->has_opaque_path()) {
        set_scheme(base_->scheme());
        copy_base_path_and_query();
        url_.fragment.clear();
        start_fragment();
      } else if (base_->scheme() != "file") {
        state_ = State::relative;
        --pointer_;
      } else {
        state_ = State::file;
        --pointer_;
      }
      break;

    case State::special_relative_or_authority:
      if (ch == '/' && next() == '/') {
        state_ = State::special_authority_ignore_slashes;
        ++pointer_;
      } else {
        state_ = State::relative;
        --pointer_;
      }
      break;

    case State::path_or_authority:
      if (ch == '/') {
        state_ = State::authority;
        start_buffer(pointer_ + 1);
      } else {
        enter_path();
        --pointer_;
      }
      break;

    case State::relative:
      set_scheme(base_->scheme());
      if (is_slash(ch)) {
        state_ = State::relative_slash;
      } else {
        copy_base_authority();
        copy_base_path_and_query();
        continue_after_base(ch, false);
      }
      break;

    case State::relative_slash:
      if (special() && (ch == '/' || ch == '\\')) {
        state_ = State::special_authority_ignore_slashes;
      } else if (ch == '/') {
        state_ = State::authority;
        start_buffer(pointer_ + 1);
      } else {
        copy_base_authority();
        enter_path();
        --pointer_;
      }
      break;

    case State::special_authority_slashes:
      state_ = State::special_authority_ignore_slashes;
      if (ch == '/' && next() == '/') {
        ++pointer_;
      } else {
        --pointer_;
      }
      break;

    case State::special_authority_ignore_slashes:
      if (ch != '/' && ch != '\\') {
        state_ = State::authority;
        start_buffer(pointer_);
        --pointer_;
      }
      break;

    case State::authority:
      if (ch == '@') {
        if (at_sign_seen_) {
          (password_token_seen_ ? url_.password : url_.username).append("%40");
        }
        at_sign_seen_ = true;
        std::string_view credentials = buffer();
        if (!password_token_seen_) {
          const std::size_t colon = credentials.find(':');
          percent_encode_append(url_.username, credentials.substr(0, colon), EncodeSet::userinfo);
          if (colon != std::string_view::npos) {
            password_token_seen_ = true;
            credentials.remove_prefix(colon + 1);
          } else {
            credentials = {};
          }
        }
        if (password_token_seen_) percent_encode_append(url_.password, credentials, EncodeSet::userinfo);
        start_buffer(pointer_ + 1);
      } else if (ch == eof || ch == '?' || ch == '#' || is_slash(ch)) {
        if (at_sign_seen_ && buffer().empty()) return tl::unexpected(error(ParseErrorKind::empty_host));
        pointer_ = buffer_start_ - 1;
        state_ = State::host;
        start_buffer(buffer_start_);
      } else {
        // Up to the next code point that means something here.
        while (pointer_ + 1 < n_) {
          const int x = next();
          if (x == '@' || x == '/' || x == '?' || x == '#' || x == '\\') break;
          ++pointer_;
        }
      }
      break;

    case State::host:
      if (ch == ':' && !inside_brackets_) {
        if (buffer().empty()) return tl::unexpected(error(ParseErrorKind::empty_host));
        auto kind = parse_host(buffer(), !special(), url_.host);
        if (!kind) return tl::unexpected(kind.error());
        url_.host_kind = *kind;
        state_ = State::port;
        start_buffer(pointer_ + 1);
      } else if (ch == eof || ch == '?' || ch == '#' || is_slash(ch)) {
        if (special() && buffer().empty()) return tl::unexpected(error(ParseErrorKind::empty_host));
        auto kind = parse_host(buffer(), !special(), url_.host);
        if (!kind) return tl::unexpected(kind.error());
        url_.host_kind = *kind;
        state_ = State::path_start;
        --pointer_;
      } else {
        if (ch == '[') inside_brackets_ = true;
        if (ch == ']') inside_brackets_ = false;
        while (pointer_ + 1 < n_) {
          const int x = next();
          if (x == ':' || x == '/' || x == '?' || x == '#' || x == '\\' || x == '[' || x == ']') break;
          ++pointer_;
        }
      }
      break;

    case State::port:
      if (is_digit(ch)) {
        while (pointer_ + 1 < n_ && is_digit(next())) ++pointer_;  // collected in the buffer
      } else if (ch == eof || ch == '?' || ch == '#' || is_slash(ch)) {
        const std::string_view digits = buffer();
        if (!digits.empty()) {
          std::uint32_t port = 0;
          for (char d : digits) {
            port = port * 10 + static_cast<std::uint32_t>(d - '0');
            if (port > 65535) return tl::unexpected(error(ParseErrorKind::invalid_port));
          }
          if (special_port_ > 0 && static_cast<int>(port) == special_port_) {
            url_.port.reset();
          } else {
            url_.port = static_cast<std::uint16_t>(port);
          }
        }
        state_ = State::path_start;
        --pointer_;
      } else {
        return tl::unexpected(error(ParseErrorKind::invalid_port));
      }
      break;

    case State::file:
      set_scheme("file");
      url_.host.clear();
      url_.host_kind = HostKind::empty;
      if (ch == '/' || ch == '\\') {
        state_ = State::file_slash;
      } else if (base_ != nullptr && base_->scheme() == "file") {
        url_.host_kind = base_->host_kind();
        url_.host.assign(base_->host_text().value_or(std::string_view{}));
        copy_base_path_and_query();
        continue_after_base(ch, starts_with_windows_drive_letter(from_pointer()));
      } else {
        enter_path();
        --pointer_;
      }
      break;

    case State::file_slash:
      if (ch == '/' || ch == '\\') {
        state_ = State::file_host;
        start_buffer(pointer_ + 1);
      } else {
        if (base_ != nullptr && base_->scheme() == "file") {
          url_.host_kind = base_->host_kind();
          url_.host.assign(base_->host_text().value_or(std::string_view{}));
          const std::string_view base_first = first_segment(base_->path());
          if (!starts_with_windows_drive_letter(from_pointer()) &&
              is_windows_drive_letter(base_first, true)) {
            url_.path.push_back('/');
            url_.path.append(base_first);
          }
        }
        enter_path();
        --pointer_;
      }
      break;

    case State::file_host:
      if (ch == eof || ch == '/' || ch == '\\' || ch == '?' || ch == '#') {
        const std::string_view host = buffer();
        --pointer_;
        if (is_windows_drive_letter(host)) {
          // The drive letter is the path's first segment, not a host.
          enter_path();
          url_.path.append(host);
        } else if (host.empty()) {
          url_.host.clear();
          url_.host_kind = HostKind::empty;
          state_ = State::path_start;
        } else {
          auto kind = parse_host(host, false, url_.host);
          if (!kind) return tl::unexpected(kind.error());
          url_.host_kind = *kind;
          if (url_.host == "localhost") {
            url_.host.clear();
            url_.host_kind = HostKind::empty;
          }
          state_ = State::path_start;
        }
      }
      break;

    case State::path_start:
      if (special()) {
        enter_path();
        if (ch != '/' && ch != '\\') --pointer_;
      } else if (ch == '?') {
        url_.query.clear();
        start_query();
      } else if (ch == '#') {
        start_fragment();
      } else if (ch != eof) {
        enter_path();
        if (ch != '/') --pointer_;
      }
      break;

    case State::path:
      if (ch == eof || is_slash(ch) || ch == '?' || ch == '#') {
        end_segment(ch);
        if (ch == '?') {
          url_.query.clear();
          start_query();
        } else if (ch == '#') {
          start_fragment();
        } else if (ch != eof) {
          enter_path();
        }
      } else {
        // The whole run up to the segment's end at once.
        std::size_t end = static_cast<std::size_t>(pointer_);
        while (end < input_.size()) {
          const char x = input_[end];
          if (x == '/' || x == '?' || x == '#' || (x == '\\' && special())) break;
          ++end;
        }
        const std::size_t start = static_cast<std::size_t>(pointer_);
        percent_encode_append(url_.path, input_.substr(start, end - start), EncodeSet::path);
        pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
      }
      break;

    case State::opaque_path:
      if (ch == '?') {
        url_.query.clear();
        start_query();
      } else if (ch == '#') {
        start_fragment();
      } else if (ch != eof) {
        std::size_t end = static_cast<std::size_t>(pointer_);
        while (end < input_.size() && input_[end] != '?' && input_[end] != '#') ++end;
        const std::size_t start = static_cast<std::size_t>(pointer_);
        const bool space_before_delimiter = end < input_.size() && input_[end - 1] == ' ';
        const std::size_t length = end - start - (space_before_delimiter ? 1 : 0);
        percent_encode_append(url_.path, input_.substr(start, length), EncodeSet::c0_control);
        // A space just before "?" or "#" would be lost when the URL is read back.
        if (space_before_delimiter) url_.path.append("%20");
        pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
      }
      break;

    case State::query: {
      std::size_t end = from_pointer().find('#');
      end = end == std::string_view::npos ? input_.size() : static_cast<std::size_t>(pointer_) + end;
      const std::size_t start = static_cast<std::size_t>(pointer_);
      percent_encode_append(url_.query, input_.substr(start, end - start),
                            special() ? EncodeSet::special_query : EncodeSet::query);
      pointer_ = static_cast<std::ptrdiff_t>(end);
      if (pointer_ < n_) {
        url_.fragment.clear();
        start_fragment();
      }
      break;
    }

    case State::fragment:
      if (ch != eof) {
        percent_encode_append(url_.fragment, from_pointer(), EncodeSet::fragment);
        pointer_ = n_;
      }
      break;
  }
  return {};
}

}  // namespace

tl::expected<void, ParseError> basic_url_parse(std::string_view input, const ParsedUrl* base, UrlRecord& url) {
  url.clear();
  Parser parser(input, base, url);
  return parser.run();
}

}  // namespace nuvra::url
