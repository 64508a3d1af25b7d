// A stand-in for the web-view loader DLL, for tests under Wine only: it is never shipped.
//
// Every object's vtable is an array filled by slot number from the published tables, not from
// the program's C++ declarations, so a declaration with a method in the wrong place calls the
// wrong slot here and shows up in the log. Every call is logged; completions and events are
// posted to a message-only window so they reach the program from its own message loop.
//
// Switches (environment variables):
//   FAKE_WEBVIEW2_LOG          file the log lines are appended to (UTF-8)
//   FAKE_WEBVIEW2_NO_RUNTIME   "1": both exports answer HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
//   FAKE_WEBVIEW2_FAIL         "Name=0xHRESULT,...": the call logged as Name fails with it;
//                              "Environment.completed" and "Controller.completed" fail the handlers
//   FAKE_WEBVIEW2_NAVIGATIONS  addresses (space-separated) raised as NavigationStarting
//   FAKE_WEBVIEW2_NEW_WINDOWS  addresses raised as NewWindowRequested
//   FAKE_WEBVIEW2_REQUEST_<n>  n = 1, 2, ...: "METHOD URL", header lines "Name: value", an empty
//                              line, then the body; raised as WebResourceRequested
//   FAKE_WEBVIEW2_MESSAGE_<n>  "SOURCE" line, then the posted text; raised as WebMessageReceived
//   FAKE_WEBVIEW2_FRAME_<n>    n = 1, 2, ...: the page's iframes: "created NAME" (FrameCreated of
//                              the web view), "created NAME in PARENT" (of that frame),
//                              "message NAME" then a "SOURCE" line and the posted text (the
//                              frame's WebMessageReceived), "destroyed NAME" (its Destroyed event,
//                              after which the log says how many handlers it still holds)
//   FAKE_WEBVIEW2_SOURCE       what ICoreWebView2::get_Source answers (else the last address
//                              whose navigation proceeded)
//   FAKE_WEBVIEW2_QUIT         "WHEN:CODE": a quit message with that code reaches the program's
//                              thread, as another program would post it: WHEN is "events" (after
//                              "events done"), or "Environment", "Controller" or "scripts" (while
//                              the program waits for that completion, which then never comes)
//   FAKE_WEBVIEW2_CLOSE        "Controller" or "scripts": the user closes the window while the
//                              program waits for that completion (which still comes)
//   FAKE_WEBVIEW2_TAKE_WINDOW_CLASS  "1": registers the program's window class name for the
//                              program's module at the runtime query, before the program can
//   FAKE_WEBVIEW2_THEME        "dark" or "light": the user switches the app theme (the
//                              per-user value, then WM_SETTINGCHANGE "ImmersiveColorSet" to the
//                              program's windows, as the system does)
// In requests and messages "{invoke-key}" stands for the key that the registered bridge script
// holds, as the page's bridge would send it. Each document script is also written whole to
// "<log>.script-<n>.js".
// All of these are raised, in that order, after the first Navigate; then "events done".
// Every CoUninitialize of the thread is logged, and so is the end of its apartment; every AddRef,
// Release or call of a fake object after the first CoUninitialize is logged as a fault.
#include <windows.h>

#include <eventtoken.h>
#include <imm.h>
#include <objbase.h>
#include <shlwapi.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- text helpers -----------------------------------------------------------------------

std::string utf8(const wchar_t* text) {
  // A null pointer gives the bare text "null" for the log. Otherwise the first call only measures,
  // and n counts the terminator: "ab" gives n = 3 and a string of 2 bytes.
  if (text == nullptr) return "null";
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  // The second conversion writes n bytes, the last being the terminator, into the position just
  // past the string's size. When n is 1 (empty input) nothing is converted.
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring wide(const std::string& text) {
  // Same two-pass conversion in the other direction: n includes the terminator, so the wide string
  // is sized n - 1.
  int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
  return out;
}

wchar_t* co_string(const std::wstring& text) {
  // Allocated with CoTaskMemAlloc because every string handed out through an out-parameter here is
  // the receiver's to free with CoTaskMemFree. A failed allocation yields null and nothing is
  // copied.
  auto* out = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (out != nullptr) std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return out;
}

// Shown between quotes; control characters and bytes that are not printable ASCII escaped.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  // Bytes, not characters, are examined. A UTF-8 "é" comes out as \xc3\xa9, a newline as \x0a and
  // a quote as \", so every log line stays one line of printable ASCII.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out + "\"";
}
// A null pointer prints as the word null without quotes, so it stays distinct from an empty
// string, which prints as "".
std::string quoted(const wchar_t* text) { return text == nullptr ? "null" : quoted(utf8(text)); }

std::string env(const char* name) {
  // An unset variable and one set to an empty value both come back empty, so every switch treats
  // them alike.
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // Splits on any run of whitespace, newlines included; empty input gives an empty list.
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::string hex(HRESULT hr) {
  char buf[16];
  // Eight upper-case hex digits, so E_FAIL logs as 0x80004005, the same form a test writes into
  // FAKE_WEBVIEW2_FAIL.
  std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(hr));
  return buf;
}

// ---- the log ----------------------------------------------------------------------------

void log_line(const std::string& line) {
  // The path is read once per process. Each line reopens the file in append mode and closes it
  // again, so every line reaches the file before the next call. Binary mode keeps "\n" unchanged.
  // With no path set, lines go to stderr; a file that cannot be opened drops the line silently.
  static const std::string path = env("FAKE_WEBVIEW2_LOG");
  FILE* f = path.empty() ? stderr : std::fopen(path.c_str(), "ab");
  if (f == nullptr) return;
  std::fputs(line.c_str(), f);
  std::fputc('\n', f);
  if (f != stderr) std::fclose(f);
}

