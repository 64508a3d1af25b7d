(function () {
  function labelled(label) {
    return Object.defineProperty({}, 'label', { value: label });
  }
  Object.defineProperty(window.__NUVRA_INTERNALS__, 'metadata', {
    value: Object.defineProperties({}, {
      currentWindow: { value: labelled(__TEMPLATE_window_label__) },
      currentWebview: { value: labelled(__TEMPLATE_webview_label__) },
    }),
  });
})();
