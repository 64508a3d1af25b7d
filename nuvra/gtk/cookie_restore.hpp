#pragma once
// The network stores the cookies of a response before anyone can refuse the response. So the
// jar is pictured before a navigation to a refused target goes on, and the cookies its hosts
// changed are put back as they were when its response is refused.
#include <memory>
#include <string>
#include <vector>

typedef struct _WebKitCookieManager WebKitCookieManager;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;

namespace nuvra::gtk {

class CookieRestore {
 public:
  explicit CookieRestore(WebKitCookieManager* jar);

  // Pictures the jar for a navigation to `target`, then lets the navigation go on.
  void picture_then_use(std::string target, WebKitPolicyDecision* decision);
  // Puts the cookies that `hosts` can set back as they were pictured for `target`.
  void restore(const std::string& target, std::vector<std::string> hosts);

  struct Pictures;

 private:
  std::shared_ptr<Pictures> pictures_;
};

}  // namespace nuvra::gtk
