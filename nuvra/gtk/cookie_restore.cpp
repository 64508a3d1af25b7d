/*
 * Takes pictures of the whole cookie jar before navigations go on, and uses them later to undo
 * cookie changes. picture_then_use reads the jar asynchronously and uses the held policy decision
 * only after that read, then queues the picture under its target in the shared Pictures. restore
 * removes that target's picture from the queue, reads the jar again and, for cookies of the given
 * hosts, deletes new ones and re-adds changed or removed ones. Each Pending holds a Pictures
 * reference, so the jar and the queue stay alive while a read is under way.
 */
#include "nuvra/gtk/cookie_restore.hpp"

#include <webkit2/webkit2.h>

#include <deque>
#include <utility>

#include "nuvra/gtk/cookie_scope.hpp"

namespace nuvra::gtk {
namespace {

// A few navigations may be under way at once; older pictures are of no use.
constexpr std::size_t kept_pictures = 8;

void free_cookies(GList* cookies) {
  g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
}

// Two cookies share a slot when name, domain and path agree; g_strcmp0 lets any of them be null.
bool same_slot(SoupCookie* a, SoupCookie* b) {
  return g_strcmp0(soup_cookie_get_name(a), soup_cookie_get_name(b)) == 0 &&
         g_strcmp0(soup_cookie_get_domain(a), soup_cookie_get_domain(b)) == 0 &&
         g_strcmp0(soup_cookie_get_path(a), soup_cookie_get_path(b)) == 0;
}

SoupCookie* find_slot(GList* cookies, SoupCookie* like) {
  for (GList* item = cookies; item != nullptr; item = item->next) {
    auto* cookie = static_cast<SoupCookie*>(item->data);
    if (same_slot(cookie, like)) return cookie;
  }
  return nullptr;
}

}  // namespace

struct CookieRestore::Pictures {
  explicit Pictures(WebKitCookieManager* manager) : jar(WEBKIT_COOKIE_MANAGER(g_object_ref(manager))) {}
  ~Pictures() {
    for (auto& [target, cookies] : taken) free_cookies(cookies);
    g_object_unref(jar);
  }
  Pictures(const Pictures&) = delete;
  Pictures& operator=(const Pictures&) = delete;

  WebKitCookieManager* jar;
  // Oldest first. A target may appear more than once, and restore takes the first match.
  std::deque<std::pair<std::string, GList*>> taken;
};

namespace {

struct Pending {
  std::shared_ptr<CookieRestore::Pictures> pictures;
  std::string target;
  WebKitPolicyDecision* decision = nullptr;  // held until the picture is taken
  std::vector<std::string> hosts;
  GList* before = nullptr;
};

bool applies(SoupCookie* cookie, const std::vector<std::string>& hosts) {
  for (const auto& host : hosts) {
    if (cookie_applies_to(soup_cookie_get_domain(cookie), host)) return true;
  }
  return false;
}

void pictured(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  // A failed read gives a null list, which is stored and later counts as an empty picture.
  GList* cookies = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
  auto& taken = pending->pictures->taken;
  taken.emplace_back(std::move(pending->target), cookies);
  // With eight kept, a ninth picture drops the oldest, and restore for that target then finds
  // nothing.
  if (taken.size() > kept_pictures) {
    free_cookies(taken.front().second);
    taken.pop_front();
  }
  // Only now does the navigation go on, so the cookies of its response are stored after the
  // picture was taken.
  webkit_policy_decision_use(pending->decision);
  g_object_unref(pending->decision);
  delete pending;
}

void compared(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  auto* jar = WEBKIT_COOKIE_MANAGER(source);
  GList* now = webkit_cookie_manager_get_all_cookies_finish(jar, result, nullptr);
  // Example: hosts {example.org}, a picture with session=a, and a jar that now holds session=b and
  // a new id=x. Here session is set back to a and id is deleted.
  for (GList* item = now; item != nullptr; item = item->next) {
    auto* cookie = static_cast<SoupCookie*>(item->data);
    if (!applies(cookie, pending->hosts)) continue;
    SoupCookie* old = find_slot(pending->before, cookie);
    if (old == nullptr) {
      webkit_cookie_manager_delete_cookie(jar, cookie, nullptr, nullptr, nullptr);
    } else if (!soup_cookie_equal(old, cookie) ||
               g_strcmp0(soup_cookie_get_value(old), soup_cookie_get_value(cookie)) != 0) {
      webkit_cookie_manager_add_cookie(jar, old, nullptr, nullptr, nullptr);
    }
  }
  // Cookies of the hosts that were removed since the picture are added back.
  for (GList* item = pending->before; item != nullptr; item = item->next) {
    auto* old = static_cast<SoupCookie*>(item->data);
    if (applies(old, pending->hosts) && find_slot(now, old) == nullptr) {
      webkit_cookie_manager_add_cookie(jar, old, nullptr, nullptr, nullptr);
    }
  }
  free_cookies(now);
  free_cookies(pending->before);
  delete pending;
}

}  // namespace

CookieRestore::CookieRestore(WebKitCookieManager* jar) : pictures_(std::make_shared<Pictures>(jar)) {}

void CookieRestore::picture_then_use(std::string target, WebKitPolicyDecision* decision) {
  auto* pending = new Pending{pictures_, std::move(target),
                              WEBKIT_POLICY_DECISION(g_object_ref(decision)), {}, nullptr};
  webkit_cookie_manager_get_all_cookies(pictures_->jar, nullptr, pictured, pending);
}

void CookieRestore::restore(const std::string& target, std::vector<std::string> hosts) {
  auto& taken = pictures_->taken;
  for (auto it = taken.begin(); it != taken.end(); ++it) {
    if (it->first != target) continue;
    // The picture's list moves to Pending and is freed in compared, not by Pictures.
    auto* pending = new Pending{pictures_, target, nullptr, std::move(hosts), it->second};
    taken.erase(it);
    webkit_cookie_manager_get_all_cookies(pictures_->jar, nullptr, compared, pending);
    return;
  }
}

}  // namespace nuvra::gtk
