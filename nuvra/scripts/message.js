(function () {
  const internals = window.__NUVRA_INTERNALS__;
  const pattern = internals.__NUVRA_PATTERN__.pattern;
  // The origin of the frame that checks messages under the isolation pattern.
  const isolationOrigin = __TEMPLATE_isolation_origin__;

  Object.defineProperty(internals, 'ipc', {
    value: function ipc(message) {
      if (pattern === 'isolation') {
        const frame = document.querySelector('iframe[data-nuvra-isolation]');
        if (frame && frame.contentWindow) {
          frame.contentWindow.postMessage(message, isolationOrigin);
        }
        return;
      }
      internals.postMessage(message);
    },
  });
})();
