/*
 * Lays out the web-view runtime's COM objects in C++ so that a call through one of these structs
 * reaches the right entry in the runtime's function table, and so that objects built from the
 * handler structs offer tables the runtime can call back into. Control runs one way through them:
 * an environment creates a controller and reports it through a completion handler, the controller
 * yields the ICoreWebView2, and that view yields settings, a profile, frames and event arguments.
 * Handlers go to add_ methods, which fill an EventRegistrationToken that the matching remove_
 * method takes back. Newer numbered interfaces are reached from their base with QueryInterface and
 * the IID constant declared beside them.
 */
#pragma once
// Our own declarations of the web-view component's COM interfaces that this backend uses, in
// vtable order (slot 0-2 IUnknown, then each method in its interface's published order). An
// interface that is only passed along is forward-declared; the web view's numbered interfaces
// between the ones we call hold placeholders so the slots of _13 and _22 land where they must.
#include <windows.h>

#include <eventtoken.h>
#include <oaidl.h>
#include <objidl.h>
#include <unknwn.h>

namespace nuvra::win32 {

// All enumerations are 32 bits wide.
enum COREWEBVIEW2_MOVE_FOCUS_REASON : int {
  // These values cross into the runtime unchanged, so each must equal the runtime's own number for
  // that reason; MoveFocus at controller slot 12 takes one.
  COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
  COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT = 1,
  COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS = 2,
};
// Passed to the profile's put_PreferredColorScheme: AUTO leaves the choice to the system, while
// LIGHT and DARK force one scheme on page content.
enum COREWEBVIEW2_PREFERRED_COLOR_SCHEME : int {
  COREWEBVIEW2_PREFERRED_COLOR_SCHEME_AUTO = 0,
  COREWEBVIEW2_PREFERRED_COLOR_SCHEME_LIGHT = 1,
  COREWEBVIEW2_PREFERRED_COLOR_SCHEME_DARK = 2,
};
// ALL is the only context named here; a filter added with it matches resources of every context.
enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT : int {
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0,
};
// Bit flags that can be or-ed together, e.g. DOCUMENT | SERVICE_WORKER is 1 | 4 = 5. ALL sets all
// 32 bits, so it also covers kinds not listed, and the unsigned base lets 0xFFFFFFFF fit without
// overflowing int.
enum COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS : unsigned {
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_NONE = 0,
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT = 1,
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER = 2,
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER = 4,
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL = 0xFFFFFFFFu,
};
// These have no enumerators; they only give CapturePreview, put_HiddenPdfToolbarItems and
// get_WebErrorStatus a distinct 32-bit parameter type, so any value passed must be cast from an
// integer.
enum COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT : int {};
enum COREWEBVIEW2_PDF_TOOLBAR_ITEMS : int {};
enum COREWEBVIEW2_WEB_ERROR_STATUS : int {};

// Passed along, never called by us.
struct ICoreWebView2NewBrowserVersionAvailableEventHandler;
struct ICoreWebView2ZoomFactorChangedEventHandler;
struct ICoreWebView2MoveFocusRequestedEventHandler;
struct ICoreWebView2FocusChangedEventHandler;
struct ICoreWebView2AcceleratorKeyPressedEventHandler;
struct ICoreWebView2ContentLoadingEventHandler;
struct ICoreWebView2SourceChangedEventHandler;
struct ICoreWebView2HistoryChangedEventHandler;
struct ICoreWebView2ScriptDialogOpeningEventHandler;
struct ICoreWebView2PermissionRequestedEventHandler;
struct ICoreWebView2ProcessFailedEventHandler;
struct ICoreWebView2CapturePreviewCompletedHandler;
struct ICoreWebView2CallDevToolsProtocolMethodCompletedHandler;
struct ICoreWebView2DevToolsProtocolEventReceiver;
struct ICoreWebView2ContainsFullScreenElementChangedEventHandler;
struct ICoreWebView2WindowFeatures;
struct ICoreWebView2HttpResponseHeaders;

// Declared ahead so the handler and runtime interfaces below can name each other in any order;
// most definitions follow further down.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2Profile;
struct ICoreWebView2Deferral;
struct ICoreWebView2HttpRequestHeaders;
struct ICoreWebView2HttpHeadersCollectionIterator;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NavigationCompletedEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2Frame;
struct ICoreWebView2FrameCreatedEventArgs;
// Like the list above, these frame handlers are only named as parameter types, here of
// ICoreWebView2Frame's add_NameChanged and ICoreWebView2Frame2's event methods, so a pointer to
// one is all the code needs.
struct ICoreWebView2FrameNameChangedEventHandler;
struct ICoreWebView2FrameNavigationStartingEventHandler;
struct ICoreWebView2FrameContentLoadingEventHandler;
struct ICoreWebView2FrameNavigationCompletedEventHandler;
struct ICoreWebView2FrameDOMContentLoadedEventHandler;

// ---- Interfaces we implement -------------------------------------------------------------

inline constexpr GUID IID_ICoreWebView2EnvironmentOptions = {
    0x2FDE08A8, 0x1E9A, 0x4766, {0x8C, 0x05, 0x95, 0xA9, 0xCE, 0xB9, 0xD1, 0xC5}};
// Slots 3-10 hold four properties as getter-then-setter pairs. Under COM rules the caller frees a
// returned string, so an implementation answering a get_ with text must allocate it with
// CoTaskMemAlloc, the same way take frees what the runtime hands out.
struct ICoreWebView2EnvironmentOptions : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;
  // BOOL is the Win32 int, so the runtime reads and writes a full 32-bit value here, not a
  // one-byte bool.
  virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;
};

