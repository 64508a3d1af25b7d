// window.ipc: the one way the page's scripts reach the web view's message channel.
Object.defineProperty(window, 'ipc', {
  value: Object.freeze(Object.defineProperty({}, 'postMessage', {
    value: function postMessage(message) {
      __TEMPLATE_post_function__(message);
    },
  })),
});
