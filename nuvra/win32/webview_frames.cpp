// The page's frames: each one's messages reach the host and are answered in that frame, until
// its Destroyed event. The runtime raises the web view's own message event for the top
// document only.
#include <algorithm>
#include <memory>
#include <utility>

#include "nuvra/win32/binding.hpp"

namespace nuvra::win32 {

// Only the top-level FrameCreated event is hooked here. Its removal goes into unsubscribe_ so that
// close undoes it, and an ICoreWebView2_4 web view is required.
tl::expected<void, app::ShellError> Binding::add_frame_handlers() {
  ComPtr<ICoreWebView2_4> webview4;
  if (HRESULT hr = webview_.query(IID_ICoreWebView2_4, webview4); FAILED(hr)) {
    return failure("QueryInterface(ICoreWebView2_4)", hr);
  }
  using W = ICoreWebView2_4;
  if (HRESULT hr = add_handler<ICoreWebView2FrameCreatedEventHandler,
                               IID_ICoreWebView2FrameCreatedEventHandler>(
          "add_FrameCreated", webview4, &W::add_FrameCreated, &W::remove_FrameCreated,
          [this](ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs* args) {
            return on_frame_created(args);
          },
          unsubscribe_);
      FAILED(hr)) {
    return failure("add_FrameCreated", hr);
  }
  return {};
}

HRESULT Binding::on_frame_created(ICoreWebView2FrameCreatedEventArgs* args) {
  ComPtr<ICoreWebView2Frame> created;
  if (HRESULT hr = args->get_Frame(created.put()); FAILED(hr)) {
    report(hresult_text("FrameCreated: get_Frame", hr));
    return hr;
  }
  // The Frame2 interface is stored directly in the new entry; if the query fails, the entry is
  // dropped before it is ever tracked.
  auto tracked = std::make_unique<TrackedFrame>();
  if (HRESULT hr = created.query(IID_ICoreWebView2Frame2, tracked->frame); FAILED(hr)) {
    report(hresult_text("FrameCreated: QueryInterface(ICoreWebView2Frame2)", hr));
    return hr;
  }
  // The Destroyed handler captures this raw pointer. It stays valid while frames_ owns the
  // unique_ptr, even when the vector reallocates.
  TrackedFrame* frame = tracked.get();
  // The entry is tracked before any subscription, so forget_frame can find it and undo whatever
  // was added before a failure.
  frames_.push_back(std::move(tracked));

  using F = ICoreWebView2Frame2;
  const char* what = "frame add_Destroyed";
  HRESULT hr = add_handler<ICoreWebView2FrameDestroyedEventHandler,
                           IID_ICoreWebView2FrameDestroyedEventHandler>(
      what, frame->frame, &F::add_Destroyed, &F::remove_Destroyed,
      [this, frame](ICoreWebView2Frame*, IUnknown*) {
        forget_frame(frame);
        return S_OK;
      },
      frame->unsubscribe);
  // `what` follows the step being tried, so the error report below names the subscription that
  // failed.
  if (SUCCEEDED(hr)) {
    what = "frame add_WebMessageReceived";
    hr = add_handler<ICoreWebView2FrameWebMessageReceivedEventHandler,
                     IID_ICoreWebView2FrameWebMessageReceivedEventHandler>(
        what, frame->frame, &F::add_WebMessageReceived, &F::remove_WebMessageReceived,
        [this](ICoreWebView2Frame* sender, ICoreWebView2WebMessageReceivedEventArgs* message) {
          return on_frame_message(sender, message);
        },
        frame->unsubscribe);
  }
  // Frames inside this one: a later interface, which an older runtime does not have.
  ComPtr<ICoreWebView2Frame7> frame7;
  // A runtime without Frame7 is not an error: hr stays successful and frames nested in this one go
  // untracked.
  if (SUCCEEDED(hr) && SUCCEEDED(frame->frame.query(IID_ICoreWebView2Frame7, frame7))) {
    what = "frame add_FrameCreated";
    hr = add_handler<ICoreWebView2FrameChildFrameCreatedEventHandler,
                     IID_ICoreWebView2FrameChildFrameCreatedEventHandler>(
        what, frame7, &ICoreWebView2Frame7::add_FrameCreated,
        &ICoreWebView2Frame7::remove_FrameCreated,
        [this](ICoreWebView2Frame*, ICoreWebView2FrameCreatedEventArgs* child) {
          // Child frames take the same path, so frames of any depth sit in the one flat frames_
          // list.
          return on_frame_created(child);
        },
        frame->unsubscribe);
  }
  if (FAILED(hr)) {
    report(hresult_text(what, hr));
    // Removes the handlers added so far and drops the entry, so a half-subscribed frame is never
    // kept.
    forget_frame(frame);
    return hr;
  }
  return S_OK;
}

HRESULT Binding::on_frame_message(ICoreWebView2Frame* sender,
                                  ICoreWebView2WebMessageReceivedEventArgs* args) {
  // The answer goes to the frame that raised the event.
  ComPtr<ICoreWebView2Frame2> frame;
  // A null sender yields E_POINTER rather than a call through null.
  const HRESULT hr =
      sender == nullptr
          ? E_POINTER
          : sender->QueryInterface(IID_ICoreWebView2Frame2, reinterpret_cast<void**>(frame.put()));
  if (FAILED(hr)) {
    report(hresult_text("frame WebMessageReceived: QueryInterface(ICoreWebView2Frame2)", hr));
    return hr;
  }
  // Passing the frame makes the reply run in the posting frame, not the top document.
  return on_message(args, frame.get());
}

// Does nothing when the frame is already gone, for example a second Destroyed after a failed
// setup.
void Binding::forget_frame(const TrackedFrame* frame) {
  const auto found = std::find_if(frames_.begin(), frames_.end(),
                                  [frame](const auto& tracked) { return tracked.get() == frame; });
  if (found == frames_.end()) return;
  // The entry leaves frames_ before its removals run, but `gone` keeps it alive until they finish.
  const std::unique_ptr<TrackedFrame> gone = std::move(*found);
  frames_.erase(found);
  for (auto& remove : gone->unsubscribe) remove();
}

}  // namespace nuvra::win32