inline constexpr GUID IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler = {
    0x4E8A3389, 0xC9D8, 0x4BD2, {0xB6, 0xB5, 0x12, 0x4F, 0xEE, 0x6C, 0xC1, 0x4D}};
// The runtime calls Invoke when environment creation finishes, with error holding the outcome. The
// object must answer QueryInterface for this IID and for IUnknown, and stay alive through AddRef
// and Release while the runtime holds it.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, ICoreWebView2Environment* created) = 0;
};

inline constexpr GUID IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler = {
    0x6C4819F3, 0xC9B7, 0x4260, {0x81, 0x27, 0xC9, 0xF5, 0xBD, 0xE7, 0xF6, 0x8C}};
// The same pattern serves CreateCoreWebView2Controller at environment slot 3. The controller
// arrives here, and get_CoreWebView2 at controller slot 25 then gives the view.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, ICoreWebView2Controller* created) = 0;
};

inline constexpr GUID IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler = {
    0xB99369F3, 0x9B11, 0x47B5, {0xBC, 0x6F, 0x8E, 0x78, 0x95, 0xFC, 0xEA, 0x17}};
// id names the registered script and arrives only here, because
// AddScriptToExecuteOnDocumentCreated has no out parameter. Passing it to
// RemoveScriptToExecuteOnDocumentCreated at view slot 28 unregisters the script.
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, LPCWSTR id) = 0;
};

inline constexpr GUID IID_ICoreWebView2ExecuteScriptCompletedHandler = {
    0x49511172, 0xCC67, 0x4BCA, {0x99, 0x23, 0x13, 0x71, 0x12, 0xF4, 0xC4, 0xCC}};
// result_json is the script's result encoded as JSON, so a string result abc arrives as the five
// characters "abc", quotes included.
struct ICoreWebView2ExecuteScriptCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, LPCWSTR result_json) = 0;
};

inline constexpr GUID IID_ICoreWebView2NavigationStartingEventHandler = {
    0x9ADBE429, 0xF36D, 0x432B, {0x9D, 0xDC, 0xF8, 0x88, 0x1F, 0xBD, 0x76, 0xE3}};
// One handler type serves both add_NavigationStarting at view slot 7 and
// add_FrameNavigationStarting at slot 17. Its args can cancel the navigation before it begins.
struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

inline constexpr GUID IID_ICoreWebView2NavigationCompletedEventHandler = {
    0xD33A35BF, 0x1C49, 0x4F98, {0x93, 0xAB, 0x00, 0x6E, 0x05, 0x33, 0xFE, 0x1C}};
// Serves both add_NavigationCompleted at slot 15 and add_FrameNavigationCompleted at slot 19. Its
// args report success and a navigation id that pairs with the one from NavigationStarting.
struct ICoreWebView2NavigationCompletedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NavigationCompletedEventArgs* args) = 0;
};

