// Requests for the schemes the binding serves, answered from the host and the assets.
#include <shlwapi.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nuvra/app/app_context.hpp"
#include "nuvra/http/exchange.hpp"
#include "nuvra/http/served_address.hpp"
#include "nuvra/win32/binding.hpp"
#include "nuvra/win32/wide_text.hpp"

namespace nuvra::win32 {
namespace {

// Only the statuses listed get a phrase; any other, such as 302, is sent with an empty reason
// phrase.
std::string_view reason_phrase(std::uint16_t status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 500:
      return "Internal Server Error";
    default:
      return "";
  }
}

// Drains the stream in 16 KiB reads into one vector, and a null stream means no body, giving an
// empty vector. The loop ends on a zero-byte read or on S_FALSE, which Read returns when it
// delivered fewer bytes than asked; those bytes are appended first. A failed read drops everything
// gathered and returns its HRESULT.
tl::expected<std::vector<std::uint8_t>, HRESULT> read_all(IStream* stream) {
  std::vector<std::uint8_t> out;
  if (stream == nullptr) return out;
  std::uint8_t buffer[16384];
  for (;;) {
    ULONG got = 0;
    const HRESULT hr = stream->Read(buffer, sizeof buffer, &got);
    if (FAILED(hr)) return tl::unexpected(hr);
    out.insert(out.end(), buffer, buffer + got);
    if (got == 0 || hr == S_FALSE) return out;
  }
}

// Fills `request` from the runtime's; after a failure what was read stays, the address first.
tl::expected<void, std::string> read_request(ICoreWebView2WebResourceRequest& source,
                                             http::Request& request) {
  LPWSTR text = nullptr;
  if (HRESULT hr = source.get_Uri(&text); FAILED(hr))
    return tl::unexpected(hresult_text("get_Uri", hr));
  request.url = take(text);
  text = nullptr;
  if (HRESULT hr = source.get_Method(&text); FAILED(hr))
    return tl::unexpected(hresult_text("get_Method", hr));
  request.method = take(text);

  ComPtr<ICoreWebView2HttpRequestHeaders> headers;
  if (HRESULT hr = source.get_Headers(headers.put()); FAILED(hr)) {
    return tl::unexpected(hresult_text("get_Headers", hr));
  }
  ComPtr<ICoreWebView2HttpHeadersCollectionIterator> it;
  if (HRESULT hr = headers->GetIterator(it.put()); FAILED(hr)) {
    return tl::unexpected(hresult_text("GetIterator", hr));
  }
  BOOL has = FALSE;
  if (HRESULT hr = it->get_HasCurrentHeader(&has); FAILED(hr)) {
    return tl::unexpected(hresult_text("get_HasCurrentHeader", hr));
  }
  // Each header becomes its own entry in iterator order, so repeated names stay separate pairs
  // rather than being merged.
  while (has) {
    LPWSTR name = nullptr;
    LPWSTR value = nullptr;
    if (HRESULT hr = it->GetCurrentHeader(&name, &value); FAILED(hr)) {
      return tl::unexpected(hresult_text("GetCurrentHeader", hr));
    }
    request.headers.push_back({take(name), take(value)});
    if (HRESULT hr = it->MoveNext(&has); FAILED(hr))
      return tl::unexpected(hresult_text("MoveNext", hr));
  }

  ComPtr<IStream> content;
  if (HRESULT hr = source.get_Content(content.put()); FAILED(hr)) {
    return tl::unexpected(hresult_text("get_Content", hr));
  }
  // A request with no content (a null stream) ends with an empty body, not an error.
  auto body = read_all(content.get());
  if (!body) return tl::unexpected(hresult_text("reading the request body", body.error()));
  request.body = std::move(*body);
  return {};
}

}  // namespace

