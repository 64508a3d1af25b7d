// Messages pages post, and the scripts that answer them.
#include <string>

#include "nuvra/scripts/document_scripts.hpp"
#include "nuvra/win32/binding.hpp"
#include "nuvra/win32/wide_text.hpp"

namespace nuvra::win32 {

// A null frame means the top document sent the message, and its reply goes back through webview_.
HRESULT Binding::on_message(ICoreWebView2WebMessageReceivedEventArgs* args,
                            ICoreWebView2Frame2* frame) {
  // The posting document's own address: a frame's message names the frame, not the top page.
  LPWSTR source = nullptr;
  if (HRESULT hr = args->get_Source(&source); FAILED(hr)) {
    report(hresult_text("WebMessageReceived: get_Source", hr));
    return hr;
  }
  const std::string sender = take(source);
  LPWSTR text = nullptr;
  const HRESULT hr = args->TryGetWebMessageAsString(&text);
  // E_INVALIDARG means the message was not a string. The page is told so in its own console, and
  // S_OK keeps this from counting as a host failure.
  if (hr == E_INVALIDARG) {
    run_script("console.error(" + scripts::script_literal("a page message must be a string") + ")",
               frame);
    return S_OK;
  }
  if (FAILED(hr)) {
    report(hresult_text("WebMessageReceived: TryGetWebMessageAsString", hr));
    return hr;
  }
  const std::string message = take(text);
  // The host may return no script; then the message gets no reply at all.
  if (auto script = ipc::handle_posted_text(host_, labels_, message, sender)) {
    run_script(*script, frame);
  }
  return S_OK;
}

void Binding::run_script(const std::string& script, ICoreWebView2Frame2* frame) {
  // The completion only reports errors; the script's result is ignored.
  auto done = make_callback<ICoreWebView2ExecuteScriptCompletedHandler,
                            IID_ICoreWebView2ExecuteScriptCompletedHandler>(
      [](HRESULT error, LPCWSTR) -> HRESULT {
        if (FAILED(error)) report(hresult_text("ExecuteScript (completion)", error));
        return S_OK;
      });
  const std::wstring text = widen(script);
  // A given frame gets the script itself; otherwise it runs in the web view's top document.
  const HRESULT hr = frame != nullptr ? frame->ExecuteScript(text.c_str(), done.get())
                                      : webview_->ExecuteScript(text.c_str(), done.get());
  if (FAILED(hr)) {
    report(hresult_text(frame != nullptr ? "frame ExecuteScript" : "ExecuteScript", hr));
  }
}

}  // namespace nuvra::win32