inline constexpr GUID IID_ICoreWebView2NewWindowRequestedEventHandler = {
    0xD4C185FE, 0xC81C, 0x4989, {0x97, 0xAF, 0x2D, 0x3F, 0xA7, 0xAB, 0x56, 0x51}};
// Invoke runs when page content asks for a new window. The args let the handler mark the request
// handled or supply another view, and a deferral lets it decide after Invoke returns.
struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

inline constexpr GUID IID_ICoreWebView2WebResourceRequestedEventHandler = {
    0xAB00B74C, 0x15F1, 0x4646, {0x80, 0xE8, 0xE7, 0x63, 0x41, 0xD2, 0x5D, 0x71}};
// Fires for requests that match a filter added at view slot 57 or through ICoreWebView2_22. The
// handler can answer with a response built by the environment's CreateWebResourceResponse.
struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};

inline constexpr GUID IID_ICoreWebView2WebMessageReceivedEventHandler = {
    0x57213F19, 0x00E6, 0x49FA, {0x8E, 0x07, 0x89, 0x8E, 0xA0, 0x1E, 0xCB, 0xD2}};
// Carries messages the page posts to the host; the args give the sending document's source and the
// message as JSON or as a string.
struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

inline constexpr GUID IID_ICoreWebView2DocumentTitleChangedEventHandler = {
    0xF5F2B923, 0x953E, 0x4042, {0x9F, 0x95, 0xF3, 0xA1, 0x18, 0xE1, 0xAF, 0xD4}};
// args is a bare IUnknown because the event carries nothing beyond its sender, so the new title is
// read with get_DocumentTitle at view slot 48.
struct ICoreWebView2DocumentTitleChangedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, IUnknown* args) = 0;
};

inline constexpr GUID IID_ICoreWebView2WindowCloseRequestedEventHandler = {
    0x5C19E9E0, 0x092F, 0x486B, {0xAF, 0xFA, 0xCA, 0x82, 0x31, 0x91, 0x30, 0x39}};
// Also takes a bare IUnknown. The request comes from the page asking to close its window, and the
// host decides what closing means.
struct ICoreWebView2WindowCloseRequestedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, IUnknown* args) = 0;
};

inline constexpr GUID IID_ICoreWebView2FrameCreatedEventHandler = {
    0x38059770, 0x9BAA, 0x11EB, {0xA8, 0xB3, 0x02, 0x42, 0xAC, 0x13, 0x00, 0x03}};
// Registered through ICoreWebView2_4 at slot 73. The args yield the new frame via get_Frame, and
// frames nested inside it are reported to that frame through the handler declared further down.
struct ICoreWebView2FrameCreatedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2FrameCreatedEventArgs* args) = 0;
};

inline constexpr GUID IID_ICoreWebView2FrameWebMessageReceivedEventHandler = {
    0xE371E005, 0x6D1D, 0x4517, {0x93, 0x4B, 0xA8, 0xF1, 0x62, 0x9C, 0x62, 0xA5}};
// The frame-level twin of the view's message handler: the sender is the frame, but the args type
// is shared, so messages from both sources are read the same way.
struct ICoreWebView2FrameWebMessageReceivedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Frame* sender,
                                           ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

inline constexpr GUID IID_ICoreWebView2FrameDestroyedEventHandler = {
    0x59DD7B4C, 0x9BAA, 0x11EB, {0xA8, 0xB3, 0x02, 0x42, 0xAC, 0x13, 0x00, 0x03}};
// Once this fires the frame is gone; IsDestroyed at frame slot 10 answers the same question for
// code that holds the frame without listening.
struct ICoreWebView2FrameDestroyedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Frame* sender, IUnknown* args) = 0;
};

inline constexpr GUID IID_ICoreWebView2FrameChildFrameCreatedEventHandler = {
    0x569E40E7, 0x46B7, 0x563D, {0x83, 0xAE, 0x10, 0x73, 0x15, 0x56, 0x64, 0xD7}};
