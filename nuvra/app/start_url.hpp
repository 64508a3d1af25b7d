#pragma once
// Where a web view starts.
#include <string>
#include <variant>

#include "nuvra/url/parsed_url.hpp"

namespace nuvra::app {

struct StartUrl {
  struct External { url::ParsedUrl url; };  // loaded unchanged
  struct AppPath { std::string path; };     // served from the application's own files
  struct CustomScheme { url::ParsedUrl url; };
  std::variant<External, AppPath, CustomScheme> where;

  static StartUrl external(url::ParsedUrl u) { return StartUrl{External{std::move(u)}}; }
};

}  // namespace nuvra::app