[[gnu::format(printf, 1, 2)]] void logf(const char* format, ...) {
  // A formatted line longer than 4095 bytes is cut short by vsnprintf to fit the buffer.
  char buf[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  log_line(buf);
}

// ---- the apartment -----------------------------------------------------------------------

bool uninitialised = false;

// Watches the thread's COM initialisation: the runtime's objects must all be released before
// the apartment ends.
class ApartmentSpy final : public IInitializeSpy {
 public:
  // Only IUnknown and IInitializeSpy are answered, the two interfaces a registered spy is asked
  // for.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IInitializeSpy)) {
      *out = static_cast<IInitializeSpy*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The count starts at one for the creator. CoRegisterInitializeSpy takes its own reference, and
  // watch_apartment drops the creator's right after registering.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE PreInitialize(DWORD, DWORD) override { return S_OK; }
  // The initialisation result is handed back unchanged, so the spy does not alter what the
  // program's own CoInitializeEx returns.
  HRESULT STDMETHODCALLTYPE PostInitialize(HRESULT result, DWORD, DWORD) override {
    return result;
  }
  HRESULT STDMETHODCALLTYPE PreUninitialize(DWORD initialisations) override {
    // initialisations is the thread's count before this CoUninitialize takes effect, so 1 means
    // this call ends the apartment.
    logf("CoUninitialize (%lu initialisation(s) of the thread before it)",
         static_cast<unsigned long>(initialisations));
    // From here on every AddRef, Release or logged call of a fake object is reported through
    // after_apartment. The flag is never cleared, even if the thread initialises COM again.
    uninitialised = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostUninitialize(DWORD initialisations_left) override {
    // Zero left means the thread's last CoUninitialize has run; nested ones before it only log in
    // PreUninitialize.
    if (initialisations_left == 0) log_line("the apartment ends");
    return S_OK;
  }

 private:
  ULONG refs_ = 1;
};

// Kept so that DllMain can revoke the spy when the DLL is unloaded.
ULARGE_INTEGER spy_cookie{};
// Also guards watch_apartment against registering a second spy. It stays false after a failed
// registration, so the next export call tries again.
bool spy_registered = false;

// On the program's thread, from its first call into the loader (before its first window).
void watch_apartment() {
  // Both exports call this, so only the first successful registration counts.
  if (spy_registered) return;
  // Wine's input-method window initialises COM on the thread for as long as the thread has a
  // window: without it every CoUninitialize the spy sees is the program's.
  if (!ImmDisableIME(0)) log_line("the fake cannot turn the input method off");
  auto* spy = new ApartmentSpy();
  // CoRegisterInitializeSpy acts on the calling thread, so this has to run on the thread that owns
  // the program's apartment.
  spy_registered = SUCCEEDED(CoRegisterInitializeSpy(spy, &spy_cookie));
  if (!spy_registered) log_line("the fake cannot watch the apartment");
  // Drops the creation reference. On success the registration keeps the spy; on failure this
  // deletes it.
  spy->Release();
}

void after_apartment(const std::string& what) {
  // Only logs; the caller still goes on with the call, so every late call appears in the log in
  // order.
  if (uninitialised) log_line(what + " after CoUninitialize");
}

// FAKE_WEBVIEW2_QUIT: at `when`, a quit message in the thread's queue, behind what is already
// there; true when it was posted (the completion then is not).
bool quit_at(const char* when) {
  // The switch is re-read at every point. A spec such as "scripts:3" matches only when `when` is
  // "scripts", and then posts WM_QUIT with wParam 3. A spec without a colon, or with another WHEN,
  // matches nothing.
  const std::string spec = env("FAKE_WEBVIEW2_QUIT");
  const auto colon = spec.find(':');
  if (colon == std::string::npos || spec.substr(0, colon) != when) return false;
  // The code is read as decimal; text that is not a number gives 0.
  const auto code = static_cast<WPARAM>(std::strtoul(spec.c_str() + colon + 1, nullptr, 10));
  logf("a quit message with code %lu reaches the program (at %s)",
       static_cast<unsigned long>(code), when);
  // Posted, not sent: the quit lands behind messages already queued, including fake completions
  // posted earlier.
  PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, code, 0);
  return true;
}

// The program's window, as it handed it to the controller.
HWND parent_window = nullptr;

// FAKE_WEBVIEW2_CLOSE: at `when`, the user closes the window (WM_CLOSE behind what is queued).
void close_at(const char* when) {
  // Exact, case-sensitive comparison with "Controller" or "scripts".
  if (env("FAKE_WEBVIEW2_CLOSE") != when) return;
  logf("the user closes the window (at %s)", when);
  // environment_controller stores the window just before its own close_at call. For "scripts" the
  // window is whichever the last controller request gave, or null if there was none.
  PostMessageW(parent_window, WM_CLOSE, 0, 0);
}

// FAKE_WEBVIEW2_FAIL, read once.
const std::map<std::string, HRESULT>& forced_failures() {
  // Built on first use and kept for the process, so later changes to the variable are not seen.
  static const std::map<std::string, HRESULT> table = [] {
    std::map<std::string, HRESULT> out;
    std::string spec = env("FAKE_WEBVIEW2_FAIL");
    std::istringstream in(spec);
    // For example, "WebView.Navigate=0x80004005,Settings.put_IsScriptEnabled=0x80070005" yields
    // two entries. An item without '=' is skipped, and a repeated name keeps its last value.
    for (std::string item; std::getline(in, item, ',');) {
      auto eq = item.find('=');
      if (eq == std::string::npos) continue;
      // strtoul with base 16 accepts an optional 0x prefix. The unsigned value is reinterpreted as
      // an HRESULT, so 0x80004005 becomes the negative failure code.
      out[item.substr(0, eq)] =
          static_cast<HRESULT>(std::strtoul(item.substr(eq + 1).c_str(), nullptr, 16));
    }
    return out;
  }();
  return table;
}

HRESULT forced(const std::string& name) {
  auto it = forced_failures().find(name);
  // A name not listed, or listed with a success code, gives S_OK. Callers test FAILED, so a listed
  // 0 has no effect.
  return it == forced_failures().end() ? S_OK : it->second;
}

// Logs "name(args)" and answers the failure the test asked for, if any.
HRESULT call(const std::string& name, const std::string& args = "") {
  // Every logged method goes through here, so this is where a call made after CoUninitialize is
  // reported.
  after_apartment(name);
  HRESULT hr = forced(name);
  if (FAILED(hr)) {
    log_line(name + "(" + args + ") -> forced failure " + hex(hr));
  } else {
    log_line(name + "(" + args + ")");
  }
  // Methods return a failure from here at once, before touching their outputs or their state.
  return hr;
}

// ---- IIDs as the tables print them ----------------------------------------------------

GUID parse_guid(const char* text) {
  // Parses the 8-4-4-4-12 hex text form the table holds into a GUID. Parts of malformed text that
  // fail to parse stay zero.
  GUID g{};
  unsigned long d1 = 0;
  unsigned d2 = 0, d3 = 0, b[8] = {};
  std::sscanf(text, "%8lx-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &d1, &d2, &d3, &b[0], &b[1], &b[2],
              &b[3], &b[4], &b[5], &b[6], &b[7]);
  g.Data1 = d1;
  g.Data2 = static_cast<unsigned short>(d2);
  g.Data3 = static_cast<unsigned short>(d3);
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<unsigned char>(b[i]);
  return g;
}

std::string guid_text(REFIID g) {
  char buf[40];
  // Upper-case hex in the same layout as the table entries, so iid_name can compare the texts
  // directly.
  std::snprintf(buf, sizeof buf, "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

const std::map<std::string, std::string>& iid_table() {
  static const std::map<std::string, std::string> table = {
      {"ICoreWebView2", "76ECEACB-0462-4D94-AC83-423A6793775E"},
      {"ICoreWebView2_2", "9E8F0CF8-E670-4B5E-B2BC-73E061E3184C"},
      {"ICoreWebView2_3", "A0D6DF20-3B92-416D-AA0C-437A9C727857"},
      {"ICoreWebView2_4", "20D02D59-6DF2-42DC-BD06-F98A694B1302"},
      {"ICoreWebView2_5", "BEDB11B8-D63C-11EB-B8BC-0242AC130003"},
      {"ICoreWebView2_6", "499AADAC-D92C-4589-8A75-111BFC167795"},
      {"ICoreWebView2_7", "79C24D83-09A3-45AE-9418-487F32A58740"},
      {"ICoreWebView2_8", "E9632730-6E1E-43AB-B7B8-7B2C9E62E094"},
      {"ICoreWebView2_9", "4D7B2EAB-9FDC-468D-B998-A9260B5ED651"},
      {"ICoreWebView2_10", "B1690564-6F5A-4983-8E48-31D1143FECDB"},
      {"ICoreWebView2_11", "0BE78E56-C193-4051-B943-23B460C08BDB"},
      {"ICoreWebView2_12", "35D69927-BCFA-4566-9349-6B3E0D154CAC"},
      {"ICoreWebView2_13", "F75F09A8-667E-4983-88D6-C8773F315E84"},
      {"ICoreWebView2_14", "6DAA4F10-4A90-4753-8898-77C5DF534165"},
      {"ICoreWebView2_15", "517B2D1D-7DAE-4A66-A4F4-10352FFB9518"},
      {"ICoreWebView2_16", "0EB34DC9-9F91-41E1-8639-95CD5943906B"},
      {"ICoreWebView2_17", "702E75D4-FD44-434D-9D70-1A68A6B1192A"},
      {"ICoreWebView2_18", "7A626017-28BE-49B2-B865-3BA2B3522D90"},
      {"ICoreWebView2_19", "6921F954-79B0-437F-A997-C85811897C68"},
      {"ICoreWebView2_20", "B4BC1926-7305-11EE-B962-0242AC120002"},
      {"ICoreWebView2_21", "C4980DEA-587B-43B9-8143-3EF3BF552D95"},
      {"ICoreWebView2_22", "DB75DFC7-A857-4632-A398-6969DDE26C0A"},
      {"ICoreWebView2Environment", "B96D755E-0319-4E92-A296-23436F46A1FC"},
      {"ICoreWebView2Controller", "4D00C0D1-9434-4EB6-8078-8697A560334F"},
      {"ICoreWebView2Profile", "79110AD3-CD5D-4373-8BC3-C60658F17A5F"},
      {"ICoreWebView2Settings", "E562E4F0-D7FA-43AC-8D71-C05150499F00"},
      {"ICoreWebView2Settings2", "EE9A0F68-F46C-4E32-AC23-EF8CAC224D2A"},
      {"ICoreWebView2Settings3", "FDB5AB74-AF33-4854-84F0-0A631DEB5EBA"},
      {"ICoreWebView2Settings4", "CB56846C-4168-4D53-B04F-03B6D6796FF2"},
      {"ICoreWebView2Settings5", "183E7052-1D03-43A0-AB99-98E043B66B39"},
      {"ICoreWebView2Settings6", "11CB3ACD-9BC8-43B8-83BF-F40753714F87"},
      {"ICoreWebView2Settings7", "488DC902-35EF-42D2-BC7D-94B65C4BC49C"},
      {"ICoreWebView2Settings8", "9E6B0E8F-86AD-4E81-8147-A9B5EDB68650"},
      {"ICoreWebView2Settings9", "0528A73B-E92D-49F4-927A-E547DDDAA37D"},
      {"ICoreWebView2NavigationStartingEventArgs", "5B495469-E119-438A-9B18-7604F25F2E49"},
      {"ICoreWebView2NewWindowRequestedEventArgs", "34ACB11C-FC37-4418-9132-F9C21D1EAFB9"},
      {"ICoreWebView2WebResourceRequestedEventArgs", "453E667F-12C7-49D4-BE6D-DDBE7956F57A"},
      {"ICoreWebView2WebResourceRequest", "97055CD4-512C-4264-8B5F-E3F446CEA6A5"},
      {"ICoreWebView2HttpRequestHeaders", "E86CAC0E-5523-465C-B536-8FB9FC8C8C60"},
      {"ICoreWebView2HttpHeadersCollectionIterator", "0702FC30-F43B-47BB-AB52-A42CB552AD9F"},
      {"ICoreWebView2WebResourceResponse", "AAFCC94F-FA27-48FD-97DF-830EF75AAEC9"},
      {"ICoreWebView2Deferral", "C10E7F7B-B585-46F0-A623-8BEFBF3E4EE0"},
      {"ICoreWebView2WebMessageReceivedEventArgs", "0F99A40C-E962-4207-9E92-E3D542EFF849"},
      {"ICoreWebView2EnvironmentOptions", "2FDE08A8-1E9A-4766-8C05-95A9CEB9D1C5"},
      {"ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler",
       "4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D"},
      {"ICoreWebView2CreateCoreWebView2ControllerCompletedHandler",
       "6C4819F3-C9B7-4260-8127-C9F5BDE7F68C"},
      {"ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler",
       "B99369F3-9B11-47B5-BC6F-8E7895FCEA17"},
      {"ICoreWebView2ExecuteScriptCompletedHandler", "49511172-CC67-4BCA-9923-137112F4C4CC"},
      {"ICoreWebView2NavigationStartingEventHandler", "9ADBE429-F36D-432B-9DDC-F8881FBD76E3"},
      {"ICoreWebView2NavigationCompletedEventHandler", "D33A35BF-1C49-4F98-93AB-006E0533FE1C"},
      {"ICoreWebView2NewWindowRequestedEventHandler", "D4C185FE-C81C-4989-97AF-2D3FA7AB5651"},
      {"ICoreWebView2WebResourceRequestedEventHandler", "AB00B74C-15F1-4646-80E8-E76341D25D71"},
      {"ICoreWebView2WebMessageReceivedEventHandler", "57213F19-00E6-49FA-8E07-898EA01ECBD2"},
      {"ICoreWebView2DocumentTitleChangedEventHandler", "F5F2B923-953E-4042-9F95-F3A118E1AFD4"},
      {"ICoreWebView2WindowCloseRequestedEventHandler", "5C19E9E0-092F-486B-AFFA-CA8231913039"},
      {"ICoreWebView2FrameCreatedEventHandler", "38059770-9BAA-11EB-A8B3-0242AC130003"},
      {"ICoreWebView2FrameWebMessageReceivedEventHandler", "E371E005-6D1D-4517-934B-A8F1629C62A5"},
      {"ICoreWebView2FrameDestroyedEventHandler", "59DD7B4C-9BAA-11EB-A8B3-0242AC130003"},
      {"ICoreWebView2FrameChildFrameCreatedEventHandler", "569E40E7-46B7-563D-83AE-1073155664D7"},
      {"ICoreWebView2FrameCreatedEventArgs", "4D6E7B5E-9BAA-11EB-A8B3-0242AC130003"},
      {"ICoreWebView2Frame", "F1131A5E-9BA9-11EB-A8B3-0242AC130003"},
      {"ICoreWebView2Frame2", "7A6A5834-D185-4DBF-B63F-4A9BC43107D4"},
      {"ICoreWebView2Frame3", "B50D82CC-CC28-481D-9614-CB048895E6A0"},
      {"ICoreWebView2Frame4", "188782DC-92AA-4732-AB3C-FCC59F6F68B9"},
      {"ICoreWebView2Frame5", "99D199C4-7305-11EE-B962-0242AC120002"},
      {"ICoreWebView2Frame6", "0DE611FD-31E9-5DDC-9D71-95EDA26EFF32"},
      {"ICoreWebView2Frame7", "3598CFA2-D85D-5A9F-9228-4DDE1F59EC64"},
  };
  return table;
}

std::string iid_name(REFIID iid) {
  std::string text = guid_text(iid);
  // IUnknown is special-cased because it is not in the table. An IID matching no entry comes back
  // as its raw text, which is what QueryInterface then logs.
  if (text == "00000000-0000-0000-C000-000000000046") return "IUnknown";
  for (const auto& [name, value] : iid_table())
    if (value == text) return name;
  return text;
}

// at throws std::out_of_range for a name not in the table, so every name passed here must be one
// of its keys.
GUID iid_of(const std::string& name) { return parse_guid(iid_table().at(name).c_str()); }

// ---- calling the program's objects by slot -------------------------------------------------

template <typename... A>
HRESULT call_slot(void* object, int slot, A... args) {
  using Fn = HRESULT(STDMETHODCALLTYPE*)(void*, A...);
  // Reads the object's first pointer as its vtable, fetches the entry at `slot` and calls it with
  // the object as first argument, as a COM method call does. The argument types come from the call
  // site, so each caller must pass exactly the types that slot's method takes.
  return reinterpret_cast<Fn>((*static_cast<void***>(object))[slot])(object, args...);
}
ULONG add_ref(void* object) {
  using Fn = ULONG(STDMETHODCALLTYPE*)(void*);
  // Slot 1 is AddRef and slot 2 (below) is Release in every COM vtable.
  return reinterpret_cast<Fn>((*static_cast<void***>(object))[1])(object);
}
ULONG release(void* object) {
  using Fn = ULONG(STDMETHODCALLTYPE*)(void*);
  return reinterpret_cast<Fn>((*static_cast<void***>(object))[2])(object);
}

// Before the first call of one of the program's handlers: it must answer its table IID.
void check_handler(void* handler, const std::string& interface_name) {
  void* out = nullptr;
  GUID iid = iid_of(interface_name);
  // The program's handler is asked for its own interface by the table's IID. If its declaration
  // carries another IID, this fails and the log says so.
  HRESULT hr = call_slot(handler, 0, static_cast<const GUID*>(&iid), &out);
  // A refusal is only logged; the caller goes on to use the handler.
  if (FAILED(hr) || out == nullptr) {
    logf("the program's %s refuses QueryInterface for its IID: %s", interface_name.c_str(),
         hex(hr).c_str());
    return;
  }
  // QueryInterface added a reference; this gives it back, leaving the program's count as it was.
  release(out);
}

// ---- delivery from the message loop ---------------------------------------------------

std::deque<std::function<void()>>& queue() {
  static std::deque<std::function<void()>> q;
  return q;
}

LRESULT CALLBACK queue_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
  // WM_APP + 7 is the only message this window handles itself. Each one runs exactly one queued
  // item, front first.
  if (message == WM_APP + 7) {
    if (!queue().empty()) {
      // The item is moved out and popped before it runs, so any work it posts goes to the back and
      // runs on a later message.
      auto next = std::move(queue().front());
      queue().pop_front();
      next();
    }
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

HWND queue_window() {
  // Created once, on the thread that first posts, as a message-only window (HWND_MESSAGE). It is
  // never shown, and its messages are dispatched by that thread's message loop.
  static HWND window = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = queue_proc;
    // Registered under the executable's module handle, once per process.
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"FakeWebView2Queue";
    RegisterClassW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           wc.hInstance, nullptr);
  }();
  return window;
}

void post(std::function<void()> work) {
  // One message per item, so items run in posting order, each on its own trip through the
  // program's message loop. Nothing runs until the program dispatches messages.
  queue().push_back(std::move(work));
  PostMessageW(queue_window(), WM_APP + 7, 0, 0);
}

// ---- the fake objects ----------------------------------------------------------------------

struct Object;
std::set<Object*>& alive() {
  // Every fake object from create until its count reaches zero; DllMain reports what is left.
  static std::set<Object*> objects;
  return objects;
}

// No C++ virtual function here: offset 0 must be the table-filled vtable.
struct Object {
  // The program reads this pointer as the COM vtable, so it must stay the first member.
  void* const* vtbl = nullptr;
  // Starts at 1: the creator owns the first reference and must release it.
  LONG refs = 1;
  std::string name;                  // as in the log: "WebView", "Settings", ...
  std::vector<std::string> answers;  // interfaces QueryInterface answers besides IUnknown
  // Set by create to delete the object as its real type. Types that hold other objects replace it
  // with one that releases them first.
  void (*destroy)(Object*) = nullptr;
};

template <typename T>
T* create(void* const* vtbl, std::string name, std::vector<std::string> answers) {
  // T must derive from Object, because the Object* is what the program holds as its interface
  // pointer.
  auto* object = new T();
  object->vtbl = vtbl;
  object->name = std::move(name);
  object->answers = std::move(answers);
  // A lambda without captures, so it converts to the plain function pointer the field holds.
  object->destroy = [](Object* o) { delete static_cast<T*>(o); };
  alive().insert(object);
  return object;
}

HRESULT STDMETHODCALLTYPE object_query(Object* self, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  std::string name = iid_name(iid);
  // Every version listed in answers returns the same pointer. So one object serves all its
  // interface versions, and its vtable has to cover the highest one.
  bool known = name == "IUnknown";
  for (const auto& a : self->answers) known = known || a == name;
  if (name != "IUnknown")
    logf("%s.QueryInterface(%s): %s", self->name.c_str(), name.c_str(),
         known ? "S_OK" : "E_NOINTERFACE");
  if (!known) return E_NOINTERFACE;
  // Raised directly instead of through object_add_ref, so a QueryInterface after CoUninitialize is
  // not reported as a late AddRef.
  ++self->refs;
  *out = self;
  return S_OK;
}
ULONG STDMETHODCALLTYPE object_add_ref(Object* self) {
  after_apartment(self->name + ".AddRef");
  return static_cast<ULONG>(++self->refs);
}
ULONG STDMETHODCALLTYPE object_release(Object* self) {
  after_apartment(self->name + ".Release");
  // At zero the object leaves alive() before destroy runs, so DllMain lists only objects still
  // referenced.
  LONG left = --self->refs;
  if (left == 0) {
    alive().erase(self);
    logf("%s destroyed", self->name.c_str());
    // destroy may release other fake objects, which can cascade into further destructions and log
    // lines.
    self->destroy(self);
  }
  return static_cast<ULONG>(left);
}

void release_object(Object* o) {
  // A form that accepts null, for owning pointers that may never have been set.
  if (o != nullptr) object_release(o);
}

// Method names by slot, as the tables list them (slot 3 first).
struct Kind {
  // interface_name prefixes the stubs' log lines. methods holds names indexed by slot, including
  // the three IUnknown names, so index equals slot.
  const char* interface_name;
  std::vector<std::string> methods;
};

std::vector<std::string> split(const char* names) {
  // The three IUnknown names come first, so the first listed name lands at index 3, its vtable
  // slot.
  std::vector<std::string> out{"QueryInterface", "AddRef", "Release"};
  for (auto& w : words(names)) out.push_back(w);
  return out;
}

template <const Kind& K, int Slot>
HRESULT STDMETHODCALLTYPE not_implemented(void*) {
  // A slot past the name list logs "?"; every stub returns E_NOTIMPL.
  std::string method = Slot < static_cast<int>(K.methods.size()) ? K.methods[Slot] : "?";
  logf("%s.%s (slot %d): not implemented in the fake", K.interface_name, method.c_str(), Slot);
  return E_NOTIMPL;
}

template <const Kind& K, std::size_t... S>
std::vector<void*> stubs(std::index_sequence<S...>) {
  // One instantiation of not_implemented per slot, so each stub knows its own slot number and has
  // a distinct address.
  return {reinterpret_cast<void*>(&not_implemented<K, static_cast<int>(S)>)...};
}

// A vtable of `Count` slots: IUnknown, then the given slots, stubs elsewhere.
template <const Kind& K, std::size_t Count>
void* const* vtable(std::initializer_list<std::pair<int, void*>> slots) {
  // One static table per (kind, size) pair, filled only on its first call. A later call with
  // another slot list gets the first table unchanged, which is why message_args_kind's two callers
  // pass the same list.
  static std::vector<void*> table;  // one per kind: filled on first use
  if (table.empty()) {
    table = stubs<K>(std::make_index_sequence<Count>());
    table[0] = reinterpret_cast<void*>(&object_query);
    table[1] = reinterpret_cast<void*>(&object_add_ref);
    table[2] = reinterpret_cast<void*>(&object_release);
    // Named slots overwrite stubs. Count must exceed the highest slot listed, since the table has
    // exactly Count entries.
    for (auto [slot, fn] : slots) table[static_cast<std::size_t>(slot)] = fn;
  }
  // The pointer stays valid for the process: the vector is static and never resized after this.
  return table.data();
}

template <typename F>
void* fn(F* f) {
  // Erases the method's parameter types. The program's call supplies arguments as the published
  // table declares them, which is why each method's parameters here follow that table.
  return reinterpret_cast<void*>(f);
}

// ---- kinds (method names from the tables) ------------------------------------------------

const Kind environment_kind{"Environment",
                            split("CreateCoreWebView2Controller CreateWebResourceResponse "
                                  "get_BrowserVersionString add_NewBrowserVersionAvailable "
                                  "remove_NewBrowserVersionAvailable")};
// Wired controller slots by these names: put_IsVisible 4, put_Bounds 6, MoveFocus 12,
// NotifyParentWindowPositionChanged 23, Close 24 and get_CoreWebView2 25.
const Kind controller_kind{
    "Controller",
    split("get_IsVisible put_IsVisible get_Bounds put_Bounds get_ZoomFactor put_ZoomFactor "
          "add_ZoomFactorChanged remove_ZoomFactorChanged SetBoundsAndZoomFactor MoveFocus "
          "add_MoveFocusRequested remove_MoveFocusRequested add_GotFocus remove_GotFocus "
          "add_LostFocus remove_LostFocus add_AcceleratorKeyPressed "
          "remove_AcceleratorKeyPressed get_ParentWindow put_ParentWindow "
          "NotifyParentWindowPositionChanged Close get_CoreWebView2")};
std::vector<std::string> webview_methods() {
  auto out = split(
      "get_Settings get_Source Navigate NavigateToString add_NavigationStarting "
      "remove_NavigationStarting add_ContentLoading remove_ContentLoading add_SourceChanged "
      "remove_SourceChanged add_HistoryChanged remove_HistoryChanged add_NavigationCompleted "
      "remove_NavigationCompleted add_FrameNavigationStarting remove_FrameNavigationStarting "
      "add_FrameNavigationCompleted remove_FrameNavigationCompleted add_ScriptDialogOpening "
      "remove_ScriptDialogOpening add_PermissionRequested remove_PermissionRequested "
      "add_ProcessFailed remove_ProcessFailed AddScriptToExecuteOnDocumentCreated "
      "RemoveScriptToExecuteOnDocumentCreated ExecuteScript CapturePreview Reload "
      "PostWebMessageAsJson PostWebMessageAsString add_WebMessageReceived "
      "remove_WebMessageReceived CallDevToolsProtocolMethod get_BrowserProcessId get_CanGoBack "
      "get_CanGoForward GoBack GoForward GetDevToolsProtocolEventReceiver Stop "
      "add_NewWindowRequested remove_NewWindowRequested add_DocumentTitleChanged "
      "remove_DocumentTitleChanged get_DocumentTitle AddHostObjectToScript "
      "RemoveHostObjectFromScript OpenDevToolsWindow add_ContainsFullScreenElementChanged "
      "remove_ContainsFullScreenElementChanged get_ContainsFullScreenElement "
      "add_WebResourceRequested remove_WebResourceRequested AddWebResourceRequestedFilter "
      "RemoveWebResourceRequestedFilter add_WindowCloseRequested remove_WindowCloseRequested");
  // The numbered interfaces' methods the program does not call: named by interface.
  const int counts[] = {7, 5, 4, 2, 1, 1, 7, 9, 2, 3, 3, 1, 3, 4, 3, 1, 2, 2, 1, 1, 2};
  // The base list has 61 entries: three IUnknown names plus 58. The numbered interfaces add 64
  // placeholders, making 125, the vtable size make_webview uses.
  for (int i = 0; i < 21; ++i)
    for (int k = 0; k < counts[i]; ++k)
      out.push_back("(a method of ICoreWebView2_" + std::to_string(i + 2) + ")");
  // The blocks start at 61 (7 for _2) and 68 (5 for _3), so 73 and 74 open the ICoreWebView2_4
  // block. 105 is the single slot of _13, and 123 and 124 are the two of _22.
  out[73] = "add_FrameCreated";
  out[74] = "remove_FrameCreated";
  out[105] = "get_Profile";
  out[123] = "AddWebResourceRequestedFilterWithRequestSourceKinds";
  out[124] = "RemoveWebResourceRequestedFilterWithRequestSourceKinds";
  return out;
}
const Kind webview_kind{"WebView", webview_methods()};
// 36 names plus the three IUnknown ones make the 39 slots make_settings allocates. Getters sit on
// odd slots from 3, each followed by its setter.
const Kind settings_kind{
    "Settings",
    split("get_IsScriptEnabled put_IsScriptEnabled get_IsWebMessageEnabled "
          "put_IsWebMessageEnabled get_AreDefaultScriptDialogsEnabled "
          "put_AreDefaultScriptDialogsEnabled get_IsStatusBarEnabled put_IsStatusBarEnabled "
          "get_AreDevToolsEnabled put_AreDevToolsEnabled get_AreDefaultContextMenusEnabled "
          "put_AreDefaultContextMenusEnabled get_AreHostObjectsAllowed put_AreHostObjectsAllowed "
          "get_IsZoomControlEnabled put_IsZoomControlEnabled get_IsBuiltInErrorPageEnabled "
          "put_IsBuiltInErrorPageEnabled get_UserAgent put_UserAgent "
          "get_AreBrowserAcceleratorKeysEnabled put_AreBrowserAcceleratorKeysEnabled "
          "get_IsPasswordAutosaveEnabled put_IsPasswordAutosaveEnabled "
          "get_IsGeneralAutofillEnabled put_IsGeneralAutofillEnabled get_IsPinchZoomEnabled "
          "put_IsPinchZoomEnabled get_IsSwipeNavigationEnabled put_IsSwipeNavigationEnabled "
          "get_HiddenPdfToolbarItems put_HiddenPdfToolbarItems get_IsReputationCheckingRequired "
          "put_IsReputationCheckingRequired get_IsNonClientRegionSupportEnabled "
          "put_IsNonClientRegionSupportEnabled")};
const Kind profile_kind{"Profile",
                        split("get_ProfileName get_IsInPrivateModeEnabled get_ProfilePath "
                              "get_DefaultDownloadFolderPath put_DefaultDownloadFolderPath "
                              "get_PreferredColorScheme put_PreferredColorScheme")};
const Kind navigation_args_kind{"NavigationStartingEventArgs",
                                split("get_Uri get_IsUserInitiated get_IsRedirected "
                                      "get_RequestHeaders get_Cancel put_Cancel "
                                      "get_NavigationId")};
const Kind new_window_args_kind{"NewWindowRequestedEventArgs",
                                split("get_Uri put_NewWindow get_NewWindow put_Handled "
                                      "get_Handled get_IsUserInitiated GetDeferral "
                                      "get_WindowFeatures")};
const Kind resource_args_kind{
    "WebResourceRequestedEventArgs",
    split("get_Request get_Response put_Response GetDeferral get_ResourceContext")};
const Kind request_kind{
    "WebResourceRequest",
    split("get_Uri put_Uri get_Method put_Method get_Content put_Content get_Headers")};
const Kind request_headers_kind{
    "HttpRequestHeaders",
    split("GetHeader GetHeaders Contains SetHeader RemoveHeader GetIterator")};
const Kind iterator_kind{"HttpHeadersCollectionIterator",
                         split("GetCurrentHeader get_HasCurrentHeader MoveNext")};
const Kind response_kind{"WebResourceResponse",
                         split("get_Content put_Content get_Headers get_StatusCode "
                               "put_StatusCode get_ReasonPhrase put_ReasonPhrase")};
const Kind deferral_kind{"Deferral", split("Complete")};
const Kind frame_kind{
    "Frame",
    split("get_Name add_NameChanged remove_NameChanged AddHostObjectToScriptWithOrigins "
          "RemoveHostObjectFromScript add_Destroyed remove_Destroyed IsDestroyed "
          "add_NavigationStarting remove_NavigationStarting add_ContentLoading "
          "remove_ContentLoading add_NavigationCompleted remove_NavigationCompleted "
          "add_DOMContentLoaded remove_DOMContentLoaded ExecuteScript PostWebMessageAsJson "
          "PostWebMessageAsString add_WebMessageReceived remove_WebMessageReceived "
          "add_PermissionRequested remove_PermissionRequested PostSharedBufferToScript "
          "get_FrameId add_ScreenCaptureStarting remove_ScreenCaptureStarting add_FrameCreated "
          "remove_FrameCreated")};
const Kind frame_args_kind{"FrameCreatedEventArgs", split("get_Frame")};
const Kind message_args_kind{"WebMessageReceivedEventArgs",
                             split("get_Source get_WebMessageAsJson TryGetWebMessageAsString")};

// ---- event handlers the program registers ---------------------------------------------------

struct Registration {
  // The value handed back in the EventRegistrationToken; remove_ finds the registration by it.
  INT64 token;
  // The program's handler, held by one reference taken in event_add and given back on removal or
  // in release_handlers.
  void* handler;
};

struct EventList {
  const char* event;          // "NavigationStarting"
  const char* handler_iface;  // its handler interface
  // In registration order, which is the order raise calls them.
  std::vector<Registration> registered;
};

// Shared by every event of every object, so tokens are unique in the process; the first
// registration gets 101.
INT64 next_token = 100;

// ---- header list helpers ----------------------------------------------------------------

using HeaderList = std::vector<std::pair<std::string, std::string>>;

bool same_name(const std::string& a, const std::string& b) {
  // ASCII case-insensitive: "Content-Type" equals "content-type".
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

struct Iterator : Object {
  HeaderList headers;
  // Index of the current header; at == headers.size() means past the end.
  std::size_t at = 0;
};

HRESULT STDMETHODCALLTYPE iterator_current(Iterator* self, LPWSTR* name, LPWSTR* value) {
  if (HRESULT hr = call("HttpHeadersCollectionIterator.GetCurrentHeader"); FAILED(hr)) return hr;
  // Past the end the call fails with E_BOUNDS and leaves the outputs unwritten.
  if (self->at >= self->headers.size()) return static_cast<HRESULT>(0x8000000B);  // E_BOUNDS
  *name = co_string(wide(self->headers[self->at].first));
  *value = co_string(wide(self->headers[self->at].second));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE iterator_has(Iterator* self, BOOL* has) {
  *has = self->at < self->headers.size();
  return S_OK;
}
HRESULT STDMETHODCALLTYPE iterator_next(Iterator* self, BOOL* has) {
  // Advances at most to one past the last header. With two headers, MoveNext gives TRUE then
  // FALSE, and further calls keep giving FALSE.
  if (self->at < self->headers.size()) ++self->at;
  *has = self->at < self->headers.size();
  return S_OK;
}

Iterator* make_iterator(HeaderList headers) {
  // The table is built on the first iterator only. The caller gets the creation reference and must
  // release it.
  static void* const* vt = vtable<iterator_kind, 6>(
      {{3, fn(&iterator_current)}, {4, fn(&iterator_has)}, {5, fn(&iterator_next)}});
  auto* it = create<Iterator>(vt, "HttpHeadersCollectionIterator",
                              {"ICoreWebView2HttpHeadersCollectionIterator"});
  // A copy of the header list, so the iterator does not depend on the headers object that made it.
  it->headers = std::move(headers);
  return it;
}

struct RequestHeaders : Object {
  HeaderList headers;
};

HRESULT STDMETHODCALLTYPE headers_get(RequestHeaders* self, LPCWSTR name, LPWSTR* value) {
  if (HRESULT hr = call("HttpRequestHeaders.GetHeader", quoted(name)); FAILED(hr)) return hr;
  // The first match wins when a name appears twice. A missing name gives
  // HRESULT_FROM_WIN32(ERROR_NOT_FOUND) and leaves value unwritten.
  for (auto& [n, v] : self->headers)
    if (same_name(n, utf8(name))) {
      *value = co_string(wide(v));
      return S_OK;
    }
  return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
}
HRESULT STDMETHODCALLTYPE headers_contains(RequestHeaders* self, LPCWSTR name, BOOL* contains) {
  if (HRESULT hr = call("HttpRequestHeaders.Contains", quoted(name)); FAILED(hr)) return hr;
  *contains = FALSE;
  // TRUE if any header name matches, ignoring case.
  for (auto& h : self->headers) *contains = *contains || same_name(h.first, utf8(name));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE headers_iterator(RequestHeaders* self, void** out) {
  if (HRESULT hr = call("HttpRequestHeaders.GetIterator"); FAILED(hr)) return hr;
  *out = make_iterator(self->headers);
  return S_OK;
}

struct Request : Object {
  // method and uri are the two words of the switch's first line; body is everything after its
  // empty line.
  std::string method, uri, body;
  // Holds the headers' creation reference, released by the destroy function raise_request
  // installs.
  RequestHeaders* headers = nullptr;
};

HRESULT STDMETHODCALLTYPE request_uri(Request* self, LPWSTR* out) {
  if (HRESULT hr = call("WebResourceRequest.get_Uri"); FAILED(hr)) return hr;
  *out = co_string(wide(self->uri));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE request_method(Request* self, LPWSTR* out) {
  if (HRESULT hr = call("WebResourceRequest.get_Method"); FAILED(hr)) return hr;
  *out = co_string(wide(self->method));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE request_content(Request* self, IStream** out) {
  if (HRESULT hr = call("WebResourceRequest.get_Content"); FAILED(hr)) return hr;
  *out = self->body.empty() ? nullptr
                            : SHCreateMemStream(reinterpret_cast<const BYTE*>(self->body.data()),
                                                static_cast<UINT>(self->body.size()));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE request_headers(Request* self, void** out) {
  if (HRESULT hr = call("WebResourceRequest.get_Headers"); FAILED(hr)) return hr;
  // The caller's reference is added here; the request keeps its own.
  object_add_ref(self->headers);
  *out = self->headers;
  return S_OK;
}

struct Response : Object {
  // Only the status can be read back through the vtable (slot 6). The reason, header text and
  // content are kept for log_response.
  int status = 0;
  std::string reason, headers;
  // Holds one reference on the program's stream, taken in environment_response.
  IStream* content = nullptr;
};

HRESULT STDMETHODCALLTYPE response_status(Response* self, int* out) {
  *out = self->status;
  return S_OK;
}

// Reads from the stream's current position to its end. Data from a last partial read is kept even
// when that read fails.
std::string read_stream(IStream* stream) {
  std::string out;
  if (stream == nullptr) return out;
  char buf[4096];
  for (;;) {
    ULONG got = 0;
    HRESULT hr = stream->Read(buf, sizeof buf, &got);
    out.append(buf, got);
    if (FAILED(hr) || got == 0) break;
  }
  return out;
}

struct ResourceArgs : Object {
  Request* request = nullptr;
  Response* response = nullptr;
  // Set by GetDeferral. raise_request then leaves logging the response to Complete.
  bool deferred = false;
  // Set by the first Complete; from then on a further Complete is refused.
  bool completed = false;
  std::string what;  // "POST http://..." for the log
};

void log_response(ResourceArgs* args) {
  Response* r = args->response;
  if (r == nullptr) {
    // Logged when no response was put, whether or not a deferral was taken.
    logf("resource request %s: not answered", args->what.c_str());
    return;
  }
  logf("resource response to %s: status %d reason %s", args->what.c_str(), r->status,
       quoted(r->reason).c_str());
  // The header text is split at newlines and a trailing carriage return dropped. So "A: 1\r\nB: 2"
  // logs two header lines, and blank lines are skipped.
  std::istringstream lines(r->headers);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) logf("resource response header: %s", line.c_str());
  }
  // Reading the content moves the stream's position to its end.
  logf("resource response body: %s",
       r->content == nullptr ? "null" : quoted(read_stream(r->content)).c_str());
}

struct Deferral : Object {
  ResourceArgs* args = nullptr;  // held until completed
};

HRESULT STDMETHODCALLTYPE deferral_complete(Deferral* self) {
  if (HRESULT hr = call("Deferral.Complete"); FAILED(hr)) return hr;
  // A second Complete on the same deferral finds args already cleared, and a Complete after
  // another deferral of the same request finds completed set. Both log and answer E_UNEXPECTED.
  if (self->args == nullptr || self->args->completed) {
    log_line("Deferral.Complete called twice");
    return E_UNEXPECTED;
  }
  self->args->completed = true;
  // The response is logged here, at completion, not right after the event.
  log_response(self->args);
  // Drops the reference GetDeferral took, which may be the last one keeping the arguments alive.
  release_object(self->args);
  self->args = nullptr;
  return S_OK;
}
void destroy_deferral_check(Deferral* d) {
  // A deferral released without Complete still gives back its hold on the arguments, so they are
  // destroyed too.
  if (d->args != nullptr) {
    logf("resource request %s: deferral released without Complete", d->args->what.c_str());
    release_object(d->args);
    d->args = nullptr;
  }
}

HRESULT STDMETHODCALLTYPE resource_request(ResourceArgs* self, void** out) {
  if (HRESULT hr = call("WebResourceRequestedEventArgs.get_Request"); FAILED(hr)) return hr;
  // The caller's reference; the args keep their own until they are destroyed.
  object_add_ref(self->request);
  *out = self->request;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE resource_put_response(ResourceArgs* self, Response* response) {
  if (HRESULT hr = call("WebResourceRequestedEventArgs.put_Response"); FAILED(hr)) return hr;
  // The new response is referenced before the old one is released, so putting the same response
  // twice keeps it alive. Putting null clears it.
  if (response != nullptr) object_add_ref(response);
  release_object(self->response);
  self->response = response;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE resource_deferral(ResourceArgs* self, void** out) {
  if (HRESULT hr = call("WebResourceRequestedEventArgs.GetDeferral"); FAILED(hr)) return hr;
  // Each call makes a new deferral, and every one holds its own reference on the arguments.
  static void* const* vt = vtable<deferral_kind, 4>({{3, fn(&deferral_complete)}});
  auto* d = create<Deferral>(vt, "Deferral", {"ICoreWebView2Deferral"});
  // Replaces create's destroy so that a deferral dropped without Complete is reported and lets go
  // of the arguments.
  d->destroy = [](Object* o) {
    destroy_deferral_check(static_cast<Deferral*>(o));
    delete static_cast<Deferral*>(o);
  };
  // raise_request reads this after the handlers return, to decide whether to log the response then
  // or leave it to Complete.
  self->deferred = true;
  object_add_ref(self);
  d->args = self;
  *out = d;
  return S_OK;
}

struct NavigationArgs : Object {
  std::string uri;
  // Starts FALSE, so the navigation proceeds unless a handler cancels it. Any nonzero value put
  // cancels.
  BOOL cancel = FALSE;
};
HRESULT STDMETHODCALLTYPE navigation_uri(NavigationArgs* self, LPWSTR* out) {
  if (HRESULT hr = call("NavigationStartingEventArgs.get_Uri"); FAILED(hr)) return hr;
  *out = co_string(wide(self->uri));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE navigation_put_cancel(NavigationArgs* self, BOOL cancel) {
  if (HRESULT hr = call("NavigationStartingEventArgs.put_Cancel", std::to_string(cancel));
      FAILED(hr))
    return hr;
  self->cancel = cancel;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE navigation_get_cancel(NavigationArgs* self, BOOL* out) {
  *out = self->cancel;
  return S_OK;
}

struct NewWindowArgs : Object {
  std::string uri;
  BOOL handled = FALSE;
  // Records only whether a non-null window was put; the window itself is not referenced.
  bool new_window = false;
};
HRESULT STDMETHODCALLTYPE new_window_uri(NewWindowArgs* self, LPWSTR* out) {
  if (HRESULT hr = call("NewWindowRequestedEventArgs.get_Uri"); FAILED(hr)) return hr;
  *out = co_string(wide(self->uri));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE new_window_put(NewWindowArgs* self, void* window) {
  if (HRESULT hr = call("NewWindowRequestedEventArgs.put_NewWindow"); FAILED(hr)) return hr;
  self->new_window = window != nullptr;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE new_window_handled(NewWindowArgs* self, BOOL handled) {
  if (HRESULT hr = call("NewWindowRequestedEventArgs.put_Handled", std::to_string(handled));
      FAILED(hr))
    return hr;
  // put_Handled with TRUE and no new window makes the log say that no window opens.
  self->handled = handled;
  return S_OK;
}

struct MessageArgs : Object {
  // source is the first line of the switch; text is the rest, with the key inserted.
  std::string source, text;
};
HRESULT STDMETHODCALLTYPE message_source(MessageArgs* self, LPWSTR* out) {
  if (HRESULT hr = call("WebMessageReceivedEventArgs.get_Source"); FAILED(hr)) return hr;
  *out = co_string(wide(self->source));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE message_text(MessageArgs* self, LPWSTR* out) {
  if (HRESULT hr = call("WebMessageReceivedEventArgs.TryGetWebMessageAsString"); FAILED(hr))
    return hr;
  *out = co_string(wide(self->text));
  return S_OK;
}

struct Profile : Object {};
HRESULT STDMETHODCALLTYPE profile_put_scheme(Profile*, int scheme) {
  // Only logged; the scheme is not stored, and the switch can fail the call.
  return call("Profile.put_PreferredColorScheme", std::to_string(scheme));
}

// One object for ICoreWebView2Settings to ICoreWebView2Settings9.
struct Settings : Object {
  // Indexed by the put slot of each pair. put_IsScriptEnabled (slot 4) writes values[4], and
  // get_IsScriptEnabled (slot 3) reads values[3 + 1], so each getter sees what its setter stored.
  BOOL values[39] = {};
  std::wstring user_agent = L"Mozilla/5.0 (fake)";
};
template <int Slot>
HRESULT STDMETHODCALLTYPE settings_get(Settings* self, BOOL* out) {
  // The log name comes from the slot, so a getter reached through the wrong slot shows the wrong
  // name.
  if (HRESULT hr = call("Settings." + settings_kind.methods[Slot]); FAILED(hr)) return hr;
  *out = self->values[Slot + 1];
  return S_OK;
}
template <int Slot>
HRESULT STDMETHODCALLTYPE settings_put(Settings* self, BOOL value) {
  if (HRESULT hr = call("Settings." + settings_kind.methods[Slot], std::to_string(value));
      FAILED(hr))
    return hr;
  self->values[Slot] = value;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE settings_put_agent(Settings* self, LPCWSTR agent) {
  if (HRESULT hr = call("Settings.put_UserAgent", quoted(agent)); FAILED(hr)) return hr;
  // Null stores an empty agent. The agent can be set, but get_UserAgent (slot 21) is a stub.
  self->user_agent = agent == nullptr ? L"" : agent;
  return S_OK;
}

Settings* make_settings() {
  // Slots 21, 33 and 34 stay stubs: get_UserAgent and the get/put pair of HiddenPdfToolbarItems.
  static void* const* vt = vtable<settings_kind, 39>({
      {3, fn(&settings_get<3>)},     {4, fn(&settings_put<4>)},   {5, fn(&settings_get<5>)},
      {6, fn(&settings_put<6>)},     {7, fn(&settings_get<7>)},   {8, fn(&settings_put<8>)},
      {9, fn(&settings_get<9>)},     {10, fn(&settings_put<10>)}, {11, fn(&settings_get<11>)},
      {12, fn(&settings_put<12>)},   {13, fn(&settings_get<13>)}, {14, fn(&settings_put<14>)},
      {15, fn(&settings_get<15>)},   {16, fn(&settings_put<16>)}, {17, fn(&settings_get<17>)},
      {18, fn(&settings_put<18>)},   {19, fn(&settings_get<19>)}, {20, fn(&settings_put<20>)},
      {22, fn(&settings_put_agent)}, {23, fn(&settings_get<23>)}, {24, fn(&settings_put<24>)},
      {25, fn(&settings_get<25>)},   {26, fn(&settings_put<26>)}, {27, fn(&settings_get<27>)},
      {28, fn(&settings_put<28>)},   {29, fn(&settings_get<29>)}, {30, fn(&settings_put<30>)},
      {31, fn(&settings_get<31>)},   {32, fn(&settings_put<32>)}, {35, fn(&settings_get<35>)},
      {36, fn(&settings_put<36>)},   {37, fn(&settings_get<37>)}, {38, fn(&settings_put<38>)},
  });
  auto* s = create<Settings>(
      vt, "Settings",
      {"ICoreWebView2Settings", "ICoreWebView2Settings2", "ICoreWebView2Settings3",
       "ICoreWebView2Settings4", "ICoreWebView2Settings5", "ICoreWebView2Settings6",
       "ICoreWebView2Settings7", "ICoreWebView2Settings8", "ICoreWebView2Settings9"});
  for (auto& v : s->values) v = TRUE;  // the documented defaults...
  s->values[38] = FALSE;               // ...but non-client regions are off
  return s;
}

// ---- the web view -------------------------------------------------------------------------

struct Environment;
struct WebView : Object {
  // Created on the first get_Settings and owned by one reference until the web view is destroyed;
  // profile is handled the same way with get_Profile.
  Settings* settings = nullptr;
  Profile* profile = nullptr;
  // Holds one reference on the environment, taken in make_webview.
  Environment* environment = nullptr;
  std::map<int, EventList> events;  // by the add_ slot
  // The patterns as given, each tested with glob_match against a scripted request's address. The
  // resource context is not kept.
  std::vector<std::string> filters;
  // Navigate logs both counts, showing whether the program waited for its scripts' completions
  // before navigating.
  int scripts_added = 0, scripts_completed = 0;
  // Taken from the first script that contains the bridge's key constant. Until then it is empty,
  // and "{invoke-key}" is replaced by nothing.
  std::string invoke_key;
  // Only its first increment matters: the first Navigate starts the scripted events.
  int navigations = 0;
  std::string source = "about:blank";
  // Set by Controller.Close or by the controller's destruction. Queued work checks it and does
  // nothing once it is set.
  bool closed = false;
  std::map<std::string, struct Frame*> frames;  // the page's iframes, by name (the page's ref)
};

// One iframe of the page (ICoreWebView2Frame to ICoreWebView2Frame7).
struct Frame : Object {
  // The iframe's own name. Object::name carries it with a "Frame " prefix for the log.
  std::string frame_name;
  std::map<int, EventList> events;  // by the add_ slot
  bool destroyed = false;           // from its Destroyed event on
};

template <typename T>
void release_handlers(T* self) {
  // The log shows the count the program's Release returns, so a handler the program still holds
  // shows a count above zero.
  for (auto& [slot, list] : self->events)
    for (auto& r : list.registered) {
      ULONG left = release(r.handler);
      logf("%s handler released by the fake (the program's count now %lu)", list.event,
           static_cast<unsigned long>(left));
    }
  // The lists are emptied after the releases, so a second run, as close_page followed by
  // destruction does, releases nothing twice.
  for (auto& [slot, list] : self->events) list.registered.clear();
}

template <typename T, int Slot>
HRESULT STDMETHODCALLTYPE event_add(T* self, void* handler, EventRegistrationToken* token) {
  // Slot is the add_ slot this instantiation was made for. It must be a key of the object's events
  // map, or at throws.
  EventList& list = self->events.at(Slot);
  if (HRESULT hr = call(self->name + ".add_" + list.event); FAILED(hr)) return hr;
  // Checked after the call is logged and after any forced failure, so a null handler still shows
  // in the log.
  if (handler == nullptr || token == nullptr) return E_POINTER;
  // The registration holds its own reference. The interface check that follows never stops the
  // registration.
  add_ref(handler);
  check_handler(handler, list.handler_iface);
  // Pre-increment: the first token is 101.
  token->value = ++next_token;
  list.registered.push_back({token->value, handler});
  return S_OK;
}
template <typename T, int Slot>
HRESULT STDMETHODCALLTYPE event_remove(T* self, EventRegistrationToken token) {
  // The remove_ slot always follows its add_ slot, so remove_NavigationStarting at slot 8 finds
  // the list kept under 7.
  EventList& list = self->events.at(Slot - 1);
  if (HRESULT hr = call(self->name + ".remove_" + list.event); FAILED(hr)) return hr;
  for (auto it = list.registered.begin(); it != list.registered.end(); ++it)
    if (it->token == token.value) {
      release(it->handler);
      list.registered.erase(it);
      return S_OK;
    }
  // An unknown or already removed token logs and gives E_INVALIDARG without touching any handler.
  logf("%s.remove_%s: unknown token %lld", self->name.c_str(), list.event,
       static_cast<long long>(token.value));
  return E_INVALIDARG;
}

// Calls every handler of the event with (sender, args), each held for its call as an event
// source holds it.
template <typename T>
void raise(T* self, int add_slot, Object* args) {
  // Works on a copy, so a handler that removes a registration during its call does not disturb the
  // loop.
  auto copy = self->events.at(add_slot).registered;
  for (auto& r : copy) {
    add_ref(r.handler);
    // Slot 3 is Invoke in every handler interface, and its result is ignored. For a frame's
    // Destroyed event, args is null.
    call_slot(r.handler, 3, static_cast<void*>(self), static_cast<void*>(args));
    release(r.handler);
  }
}

HRESULT STDMETHODCALLTYPE webview_settings(WebView* self, void** out) {
  if (HRESULT hr = call("WebView.get_Settings"); FAILED(hr)) return hr;
  // Made on first use; repeated calls hand out the same object.
  if (self->settings == nullptr) self->settings = make_settings();
  object_add_ref(self->settings);
  *out = self->settings;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_source(WebView* self, LPWSTR* out) {
  if (HRESULT hr = call("WebView.get_Source"); FAILED(hr)) return hr;
  // Read on every call, so the test's value always wins over the address navigated to.
  std::string forced_source = env("FAKE_WEBVIEW2_SOURCE");
  *out = co_string(wide(forced_source.empty() ? self->source : forced_source));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE webview_add_script(WebView* self, LPCWSTR script, void* handler) {
  std::string text = utf8(script);
  // Numbered before the call, so a forced failure neither advances the count nor writes a script
  // file.
  int number = self->scripts_added + 1;
  // Only the first 72 bytes go into the log line; the whole text goes to the script file.
  std::string head = text.substr(0, 72);
  if (HRESULT hr = call("WebView.AddScriptToExecuteOnDocumentCreated",
                        "#" + std::to_string(number) + ", " + std::to_string(text.size()) +
                            " bytes, " + quoted(head));
      FAILED(hr))
    return hr;
  ++self->scripts_added;
  // Written only when a log path is set: "<log>.script-1.js" for the first accepted script,
  // replacing any earlier file of that name.
  if (std::string path = env("FAKE_WEBVIEW2_LOG"); !path.empty()) {
    if (FILE* f = std::fopen((path + ".script-" + std::to_string(number) + ".js").c_str(), "wb")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  }
  // The bridge keeps the key in a constant: what the page sends with every command.
  if (auto at = text.find("invokeKey = \""); at != std::string::npos && self->invoke_key.empty()) {
    auto start = at + std::strlen("invokeKey = \"");
    self->invoke_key = text.substr(start, text.find('"', start) - start);
    logf("the page's invoke key: %s", self->invoke_key.c_str());
  }
  // A null handler is accepted: the script is still counted and completed, but nobody is told.
  if (handler != nullptr) {
    add_ref(handler);
    check_handler(handler, "ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler");
  }
  // Posted before the completion below, so WM_CLOSE reaches the program while it waits for the
  // first script.
  if (number == 1) close_at("scripts");
  // The web view stays alive until the queued completion has run.
  object_add_ref(self);
  post([self, handler, number] {
    // The first script's completion never comes: the quit comes behind the others' instead.
    if (number == 1 && quit_at("scripts")) {
      if (handler != nullptr) release(handler);
      release_object(self);
      return;
    }
    ++self->scripts_completed;
    logf("document script #%d completed", number);
    if (handler != nullptr) {
      // The id handed over is "script-1" for the first script, "script-2" for the second, and so
      // on.
      std::wstring id = L"script-" + std::to_wstring(number);
      call_slot(handler, 3, S_OK, static_cast<LPCWSTR>(id.c_str()));
      release(handler);
    }
    release_object(self);
  });
  return S_OK;
}

template <typename T>
HRESULT STDMETHODCALLTYPE execute_script(T* self, LPCWSTR script, void* handler) {
  // Serves both the web view and frames; the log name tells them apart, as in "Frame
  // a.ExecuteScript".
  if (HRESULT hr = call(self->name + ".ExecuteScript", quoted(script)); FAILED(hr)) return hr;
  // Without a handler nothing is queued; the script is only logged.
  if (handler != nullptr) {
    add_ref(handler);
    check_handler(handler, "ICoreWebView2ExecuteScriptCompletedHandler");
    object_add_ref(self);
    post([self, handler] {
      // Every script's result is the JSON text null.
      call_slot(handler, 3, S_OK, static_cast<LPCWSTR>(L"null"));
      release(handler);
      release_object(self);
    });
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE webview_filter(WebView* self, LPCWSTR uri, int context) {
  // The context number is logged but not stored, so every filter matches requests of all contexts.
  if (HRESULT hr = call("WebView.AddWebResourceRequestedFilter",
                        quoted(uri) + ", " + std::to_string(context) +
                            " (main frame and same-origin frames only)");
      FAILED(hr))
    return hr;
  self->filters.push_back(utf8(uri));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_filter_kinds(WebView* self, LPCWSTR uri, int context,
                                               unsigned kinds) {
  char k[16];
  std::snprintf(k, sizeof k, "0x%X", kinds);
  if (HRESULT hr = call("WebView.AddWebResourceRequestedFilterWithRequestSourceKinds",
                        quoted(uri) + ", " + std::to_string(context) + ", " + k);
      FAILED(hr))
    return hr;
  // Zero source kinds is refused only after the call is logged, and no filter is added.
  if (kinds == 0) return E_INVALIDARG;
  self->filters.push_back(utf8(uri));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE webview_profile(WebView* self, void** out) {
  if (HRESULT hr = call("WebView.get_Profile"); FAILED(hr)) return hr;
  // Made on first use; of its ten slots, only put_PreferredColorScheme (slot 9) is wired.
  if (self->profile == nullptr) {
    static void* const* vt = vtable<profile_kind, 10>({{9, fn(&profile_put_scheme)}});
    self->profile = create<Profile>(vt, "Profile", {"ICoreWebView2Profile"});
  }
  object_add_ref(self->profile);
  *out = self->profile;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE webview_title(WebView*, LPWSTR* out) {
  if (HRESULT hr = call("WebView.get_DocumentTitle"); FAILED(hr)) return hr;
  *out = co_string(L"");
  return S_OK;
}

// A '*' matches any run of characters, '?' one; a backslash escapes them.
bool glob_match(const char* pattern, const char* text) {
  if (*pattern == '\0') return *text == '\0';
  if (*pattern == '*')
    return glob_match(pattern + 1, text) || (*text != '\0' && glob_match(pattern, text + 1));
  if (*text == '\0') return false;
  if (*pattern == '?') return glob_match(pattern + 1, text + 1);
  if (*pattern == '\\' && pattern[1] != '\0') ++pattern;
  return *pattern == *text && glob_match(pattern + 1, text + 1);
}

void raise_navigation(WebView* self, const std::string& uri) {
  // Wired: get_Uri 3, get_Cancel 7, put_Cancel 8.
  static void* const* vt = vtable<navigation_args_kind, 10>(
      {{3, fn(&navigation_uri)}, {7, fn(&navigation_get_cancel)}, {8, fn(&navigation_put_cancel)}});
  auto* args = create<NavigationArgs>(vt, "NavigationStartingEventArgs",
                                      {"ICoreWebView2NavigationStartingEventArgs"});
  args->uri = uri;
  // Slot 7 is add_NavigationStarting, the key of its handler list.
  raise(self, 7, args);
  logf("navigation to %s %s", uri.c_str(), args->cancel ? "cancelled" : "proceeds");
  // Only a navigation that proceeds becomes what get_Source answers.
  if (!args->cancel) self->source = uri;
  // Drops the creation reference; a handler that kept the args keeps them alive past this.
  release_object(args);
}

void raise_new_window(WebView* self, const std::string& uri) {
  static void* const* vt = vtable<new_window_args_kind, 11>(
      {{3, fn(&new_window_uri)}, {4, fn(&new_window_put)}, {6, fn(&new_window_handled)}});
  auto* args = create<NewWindowArgs>(vt, "NewWindowRequestedEventArgs",
                                     {"ICoreWebView2NewWindowRequestedEventArgs"});
  args->uri = uri;
  // Slot 44 is add_NewWindowRequested.
  raise(self, 44, args);
  // put_NewWindow wins over put_Handled. With neither, the log says a popup window opens.
  logf("new window for %s: %s", uri.c_str(),
       args->new_window ? "the program's window"
                        : (args->handled ? "handled, no window opens" : "a popup window opens"));
  release_object(args);
}

std::string with_key(const WebView* self, std::string text) {
  const std::string mark = "{invoke-key}";
  // Every occurrence is replaced, and the search resumes where the key was inserted, so two marks
  // give the key twice.
  for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
    text.replace(at, mark.size(), self->invoke_key);
  return text;
}

void raise_request(WebView* self, const std::string& raw) {
  // The key goes into the whole switch text: address, headers and body.
  const std::string spec = with_key(self, raw);
  std::istringstream in(spec);
  std::string first;
  std::getline(in, first);
  auto parts = words(first);
  // Anything other than exactly METHOD and URL on the first line is logged as a bad switch and
  // raises nothing.
  if (parts.size() != 2) {
    logf("bad request switch %s", quoted(spec).c_str());
    return;
  }
  HeaderList headers;
  // Header lines run until the first empty line, and a line without ": " is dropped.
  for (std::string line; std::getline(in, line) && !line.empty();) {
    auto colon = line.find(": ");
    if (colon != std::string::npos)
      headers.push_back({line.substr(0, colon), line.substr(colon + 2)});
  }
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string what = parts[0] + " " + parts[1];
  bool matched = false;
  // The event is raised only if the address matches a filter added so far; with no filters nothing
  // is raised.
  for (auto& f : self->filters) matched = matched || glob_match(f.c_str(), parts[1].c_str());
  if (!matched) {
    logf("resource request %s: matches no filter", what.c_str());
    return;
  }
  // Wired: headers GetHeader 3, Contains 5, GetIterator 8. Request: get_Uri 3, get_Method 5,
  // get_Content 7, get_Headers 9. Args: get_Request 3, put_Response 5, GetDeferral 6.
  static void* const* hvt = vtable<request_headers_kind, 9>(
      {{3, fn(&headers_get)}, {5, fn(&headers_contains)}, {8, fn(&headers_iterator)}});
  static void* const* rvt = vtable<request_kind, 10>({{3, fn(&request_uri)},
                                                      {5, fn(&request_method)},
                                                      {7, fn(&request_content)},
                                                      {9, fn(&request_headers)}});
  static void* const* avt = vtable<resource_args_kind, 8>(
      {{3, fn(&resource_request)}, {5, fn(&resource_put_response)}, {6, fn(&resource_deferral)}});
  auto* h = create<RequestHeaders>(hvt, "HttpRequestHeaders", {"ICoreWebView2HttpRequestHeaders"});
  h->headers = std::move(headers);
  auto* request = create<Request>(rvt, "WebResourceRequest", {"ICoreWebView2WebResourceRequest"});
  request->method = parts[0];
  request->uri = parts[1];
  request->body = body;
  // The request takes over the headers' creation reference, and its destroy below gives it back.
  request->headers = h;
  request->destroy = [](Object* o) {
    release_object(static_cast<Request*>(o)->headers);
    delete static_cast<Request*>(o);
  };
  auto* args = create<ResourceArgs>(avt, "WebResourceRequestedEventArgs",
                                    {"ICoreWebView2WebResourceRequestedEventArgs"});
  // Likewise the args take over the request's creation reference.
  args->request = request;
  args->what = what;
  // Releasing the args releases the request, and with it its headers, plus any response that was
  // put.
  args->destroy = [](Object* o) {
    auto* a = static_cast<ResourceArgs*>(o);
    release_object(a->request);
    release_object(a->response);
    delete a;
  };
  logf("raising WebResourceRequested for %s", what.c_str());
  // Slot 55 is add_WebResourceRequested.
  raise(self, 55, args);
  // If a deferral is still pending, the log says "deferred" and Complete logs the response later.
  // If it was already completed inside the handler, Complete has logged it. Without a deferral,
  // the response is logged now.
  if (args->deferred && !args->completed) {
    logf("resource request %s: deferred", what.c_str());
  } else if (!args->deferred) {
    log_response(args);
  }
  // With a pending deferral, the args outlive this release until Complete or the deferral's own
  // release.
  release_object(args);
}

void raise_message(WebView* self, const std::string& spec) {
  static void* const* vt =
      vtable<message_args_kind, 6>({{3, fn(&message_source)}, {5, fn(&message_text)}});
  auto* args = create<MessageArgs>(vt, "WebMessageReceivedEventArgs",
                                   {"ICoreWebView2WebMessageReceivedEventArgs"});
  auto nl = spec.find('\n');
  args->source = spec.substr(0, nl);
  args->text = nl == std::string::npos ? "" : with_key(self, spec.substr(nl + 1));
  logf("raising WebMessageReceived from %s: %s", args->source.c_str(), quoted(args->text).c_str());
  // Slot 34 is add_WebMessageReceived.
  raise(self, 34, args);
  release_object(args);
}

// ---- frames ------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE frame_name(Frame* self, LPWSTR* out) {
  if (HRESULT hr = call(self->name + ".get_Name"); FAILED(hr)) return hr;
  *out = co_string(wide(self->frame_name));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE frame_is_destroyed(Frame* self, BOOL* out) {
  if (HRESULT hr = call(self->name + ".IsDestroyed"); FAILED(hr)) return hr;
  *out = self->destroyed ? TRUE : FALSE;
  return S_OK;
}

Frame* make_frame(const std::string& name) {
  // Wired: get_Name 3, add/remove_Destroyed 8/9, IsDestroyed 10, ExecuteScript 19,
  // add/remove_WebMessageReceived 22/23, add/remove_FrameCreated 30/31.
  static void* const* vt = vtable<frame_kind, 32>({
      {3, fn(&frame_name)},
      {8, fn(&event_add<Frame, 8>)},
      {9, fn(&event_remove<Frame, 9>)},
      {10, fn(&frame_is_destroyed)},
      {19, fn(&execute_script<Frame>)},
      {22, fn(&event_add<Frame, 22>)},
      {23, fn(&event_remove<Frame, 23>)},
      {30, fn(&event_add<Frame, 30>)},
      {31, fn(&event_remove<Frame, 31>)},
  });
  // The log name is "Frame " plus the iframe's name, so every call and the destruction name the
  // frame.
  auto* f = create<Frame>(vt, "Frame " + name,
                          {"ICoreWebView2Frame", "ICoreWebView2Frame2", "ICoreWebView2Frame3",
                           "ICoreWebView2Frame4", "ICoreWebView2Frame5", "ICoreWebView2Frame6",
                           "ICoreWebView2Frame7"});
  f->frame_name = name;
  // Keyed by add_ slot as in the web view; only these three events can be registered.
  f->events = {
      {8, {"Destroyed", "ICoreWebView2FrameDestroyedEventHandler", {}}},
      {22, {"WebMessageReceived", "ICoreWebView2FrameWebMessageReceivedEventHandler", {}}},
      {30, {"FrameCreated", "ICoreWebView2FrameChildFrameCreatedEventHandler", {}}},
  };
  // A frame going away releases whatever handlers it still holds.
  f->destroy = [](Object* o) {
    auto* frame = static_cast<Frame*>(o);
    release_handlers(frame);
    delete frame;
  };
  return f;
}

struct FrameArgs : Object {
  Frame* frame = nullptr;
};
HRESULT STDMETHODCALLTYPE frame_args_frame(FrameArgs* self, void** out) {
  if (HRESULT hr = call("FrameCreatedEventArgs.get_Frame"); FAILED(hr)) return hr;
  // The caller's reference; the args keep theirs.
  object_add_ref(self->frame);
  *out = self->frame;
  return S_OK;
}

std::size_t registered_handlers(const Frame* frame) {
  std::size_t n = 0;
  // Counts registrations across all three events.
  for (const auto& [slot, list] : frame->events) n += list.registered.size();
  return n;
}

// One FAKE_WEBVIEW2_FRAME_<n>: "created NAME", "created NAME in PARENT", "message NAME\nSOURCE
// \nTEXT" or "destroyed NAME".
void raise_frame_event(WebView* self, const std::string& spec) {
  const auto nl = spec.find('\n');
  const auto head = words(spec.substr(0, nl));
  // found is looked up only when the switch names a frame. "created" needs it absent; "message"
  // and "destroyed" need it present.
  const auto found = head.size() >= 2 ? self->frames.find(head[1]) : self->frames.end();
  // Creating a name that already exists falls through to the bad-switch branch.
  if (head.size() >= 2 && head[0] == "created" && found == self->frames.end()) {
    Frame* parent = nullptr;
    // "created X in Y" needs Y already created and not destroyed. Otherwise it is a bad switch and
    // nothing is created.
    if (head.size() == 4 && head[2] == "in") {
      auto p = self->frames.find(head[3]);
      if (p == self->frames.end()) return logf("bad frame switch %s", quoted(spec).c_str());
      parent = p->second;
    }
    Frame* frame = make_frame(head[1]);
    // The page's map owns the creation reference.
    self->frames[head[1]] = frame;
    static void* const* vt = vtable<frame_args_kind, 4>({{3, fn(&frame_args_frame)}});
    auto* args = create<FrameArgs>(vt, "FrameCreatedEventArgs",
                                   {"ICoreWebView2FrameCreatedEventArgs"});
    args->frame = frame;
    // The args hold a second reference, released when they go.
    object_add_ref(frame);
    args->destroy = [](Object* o) {
      release_object(static_cast<FrameArgs*>(o)->frame);
      delete static_cast<FrameArgs*>(o);
    };
    if (parent != nullptr) {
      logf("raising FrameCreated for frame %s in frame %s", head[1].c_str(), head[3].c_str());
      // Raised on the parent frame's FrameCreated (slot 30) instead of the web view's (slot 73).
      raise(parent, 30, args);
    } else {
      logf("raising FrameCreated for frame %s", head[1].c_str());
      raise(self, 73, args);
    }
    release_object(args);
  } else if (head.size() == 2 && head[0] == "message" && found != self->frames.end() &&
             nl != std::string::npos) {
    static void* const* vt =
        vtable<message_args_kind, 6>({{3, fn(&message_source)}, {5, fn(&message_text)}});
    auto* args = create<MessageArgs>(vt, "WebMessageReceivedEventArgs",
                                     {"ICoreWebView2WebMessageReceivedEventArgs"});
    const auto second = spec.find('\n', nl + 1);
    args->source = spec.substr(nl + 1, second == std::string::npos ? second : second - nl - 1);
    args->text = second == std::string::npos ? "" : with_key(self, spec.substr(second + 1));
    logf("raising WebMessageReceived in frame %s from %s: %s", head[1].c_str(),
         args->source.c_str(), quoted(args->text).c_str());
    // Raised on the frame's own handlers (slot 22), with the frame as sender.
    raise(found->second, 22, args);
    release_object(args);
  } else if (head.size() == 2 && head[0] == "destroyed" && found != self->frames.end()) {
    Frame* frame = found->second;
    // Removed from the page first, so a later switch naming it is bad and close_page will not
    // release it again.
    self->frames.erase(found);
    frame->destroyed = true;
    logf("raising Destroyed for frame %s", head[1].c_str());
    raise(frame, 8, nullptr);
    // Handlers the program did not remove during its Destroyed handler are counted here, then
    // released by the fake.
    logf("frame %s after its Destroyed event: %lu handler(s) still registered", head[1].c_str(),
         static_cast<unsigned long>(registered_handlers(frame)));
    release_handlers(frame);
    // The program's references may keep the frame object alive, and it then answers IsDestroyed
    // with TRUE.
    release_object(frame);  // the page lets it go
  } else {
    logf("bad frame switch %s", quoted(spec).c_str());
  }
}

// The web view closes: its handlers and the page's frames go.
void close_page(WebView* self) {
  // A second run finds empty lists and an empty map, so Close followed by destruction releases
  // nothing twice.
  release_handlers(self);
  for (auto& [name, frame] : self->frames) {
    release_handlers(frame);
    release_object(frame);
  }
  self->frames.clear();
}

BOOL CALLBACK tell_window(HWND window, LPARAM) {
  // The queue window is skipped; every other top-level window of the thread gets the message
  // synchronously.
  if (window != queue_window())
    SendMessageW(window, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
  return TRUE;
}

void switch_theme(bool dark) {
  logf("the user switches the app theme to %s", dark ? "dark" : "light");
  // 0 means dark and 1 light. It is written before the windows are told, so a window reading it on
  // the message sees the new value.
  const DWORD light = dark ? 0 : 1;
  RegSetKeyValueW(HKEY_CURRENT_USER,
                  L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                  L"AppsUseLightTheme", REG_DWORD, &light, sizeof light);
  // This is queued work, so it runs on the program's thread, and the windows handle the message
  // before this returns.
  EnumThreadWindows(GetCurrentThreadId(), tell_window, 0);
}

// The scripted events, each from the message loop, after the first navigation.
void post_scripted_events(WebView* self) {
  // Each scripted event holds the web view while it is queued, and does nothing once the page is
  // closed.
  auto later = [self](std::function<void()> work) {
    object_add_ref(self);
    post([self, work = std::move(work)] {
      if (!self->closed) work();
      release_object(self);
    });
  };
  // The order of these loops is the order of the events: navigations, new windows, requests,
  // messages, frames, theme, then "events done".
  for (auto& uri : words(env("FAKE_WEBVIEW2_NAVIGATIONS")))
    later([self, uri] { raise_navigation(self, uri); });
  for (auto& uri : words(env("FAKE_WEBVIEW2_NEW_WINDOWS")))
    later([self, uri] { raise_new_window(self, uri); });
  // Numbering stops at the first missing or empty variable: with REQUEST_1 and REQUEST_3 set, only
  // the first is raised.
  for (int n = 1;; ++n) {
    std::string spec = env(("FAKE_WEBVIEW2_REQUEST_" + std::to_string(n)).c_str());
    if (spec.empty()) break;
    later([self, spec] { raise_request(self, spec); });
  }
  for (int n = 1;; ++n) {
    std::string spec = env(("FAKE_WEBVIEW2_MESSAGE_" + std::to_string(n)).c_str());
    if (spec.empty()) break;
    later([self, spec] { raise_message(self, spec); });
  }
  for (int n = 1;; ++n) {
    std::string spec = env(("FAKE_WEBVIEW2_FRAME_" + std::to_string(n)).c_str());
    if (spec.empty()) break;
    later([self, spec] { raise_frame_event(self, spec); });
  }
  // Any value other than "dark" switches to light.
  if (std::string theme = env("FAKE_WEBVIEW2_THEME"); !theme.empty())
    later([theme] { switch_theme(theme == "dark"); });
  later([] {
    log_line("events done");
    // A quit asked for at "events" goes in behind "events done".
    quit_at("events");
  });
}

HRESULT STDMETHODCALLTYPE webview_navigate(WebView* self, LPCWSTR uri) {
  std::string target = utf8(uri);
  char counts[96];
  std::snprintf(counts, sizeof counts, " with %d document script(s) added, %d completed",
                self->scripts_added, self->scripts_completed);
  // Not through call(), so its log line can carry the script counts. A Navigate after
  // CoUninitialize is therefore not reported.
  HRESULT hr = forced("WebView.Navigate");
  log_line("WebView.Navigate(" + quoted(target) + ")" + counts +
           (FAILED(hr) ? " -> forced failure " + hex(hr) : ""));
  if (FAILED(hr)) return hr;
  // Later navigations raise NavigationStarting only; the scripted events are queued once.
  bool first = self->navigations++ == 0;
  object_add_ref(self);
  // The navigation event is queued, so the program's handler runs from its message loop after
  // Navigate returns. The scripted events queued from it go behind everything already waiting.
  post([self, target, first] {
    if (!self->closed) {
      raise_navigation(self, target);
      if (first) post_scripted_events(self);
    }
    release_object(self);
  });
  return S_OK;
}

WebView* make_webview(Environment* environment);

// ---- the controller -------------------------------------------------------------------------

struct Controller : Object {
  // Holds one reference on its web view, released when the controller is destroyed.
  WebView* webview = nullptr;
  // Set by Close; destruction closes the page only while this is still false.
  bool closed = false;
};

HRESULT STDMETHODCALLTYPE controller_put_visible(Controller*, BOOL visible) {
  return call("Controller.put_IsVisible", std::to_string(visible));
}
HRESULT STDMETHODCALLTYPE controller_put_bounds(Controller*, RECT r) {
  char buf[64];
  // The RECT arrives by value and is logged as left, top, right, bottom.
  std::snprintf(buf, sizeof buf, "%ld,%ld,%ld,%ld", r.left, r.top, r.right, r.bottom);
  return call("Controller.put_Bounds", buf);
}
HRESULT STDMETHODCALLTYPE controller_focus(Controller*, int reason) {
  return call("Controller.MoveFocus", std::to_string(reason));
}
HRESULT STDMETHODCALLTYPE controller_moved(Controller*) {
  return call("Controller.NotifyParentWindowPositionChanged");
}
HRESULT STDMETHODCALLTYPE controller_close(Controller* self) {
  if (HRESULT hr = call("Controller.Close"); FAILED(hr)) return hr;
  // A second Close only logs; the page is closed once.
  if (!self->closed && self->webview != nullptr) {
    self->webview->closed = true;
    close_page(self->webview);
  }
  self->closed = true;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_webview(Controller* self, void** out) {
  if (HRESULT hr = call("Controller.get_CoreWebView2"); FAILED(hr)) return hr;
  // A new reference on the same web view for each call.
  object_add_ref(self->webview);
  *out = self->webview;
  return S_OK;
}

// ---- the environment ------------------------------------------------------------------------

struct Environment : Object {};

HRESULT STDMETHODCALLTYPE environment_controller(Environment* self, HWND parent, void* handler) {
  char buf[32];
  // The handle is only described in the log; the call goes on either way.
  std::snprintf(buf, sizeof buf, "parent=%s", IsWindow(parent) ? "a window" : "not a window");
  if (HRESULT hr = call("Environment.CreateCoreWebView2Controller", buf); FAILED(hr)) return hr;
  // Checked after the log and any forced failure, so a null handler still appears in the log.
  if (handler == nullptr) return E_POINTER;
  check_handler(handler, "ICoreWebView2CreateCoreWebView2ControllerCompletedHandler");
  // Kept for close_at; a later controller request replaces it.
  parent_window = parent;
  close_at("Controller");
  // With a quit at "Controller" the call succeeds but no completion is ever queued, and the
  // handler is not referenced.
  if (quit_at("Controller")) return S_OK;
  // Both the handler and the environment stay referenced until the completion has run.
  add_ref(handler);
  object_add_ref(self);
  post([self, handler] {
    // Checked when the completion runs, not when the call was made.
    HRESULT fail = forced("Controller.completed");
    if (FAILED(fail)) {
      logf("controller handler gets %s", hex(fail).c_str());
      // A forced failure hands the handler null and creates no controller or web view.
      call_slot(handler, 3, fail, static_cast<void*>(nullptr));
    } else {
      static void* const* vt = vtable<controller_kind, 26>({{4, fn(&controller_put_visible)},
                                                            {6, fn(&controller_put_bounds)},
                                                            {12, fn(&controller_focus)},
                                                            {23, fn(&controller_moved)},
                                                            {24, fn(&controller_close)},
                                                            {25, fn(&controller_webview)}});
      auto* controller = create<Controller>(vt, "Controller", {"ICoreWebView2Controller"});
      // The web view references this environment, so the environment lives at least as long as the
      // web view.
      controller->webview = make_webview(self);
      // Destroying a controller that was never closed closes its page first, then lets the web
      // view go.
      controller->destroy = [](Object* o) {
        auto* c = static_cast<Controller*>(o);
        if (!c->closed) {
          c->webview->closed = true;
          close_page(c->webview);
        }
        release_object(c->webview);
        delete c;
      };
      log_line("controller handler gets S_OK");
      call_slot(handler, 3, S_OK, static_cast<void*>(controller));
      // After the handler returns, only the program's references keep the controller. If it kept
      // none, the controller is destroyed here, and with it the web view unless the program holds
      // that.
      release_object(controller);
    }
    release(handler);
    release_object(self);
  });
  return S_OK;
}

HRESULT STDMETHODCALLTYPE environment_response(Environment*, IStream* content, int status,
                                               LPCWSTR reason, LPCWSTR headers, void** out) {
  if (HRESULT hr = call("Environment.CreateWebResourceResponse",
                        std::string(content != nullptr ? "stream" : "null") + ", " +
                            std::to_string(status) + ", " + quoted(reason));
      FAILED(hr))
    return hr;
  // Only get_StatusCode (slot 6) is wired; the other response methods are stubs.
  static void* const* vt = vtable<response_kind, 10>({{6, fn(&response_status)}});
  auto* r = create<Response>(vt, "WebResourceResponse", {"ICoreWebView2WebResourceResponse"});
  r->status = status;
  r->reason = reason == nullptr ? "" : utf8(reason);
  // A null reason or null headers are kept as empty text.
  r->headers = headers == nullptr ? "" : utf8(headers);
  r->content = content;
  // The stream is referenced for the response's life and released in its destroy.
  if (content != nullptr) content->AddRef();
  r->destroy = [](Object* o) {
    auto* resp = static_cast<Response*>(o);
    if (resp->content != nullptr) resp->content->Release();
    delete resp;
  };
  *out = r;
  return S_OK;
}

WebView* make_webview(Environment* environment) {
  // Wired: get_Settings 3, get_Source 4, Navigate 5, and the add/remove pairs of the eight events
  // set up below. Also AddScriptToExecuteOnDocumentCreated 27, ExecuteScript 29, get_DocumentTitle
  // 48, AddWebResourceRequestedFilter 57, get_Profile 105 and the filter with source kinds at 123.
  static void* const* vt = vtable<webview_kind, 125>({
      {3, fn(&webview_settings)},       {4, fn(&webview_source)},
      {5, fn(&webview_navigate)},       {7, fn(&event_add<WebView, 7>)},
      {8, fn(&event_remove<WebView, 8>)},      {15, fn(&event_add<WebView, 15>)},
      {16, fn(&event_remove<WebView, 16>)},    {27, fn(&webview_add_script)},
      {29, fn(&execute_script<WebView>)},       {34, fn(&event_add<WebView, 34>)},
      {35, fn(&event_remove<WebView, 35>)},    {44, fn(&event_add<WebView, 44>)},
      {45, fn(&event_remove<WebView, 45>)},    {46, fn(&event_add<WebView, 46>)},
      {47, fn(&event_remove<WebView, 47>)},    {48, fn(&webview_title)},
      {55, fn(&event_add<WebView, 55>)},       {56, fn(&event_remove<WebView, 56>)},
      {57, fn(&webview_filter)},        {59, fn(&event_add<WebView, 59>)},
      {60, fn(&event_remove<WebView, 60>)},    {105, fn(&webview_profile)},
      {123, fn(&webview_filter_kinds)}, {73, fn(&event_add<WebView, 73>)},
      {74, fn(&event_remove<WebView, 74>)},
  });
  std::vector<std::string> answers{"ICoreWebView2"};
  // ICoreWebView2 and _2 through _22, all answered by this one object.
  for (int n = 2; n <= 22; ++n) answers.push_back("ICoreWebView2_" + std::to_string(n));
  auto* w = create<WebView>(vt, "WebView", answers);
  w->environment = environment;
  object_add_ref(environment);
  w->events = {
      {7, {"NavigationStarting", "ICoreWebView2NavigationStartingEventHandler", {}}},
      {15, {"NavigationCompleted", "ICoreWebView2NavigationCompletedEventHandler", {}}},
      {34, {"WebMessageReceived", "ICoreWebView2WebMessageReceivedEventHandler", {}}},
      {44, {"NewWindowRequested", "ICoreWebView2NewWindowRequestedEventHandler", {}}},
      {46, {"DocumentTitleChanged", "ICoreWebView2DocumentTitleChangedEventHandler", {}}},
      {55, {"WebResourceRequested", "ICoreWebView2WebResourceRequestedEventHandler", {}}},
      {59, {"WindowCloseRequested", "ICoreWebView2WindowCloseRequestedEventHandler", {}}},
      {73, {"FrameCreated", "ICoreWebView2FrameCreatedEventHandler", {}}},
  };
  w->destroy = [](Object* o) {
    auto* web = static_cast<WebView*>(o);
    // close_page finds nothing left to do if Close already ran.
    close_page(web);
    release_object(web->settings);
    release_object(web->profile);
    // Released last; this may destroy the environment if only the web view held it.
    release_object(web->environment);
    delete web;
  };
  return w;
}

Environment* make_environment() {
  static void* const* vt = vtable<environment_kind, 8>(
      {{3, fn(&environment_controller)}, {4, fn(&environment_response)}});
  return create<Environment>(vt, "Environment", {"ICoreWebView2Environment"});
}

// The program's options object, read through its slots 3, 5, 7 and 9.
void log_options(void* options) {
  if (options == nullptr) {
    log_line("options: none");
    return;
  }
  void* same = nullptr;
  GUID iid = iid_of("ICoreWebView2EnvironmentOptions");
  // The options must answer their own IID; a refusal is only logged and reading goes on.
  HRESULT hr = call_slot(options, 0, static_cast<const GUID*>(&iid), &same);
  if (FAILED(hr)) {
    logf("the program's options refuse QueryInterface for their IID: %s", hex(hr).c_str());
  } else {
    release(same);
  }
  const char* names[] = {"AdditionalBrowserArguments", "Language",
                         "TargetCompatibleBrowserVersion"};
  for (int i = 0; i < 3; ++i) {
    LPWSTR value = nullptr;
    // Slots 3, 5 and 7 are read as the getters of the three strings named above, with a setter
    // between each. Each returned string is freed with CoTaskMemFree, which accepts null.
    hr = call_slot(options, 3 + 2 * i, &value);
    if (FAILED(hr)) {
      logf("options.%s: %s", names[i], hex(hr).c_str());
    } else {
      logf("options.%s = %s", names[i], quoted(value).c_str());
    }
    CoTaskMemFree(value);
  }
  // Starts at a value that is neither TRUE nor FALSE, so the log shows whether the getter wrote
  // it.
  BOOL sso = 7;
  // Slot 9 is read as the single-sign-on getter; its value and result are logged whatever they
  // are.
  hr = call_slot(options, 9, &sso);
  logf("options.AllowSingleSignOnUsingOSPrimaryAccount = %d (%s)", sso, hex(hr).c_str());
}

// Only the exact value "1" counts.
bool no_runtime() { return env("FAKE_WEBVIEW2_NO_RUNTIME") == "1"; }


// Whether the program's window class exists yet: when the runtime is asked about, and when the
// environment is made.
void log_window_class(const char* when) {
  WNDCLASSEXW info{};
  info.cbSize = sizeof info;
  // Looked up under the executable's module handle; GetClassInfoExW returns zero when no class of
  // that name is registered there.
  const bool registered = GetClassInfoExW(GetModuleHandleW(nullptr), L"Nuvra Window", &info) != 0;
  logf("window class \"Nuvra Window\" %s: %s", when, registered ? "registered" : "not registered");
}

// FAKE_WEBVIEW2_TAKE_WINDOW_CLASS=1: another module of the process registers the program's class
// name first, so the program's own registration fails.
void take_window_class() {
  // Only the exact value "1" counts.
  if (env("FAKE_WEBVIEW2_TAKE_WINDOW_CLASS") != "1") return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  // Under the executable's module handle, the one the lookup above uses. RegisterClassExW refuses
  // a name already registered there, which the log shows as "refused".
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"Nuvra Window";
  logf("the fake registers \"Nuvra Window\": %s",
       RegisterClassExW(&wc) != 0 ? "done" : "refused");
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR folder, LPWSTR* version) {
  // Logged before anything else, so even a call that fails appears.
  log_line("GetAvailableCoreWebView2BrowserVersionString(" + quoted(folder) + ")");
  // Runs before the checks below, so the apartment is watched even when no runtime is reported.
  watch_apartment();
  log_window_class("at the runtime query");
  // Runs before the runtime answer, so the class is taken even when FAKE_WEBVIEW2_NO_RUNTIME is
  // set.
  take_window_class();
  if (version == nullptr) return E_POINTER;
  if (no_runtime()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  *version = co_string(L"143.0.3650.58");
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR folder, PCWSTR user_data_folder, void* options,
                                             void* handler) {
  log_line("CreateCoreWebView2EnvironmentWithOptions(browserFolder=" + quoted(folder) +
           ", userDataFolder=" + quoted(user_data_folder) + ")");
  watch_apartment();
  log_window_class("at the environment");
  // Only logged; neither folder is used otherwise.
  std::string override_folder = env("WEBVIEW2_USER_DATA_FOLDER");
  if (!override_folder.empty())
    log_line("WEBVIEW2_USER_DATA_FOLDER overrides it: " + quoted(override_folder));
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  // COM must be initialised on the calling thread; otherwise the call fails with
  // CO_E_NOTINITIALIZED.
  if (FAILED(CoGetApartmentType(&type, &qualifier))) {
    log_line("-> CO_E_NOTINITIALIZED");
    return CO_E_NOTINITIALIZED;
  }
  // A multithreaded apartment is refused with RPC_E_CHANGED_MODE; other apartment types go on.
  if (type == APTTYPE_MTA) {
    log_line("-> RPC_E_CHANGED_MODE");
    return RPC_E_CHANGED_MODE;
  }
  // The options are read before the runtime and failure switches are checked, so they are logged
  // even when creation fails.
  log_options(options);
  if (no_runtime()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  if (HRESULT hr = forced("CreateCoreWebView2EnvironmentWithOptions"); FAILED(hr)) {
    log_line("-> forced failure " + hex(hr));
    return hr;
  }
  if (handler == nullptr) return E_POINTER;
  check_handler(handler, "ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler");
  // With a quit at "Environment" the call succeeds, but no completion is queued and the handler is
  // not kept.
  if (quit_at("Environment")) return S_OK;
  add_ref(handler);
  // The completion runs from the program's message loop; no environment exists until then.
  post([handler] {
    HRESULT fail = forced("Environment.completed");
    if (FAILED(fail)) {
      logf("environment handler gets %s", hex(fail).c_str());
      call_slot(handler, 3, fail, static_cast<void*>(nullptr));
    } else {
      Environment* environment = make_environment();
      log_line("environment handler gets S_OK");
      call_slot(handler, 3, S_OK, static_cast<void*>(environment));
      // After the handler returns, the environment lives only through the program's references and
      // any web view made from it.
      release_object(environment);
    }
    release(handler);
  });
  return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH) {
    // Unloaded by the program (not at its exit): the spy's code goes with the DLL.
    if (spy_registered && reserved == nullptr) CoRevokeInitializeSpy(spy_cookie);
    std::string names;
    // Names every object whose count never reached zero, each preceded by a space.
    for (Object* o : alive()) names += " " + o->name;
    logf("unloaded: %llu fake object(s) still alive%s",
         static_cast<unsigned long long>(alive().size()), names.c_str());
  }
  return TRUE;
}