// Registered through ICoreWebView2Frame7's add_FrameCreated at frame slot 30. The sender is the
// parent frame, so following every level of nesting means registering this handler again on each
// new frame.
struct ICoreWebView2FrameChildFrameCreatedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Frame* sender,
                                           ICoreWebView2FrameCreatedEventArgs* args) = 0;
};

// ---- Interfaces the runtime implements -----------------------------------------------------

struct ICoreWebView2Environment : IUnknown {
  // Environment slot 3. The call returns before the controller exists, and the controller is
  // delivered later to the handler's Invoke.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
  // Slot 4. headers is one string holding all header lines rather than a collection. The response
  // built here is handed to a request through put_Response on the WebResourceRequested args.
  virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(
      IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
      ICoreWebView2WebResourceResponse** response) = 0;
  // Slots 5-7. The version string is freed by the caller, and the event pair follows the
  // add/remove token pattern.
  virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(
      ICoreWebView2NewBrowserVersionAvailableEventHandler* handler,
      EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(
      EventRegistrationToken token) = 0;
};

// Controller slots run from 3 to 25, and the view sits behind get_CoreWebView2 at the last one, so
// a miscounted entry anywhere above it would call the wrong function.
struct ICoreWebView2Controller : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;
  // Bounds are in the parent window's client pixels; SetBoundsAndZoomFactor at slot 11 sets both
  // in one call.
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(
      ICoreWebView2ZoomFactorChangedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double factor) = 0;
  // Slot 12. PROGRAMMATIC gives focus as it is, while NEXT and PREVIOUS put it on the first or
  // last element, as if tabbing in.
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(
      ICoreWebView2MoveFocusRequestedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler* handler,
                                                 EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler* handler,
                                                  EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(
      ICoreWebView2AcceleratorKeyPressedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) = 0;
  // put_ParentWindow moves the view into another host window. NotifyParentWindowPositionChanged at
  // slot 23 tells the view that its parent moved, so it can place what it draws outside its
  // bounds.
  virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) = 0;
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
  // Close at slot 24 ends the view's life; get_CoreWebView2 comes right after it at slot 25.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) = 0;
};

