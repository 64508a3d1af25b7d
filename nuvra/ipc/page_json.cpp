#include "nuvra/ipc/page_json.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace nuvra::ipc {
namespace {

using json = nlohmann::json;

// The parser's text ends with the token it last read, which for an unclosed string is the whole
// rest of the page's text: the answer would hand a frame's megabytes back to it.
constexpr std::size_t max_reading_error = 256;

std::string bounded(std::string text) {
  if (text.size() <= max_reading_error) return text;
  std::size_t cut = max_reading_error;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole characters
  const std::size_t length = text.size();
  text.resize(cut);
  return text + "... (" + std::to_string(length) + " bytes)";
}

// Builds the value as the parser reads it, with an explicit stack of the open arrays and
// objects; stops the parse at the first one past the bound. The parser itself loops, and
// nlohmann destroys values without recursing, so nothing here grows the call stack.
class BoundedBuilder {
 public:
  bool null() { return put(nullptr); }
  bool boolean(bool value) { return put(value); }
  bool number_integer(json::number_integer_t value) { return put(value); }
  bool number_unsigned(json::number_unsigned_t value) { return put(value); }
  bool number_float(json::number_float_t value, const json::string_t&) { return put(value); }
  bool string(json::string_t& value) { return put(std::move(value)); }
  bool binary(json::binary_t& value) { return put(json::binary(std::move(value))); }
  bool start_object(std::size_t) { return open(json::object()); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool key(json::string_t& name) {
    key_ = std::move(name);
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const json::exception& error) {
    error_ = bounded(error.what());
    return false;
  }

  tl::expected<json, std::string> result(bool parsed) && {
    if (!parsed) {
      return tl::unexpected(std::move(error_));
    }
    return std::move(root_);
  }

 private:
  json* place(json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    // A repeated name keeps the last value, as the parser's own builder does.
    json& slot = parent[key_];
    slot = std::move(value);
    return &slot;
  }
  bool put(json value) {
    place(std::move(value));
    return true;
  }
  bool open(json container) {
    if (open_.size() >= max_page_json_depth) {
      error_ = "the JSON text nests arrays and objects deeper than " +
               std::to_string(max_page_json_depth) + " levels";
      return false;
    }
    open_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  json root_;
  std::vector<json*> open_;
  std::string key_;
  std::string error_;
};

template <typename Input>
tl::expected<json, std::string> parse(const Input& input) {
  BoundedBuilder builder;
  const bool parsed = json::sax_parse(input, &builder);
  return std::move(builder).result(parsed);
}

}  // namespace

tl::expected<json, std::string> parse_page_json(std::string_view text) { return parse(text); }

tl::expected<json, std::string> parse_page_json(std::span<const std::uint8_t> bytes) {
  return parse(bytes);
}

}  // namespace nuvra::ipc