// Reads the request, then picks an answer. Addresses that served_address does not recognize are
// left to the runtime. A request that could not be read gets a plain 500 on the asset scheme, or
// the ipc module's unreadable answer otherwise. The rest go to the ipc or asset handler. A handler
// that returns no response leaves the request deferred and held instead of answered.
HRESULT Binding::on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> source;
  if (HRESULT hr = args->get_Request(source.put()); FAILED(hr)) {
    report(hresult_text("WebResourceRequested: get_Request", hr));
    return hr;
  }
  http::Request request;
  const auto read = read_request(*source.get(), request);
  const auto served = http::served_address(request.url);
  // Not ours: the request goes on as it would have.
  if (!served && (read || !request.url.empty())) return S_OK;
  std::optional<http::Response> response;
  if (!read) {
    report("WebResourceRequested: " + read.error());
    // An address that could not be read may be an "ipc" one: answered as every "ipc" answer is.
    response = served && served->scheme == http::asset_scheme
                   ? http::Response{.status = 500,
                                    .headers = {{"Content-Type", "text/plain"}},
                                    .body = {}}
                   : ipc::unreadable_ipc_request();
  } else if (served->scheme == http::ipc_scheme) {
    response = ipc::handle_ipc_request(host_, labels_, request);
  } else {
    response = ipc::handle_asset_request(*app_.context().assets, request);
  }
  if (!response) {
    // Left unanswered on purpose: the request stays pending.
    ComPtr<ICoreWebView2Deferral> deferral;
    // The deferral keeps the event open after this handler returns, so an answer can be set and
    // completed later.
    if (HRESULT hr = args->GetDeferral(deferral.put()); FAILED(hr)) {
      report(hresult_text("WebResourceRequested: GetDeferral", hr));
      return hr;
    }
    hold(*args, std::move(deferral));
    return S_OK;
  }
  return put_answer(*args, *response);
}

// Keeps the args and deferral in held_, oldest first. Past ipc::max_unanswered_requests the oldest
// is popped and failed, so after each call held_ has at most that many entries, whether or not the
// failure answer could be set.
void Binding::hold(ICoreWebView2WebResourceRequestedEventArgs& args,
                   ComPtr<ICoreWebView2Deferral> deferral) {
  // held_ gets its own reference: this AddRef is the one adopt takes over, so the args stay alive
  // after the runtime's call ends.
  args.AddRef();
  held_.push_back({ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::adopt(&args),
                   std::move(deferral)});
  if (held_.size() <= ipc::max_unanswered_requests) return;
  // Failed as on a network error: without Access-Control-Allow-Origin no page reads this answer,
  // and its fetch fails. Completed with no answer it would go on to the network; so when the
  // answer cannot be set it is let go uncompleted, as at the close.
  HeldRequest oldest = std::move(held_.front());
  // Removed before answering, so a failing put_answer still drops it from held_.
  held_.pop_front();
  const http::Response failure{.status = 500, .headers = {}, .body = {}};
  if (FAILED(put_answer(*oldest.args.get(), failure))) return;
  if (HRESULT hr = oldest.deferral->Complete(); FAILED(hr))
    report(hresult_text("WebResourceRequested: Complete", hr));
}

// Builds the runtime's response from an http::Response. Headers are joined as "Name: value" lines
// with CRLF between them and none at the end, so two headers give "Content-Type:
// text/plain\r\nX-A: b". An empty body sends a null stream. Every failure is reported and
// returned; completing a deferral is left to the caller.
HRESULT Binding::put_answer(ICoreWebView2WebResourceRequestedEventArgs& args,
                            const http::Response& response) {
  std::string header_block;
  for (const auto& h : response.headers) {
    if (!header_block.empty()) header_block += "\r\n";
    header_block += h.name + ": " + h.value;
  }
  ComPtr<IStream> body;
  if (!response.body.empty()) {
    // SHCreateMemStream copies the bytes, so the stream does not depend on response living on. It
    // returns null on failure, which is mapped to E_OUTOFMEMORY.
    body = ComPtr<IStream>::adopt(
        SHCreateMemStream(response.body.data(), static_cast<UINT>(response.body.size())));
    if (!body) {
      report(hresult_text("WebResourceRequested: SHCreateMemStream", E_OUTOFMEMORY));
      return E_OUTOFMEMORY;
    }
  }
  ComPtr<ICoreWebView2WebResourceResponse> answer;
  // The widened temporaries last until the end of the full expression, which covers the call.
  if (HRESULT hr = environment_->CreateWebResourceResponse(
          body.get(), response.status, widen(reason_phrase(response.status)).c_str(),
          widen(header_block).c_str(), answer.put());
      FAILED(hr)) {
    report(hresult_text("WebResourceRequested: CreateWebResourceResponse", hr));
    return hr;
  }
  if (HRESULT hr = args.put_Response(answer.get()); FAILED(hr)) {
    report(hresult_text("WebResourceRequested: put_Response", hr));
    return hr;
  }
  return S_OK;
}

}  // namespace nuvra::win32