// Slots 3-60: 58 methods after IUnknown's three, from get_Settings at 3 to
// remove_WindowCloseRequested at 60, which is why ICoreWebView2_2 starts at 61.
struct ICoreWebView2 : IUnknown {
  // This returns the base settings interface; Settings2 and later are reached from it with
  // QueryInterface and their IIDs.
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
  // Navigate loads a URI, while NavigateToString loads the given HTML text as the document itself.
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) = 0;
  // Each add_ fills token with a value the matching remove_ needs, and keeping it is the only way
  // to unregister that one handler.
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(
      ICoreWebView2ContentLoadingEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(
      ICoreWebView2SourceChangedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(
      ICoreWebView2HistoryChangedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(
      ICoreWebView2NavigationCompletedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(
      EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(
      ICoreWebView2NavigationCompletedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(
      EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(
      ICoreWebView2ScriptDialogOpeningEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(
      ICoreWebView2PermissionRequestedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(
      ICoreWebView2ProcessFailedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) = 0;
  // Slot 27. The script runs in each new document before the page's own scripts, and the id needed
  // to remove it later arrives only through the handler.
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;
  // Slot 29. Runs once in the current document and reports its JSON result through the
  // ExecuteScript completion handler.
  virtual HRESULT STDMETHODCALLTYPE ExecuteScript(
      LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE CapturePreview(
      COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT format, IStream* image,
      ICoreWebView2CapturePreviewCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
  // Slots 32-33 send to the page: the JSON form delivers a parsed value, while the string form
  // delivers the text as it is.
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
      ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(
      LPCWSTR method, LPCWSTR parameters,
      ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* can) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* can) = 0;
  virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;
  virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(
      LPCWSTR event, ICoreWebView2DevToolsProtocolEventReceiver** receiver) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(
      ICoreWebView2NewWindowRequestedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(
      ICoreWebView2DocumentTitleChangedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;
  // object is a VARIANT, usually holding the host object's IDispatch. Scripts reach it only while
  // AreHostObjectsAllowed, at settings slots 15-16, permits.
  virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, VARIANT* object) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
      ICoreWebView2ContainsFullScreenElementChangedEventHandler* handler,
      EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(
      EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* contains) = 0;
  // Slots 55-58. The event at 55 fires only for requests whose URI matches a filter added at 57,
  // where * works as a wildcard, and removing a filter needs the same uri and context it was added
  // with.
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
      ICoreWebView2WebResourceRequestedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) = 0;
  // const on these by-value parameters changes neither the calling convention nor the slot, so
  // this entry still matches the runtime's.
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
      const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
      const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) = 0;
  // Slots 59-60 close the base interface; inserting anything before them would shift every
  // numbered interface that follows.
  virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(
      ICoreWebView2WindowCloseRequestedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) = 0;
};

// _2 to _12 and _14 to _21 are never called: placeholders keep the slot count of each.
struct ICoreWebView2_2 : ICoreWebView2 {  // slots 61-67
  virtual HRESULT STDMETHODCALLTYPE unused_61() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_62() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_63() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_64() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_65() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_66() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_67() = 0;
};
// Each struct's first slot is one past its base's last, e.g. _2 ends at 67, so _3 starts at 68.
struct ICoreWebView2_3 : ICoreWebView2_2 {  // slots 68-72
  virtual HRESULT STDMETHODCALLTYPE unused_68() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_69() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_70() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_71() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_72() = 0;
};
// Only _4, _13 and _22 carry an IID in this chain, and they are the only numbered interfaces here
// with named methods.
inline constexpr GUID IID_ICoreWebView2_4 = {
    0x20D02D59, 0x6DF2, 0x42DC, {0xBD, 0x06, 0xF9, 0x8A, 0x69, 0x4B, 0x13, 0x02}};
// add_FrameCreated lands at 73 because _2 adds seven slots (61-67) and _3 adds five (68-72). A
// view must be queried for this IID first, and on a runtime without it QueryInterface fails.
struct ICoreWebView2_4 : ICoreWebView2_3 {  // slots 73-76
  virtual HRESULT STDMETHODCALLTYPE add_FrameCreated(ICoreWebView2FrameCreatedEventHandler* handler,
                                                     EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_75() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_76() = 0;
};
struct ICoreWebView2_5 : ICoreWebView2_4 {  // slots 77-78
  virtual HRESULT STDMETHODCALLTYPE unused_77() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_78() = 0;
};
struct ICoreWebView2_6 : ICoreWebView2_5 {  // slot 79
  virtual HRESULT STDMETHODCALLTYPE unused_79() = 0;
};
struct ICoreWebView2_7 : ICoreWebView2_6 {  // slot 80
  virtual HRESULT STDMETHODCALLTYPE unused_80() = 0;
};
struct ICoreWebView2_8 : ICoreWebView2_7 {  // slots 81-87
  virtual HRESULT STDMETHODCALLTYPE unused_81() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_82() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_83() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_84() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_85() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_86() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_87() = 0;
};
struct ICoreWebView2_9 : ICoreWebView2_8 {  // slots 88-96
  virtual HRESULT STDMETHODCALLTYPE unused_88() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_89() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_90() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_91() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_92() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_93() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_94() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_95() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_96() = 0;
};
struct ICoreWebView2_10 : ICoreWebView2_9 {  // slots 97-98
  virtual HRESULT STDMETHODCALLTYPE unused_97() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_98() = 0;
};
struct ICoreWebView2_11 : ICoreWebView2_10 {  // slots 99-101
  virtual HRESULT STDMETHODCALLTYPE unused_99() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_100() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_101() = 0;
};
struct ICoreWebView2_12 : ICoreWebView2_11 {  // slots 102-104
  virtual HRESULT STDMETHODCALLTYPE unused_102() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_103() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_104() = 0;
};

inline constexpr GUID IID_ICoreWebView2_13 = {
    0xF75F09A8, 0x667E, 0x4983, {0x88, 0xD6, 0xC8, 0x77, 0x3F, 0x31, 0x5E, 0x84}};
// Slot 105: 104 slots through _12 plus this one. The profile it returns holds the preferred color
// scheme.
struct ICoreWebView2_13 : ICoreWebView2_12 {  // slot 105
  virtual HRESULT STDMETHODCALLTYPE get_Profile(ICoreWebView2Profile** profile) = 0;
};

struct ICoreWebView2_14 : ICoreWebView2_13 {  // slots 106-108
  virtual HRESULT STDMETHODCALLTYPE unused_106() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_107() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_108() = 0;
};
struct ICoreWebView2_15 : ICoreWebView2_14 {  // slots 109-112
  virtual HRESULT STDMETHODCALLTYPE unused_109() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_110() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_111() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_112() = 0;
};
struct ICoreWebView2_16 : ICoreWebView2_15 {  // slots 113-115
  virtual HRESULT STDMETHODCALLTYPE unused_113() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_114() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_115() = 0;
};
struct ICoreWebView2_17 : ICoreWebView2_16 {  // slot 116
  virtual HRESULT STDMETHODCALLTYPE unused_116() = 0;
};
struct ICoreWebView2_18 : ICoreWebView2_17 {  // slots 117-118
  virtual HRESULT STDMETHODCALLTYPE unused_117() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_118() = 0;
};
struct ICoreWebView2_19 : ICoreWebView2_18 {  // slots 119-120
  virtual HRESULT STDMETHODCALLTYPE unused_119() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_120() = 0;
};
struct ICoreWebView2_20 : ICoreWebView2_19 {  // slot 121
  virtual HRESULT STDMETHODCALLTYPE unused_121() = 0;
};
struct ICoreWebView2_21 : ICoreWebView2_20 {  // slot 122
  virtual HRESULT STDMETHODCALLTYPE unused_122() = 0;
};

inline constexpr GUID IID_ICoreWebView2_22 = {
    0xDB75DFC7, 0xA857, 0x4632, {0xA3, 0x98, 0x69, 0x69, 0xDD, 0xE2, 0x6C, 0x0A}};
// _14 to _21 add 3+4+3+1+2+2+1+1 = 17 slots, from 106 to 122, so these two land at 123 and 124.
struct ICoreWebView2_22 : ICoreWebView2_21 {  // slots 123-124
  // kinds is the bit set of request sources; passing ALL also matches requests from shared and
  // service workers, which the base filter at view slot 57 has no parameter for.
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) = 0;
  // Removal must repeat the uri, context and kinds used when the filter was added.
  virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) = 0;
};

// Profile slots 3-9. put_PreferredColorScheme at 9 takes the color-scheme enumeration and applies
// at profile level rather than to one view.
struct ICoreWebView2Profile : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_ProfileName(LPWSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsInPrivateModeEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ProfilePath(LPWSTR* path) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DefaultDownloadFolderPath(LPWSTR* path) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DefaultDownloadFolderPath(LPCWSTR path) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PreferredColorScheme(
      COREWEBVIEW2_PREFERRED_COLOR_SCHEME* scheme) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PreferredColorScheme(
      COREWEBVIEW2_PREFERRED_COLOR_SCHEME scheme) = 0;
};

// Slots 3-20 hold nine getter/setter pairs. Each numbered SettingsN appends its own pairs, which
// puts Settings9's pair at 37-38.
struct ICoreWebView2Settings : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* allowed) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL allowed) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL enabled) = 0;
};

inline constexpr GUID IID_ICoreWebView2Settings2 = {
    0xEE9A0F68, 0xF46C, 0x4E32, {0xAC, 0x23, 0xEF, 0x8C, 0xAC, 0x22, 0x4D, 0x2A}};
// Slots 21-22. Reached with QueryInterface on the base settings object, and the string from
// get_UserAgent is freed by the caller.
struct ICoreWebView2Settings2 : ICoreWebView2Settings {
  virtual HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* agent) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR agent) = 0;
};

// Settings3, 7 and 8 carry no IID constant here, so they appear only as bases of a later
// interface. Their pairs still count, which starts Settings4 at 25.
struct ICoreWebView2Settings3 : ICoreWebView2Settings2 {
  virtual HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL enabled) = 0;
};

inline constexpr GUID IID_ICoreWebView2Settings4 = {
    0xCB56846C, 0x4168, 0x4D53, {0xB0, 0x4F, 0x03, 0xB6, 0xD6, 0x79, 0x6F, 0xF2}};
// Slots 25-28, for password autosave and general autofill.
struct ICoreWebView2Settings4 : ICoreWebView2Settings3 {
  virtual HRESULT STDMETHODCALLTYPE get_IsPasswordAutosaveEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsGeneralAutofillEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL enabled) = 0;
};

inline constexpr GUID IID_ICoreWebView2Settings5 = {
    0x183E7052, 0x1D03, 0x43A0, {0xAB, 0x99, 0x98, 0xE0, 0x43, 0xB6, 0x6B, 0x39}};
// Slots 29-30.
struct ICoreWebView2Settings5 : ICoreWebView2Settings4 {
  virtual HRESULT STDMETHODCALLTYPE get_IsPinchZoomEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL enabled) = 0;
};

inline constexpr GUID IID_ICoreWebView2Settings6 = {
    0x11CB3ACD, 0x9BC8, 0x43B8, {0x83, 0xBF, 0xF4, 0x07, 0x53, 0x71, 0x4F, 0x87}};
// Slots 31-32.
struct ICoreWebView2Settings6 : ICoreWebView2Settings5 {
  virtual HRESULT STDMETHODCALLTYPE get_IsSwipeNavigationEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL enabled) = 0;
};

// Slots 33-34. HiddenPdfToolbarItems uses the enumeration without named values, so its bits are
// passed as a cast integer.
struct ICoreWebView2Settings7 : ICoreWebView2Settings6 {
  virtual HRESULT STDMETHODCALLTYPE get_HiddenPdfToolbarItems(
      COREWEBVIEW2_PDF_TOOLBAR_ITEMS* items) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_HiddenPdfToolbarItems(
      COREWEBVIEW2_PDF_TOOLBAR_ITEMS items) = 0;
};

struct ICoreWebView2Settings8 : ICoreWebView2Settings7 {
  virtual HRESULT STDMETHODCALLTYPE get_IsReputationCheckingRequired(BOOL* required) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsReputationCheckingRequired(BOOL required) = 0;
};

inline constexpr GUID IID_ICoreWebView2Settings9 = {
    0x0528A73B, 0xE92D, 0x49F4, {0x92, 0x7A, 0xE5, 0x47, 0xDD, 0xDA, 0xA3, 0x7D}};
// Slots 37-38: 35 entries through Settings8, then this pair.
struct ICoreWebView2Settings9 : ICoreWebView2Settings8 {
  virtual HRESULT STDMETHODCALLTYPE get_IsNonClientRegionSupportEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsNonClientRegionSupportEnabled(BOOL enabled) = 0;
};

// put_Cancel(TRUE) inside the handler stops the navigation. get_Uri returns a string the caller
// frees, and NavigationId ties this event to its completion.
struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* redirected) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RequestHeaders(
      ICoreWebView2HttpRequestHeaders** headers) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) = 0;
};

// When IsSuccess is FALSE, WebErrorStatus gives the reason, but its type has no named values here,
// so only its integer is available.
struct ICoreWebView2NavigationCompletedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) = 0;
};

// put_Handled(TRUE) keeps the runtime from opening a window of its own, while put_NewWindow
// instead hands it a view to load into. GetDeferral lets this choice wait until Complete is
// called.
struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WindowFeatures(
      ICoreWebView2WindowFeatures** features) = 0;
};

// The reply goes in through put_Response. With a deferral, the handler can return first, set the
// response later, and then call Complete.
struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ResourceContext(
      COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) = 0;
};

struct ICoreWebView2WebResourceRequest : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) = 0;
};

// GetHeader returns one value for a name, while GetHeaders and GetIterator walk through every
// value with the iterator, which is how repeated names are seen.
struct ICoreWebView2HttpRequestHeaders : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHeaders(
      LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** iterator) = 0;
  virtual HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIterator(
      ICoreWebView2HttpHeadersCollectionIterator** iterator) = 0;
};

// GetCurrentHeader hands out two strings, and the caller frees both. MoveNext sets has_next to
// FALSE after the last header, so a loop checks HasCurrentHeader before reading.
struct ICoreWebView2HttpHeadersCollectionIterator : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has_next) = 0;
};

// Built by the environment's CreateWebResourceResponse and given to a request with put_Response;
// its setters can still change the body, status and reason.
struct ICoreWebView2WebResourceResponse : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_StatusCode(int status) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) = 0;
};

// Complete is called once the deferred decision is done, and until then the runtime holds the
// event open.
struct ICoreWebView2Deferral : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Complete() = 0;
};

// get_WebMessageAsJson works for any message, while TryGetWebMessageAsString returns a failed
// HRESULT when the page posted something other than a string.
struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) = 0;
};

// Per-frame events are registered on the frame from get_Frame: first on the base interface, then,
// through IID_ICoreWebView2Frame2, on its navigation and message events.
struct ICoreWebView2FrameCreatedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Frame(ICoreWebView2Frame** frame) = 0;
};

// One iframe, from its creation to its Destroyed event, through its navigations.
struct ICoreWebView2Frame : IUnknown {  // slots 3-10
  // Frame slots 3-10; add_Destroyed at 8 marks the last event a frame delivers.
  virtual HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NameChanged(
      ICoreWebView2FrameNameChangedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NameChanged(EventRegistrationToken token) = 0;
  // origins points to origins_count entries, and the object is offered only to documents in this
  // frame whose origin is among them.
  virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScriptWithOrigins(LPCWSTR name, VARIANT* object,
                                                                     UINT32 origins_count,
                                                                     LPCWSTR* origins) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_Destroyed(ICoreWebView2FrameDestroyedEventHandler* handler,
                                                  EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_Destroyed(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsDestroyed(BOOL* destroyed) = 0;
};

inline constexpr GUID IID_ICoreWebView2Frame2 = {
    0x7A6A5834, 0xD185, 0x4DBF, {0xB6, 0x3F, 0x4A, 0x9B, 0xC4, 0x31, 0x07, 0xD4}};
// Reached with QueryInterface from the frame. Its 13 methods fill slots 11-23, so Frame3 starts at
// 24.
struct ICoreWebView2Frame2 : ICoreWebView2Frame {  // slots 11-23
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(
      ICoreWebView2FrameNavigationStartingEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(
      ICoreWebView2FrameContentLoadingEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(
      ICoreWebView2FrameNavigationCompletedEventHandler* handler,
      EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(
      ICoreWebView2FrameDOMContentLoadedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken token) = 0;
  // ExecuteScript and the post methods act on this frame's document only, and use the same
  // completion handler type as the view's ExecuteScript.
  virtual HRESULT STDMETHODCALLTYPE ExecuteScript(
      LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
      ICoreWebView2FrameWebMessageReceivedEventHandler* handler,
      EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) = 0;
};

// _3 to _6 are never called: placeholders keep the slot count of each.
struct ICoreWebView2Frame3 : ICoreWebView2Frame2 {  // slots 24-25
  virtual HRESULT STDMETHODCALLTYPE unused_24() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_25() = 0;
};
struct ICoreWebView2Frame4 : ICoreWebView2Frame3 {  // slot 26
  virtual HRESULT STDMETHODCALLTYPE unused_26() = 0;
};
struct ICoreWebView2Frame5 : ICoreWebView2Frame4 {  // slot 27
  virtual HRESULT STDMETHODCALLTYPE unused_27() = 0;
};
struct ICoreWebView2Frame6 : ICoreWebView2Frame5 {  // slots 28-29
  virtual HRESULT STDMETHODCALLTYPE unused_28() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_29() = 0;
};

// Frames inside frames.
inline constexpr GUID IID_ICoreWebView2Frame7 = {
    0x3598CFA2, 0xD85D, 0x5A9F, {0x92, 0x28, 0x4D, 0xDE, 0x1F, 0x59, 0xEC, 0x64}};
// These two land at 30-31 because Frame3 to Frame6 add 2+1+1+2 = 6 slots after 23. Querying a
// frame for this IID fails on a runtime without it.
struct ICoreWebView2Frame7 : ICoreWebView2Frame6 {  // slots 30-31
  virtual HRESULT STDMETHODCALLTYPE add_FrameCreated(
      ICoreWebView2FrameChildFrameCreatedEventHandler* handler, EventRegistrationToken* token) = 0;
  // Takes the token that add_FrameCreated at slot 30 filled.
  virtual HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken token) = 0;
};

}  // namespace nuvra::win32
