(function () {
  const internals = window.__NUVRA_INTERNALS__;
  const scheme = __TEMPLATE_scheme__;
  const callbacks = new Map();
  const waiting = [];
  let waitTimer = null;

  function define(name, value) {
    Object.defineProperty(internals, name, { value });
  }

  function newId() {
    const draw = new Uint32Array(1);
    do {
      window.crypto.getRandomValues(draw);
    } while (callbacks.has(draw[0]));
    return draw[0];
  }

  function transformCallback(callback, once) {
    const id = newId();
    callbacks.set(id, (data) => {
      if (once) {
        callbacks.delete(id);
      }
      return callback && callback(data);
    });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id);
    if (callback) {
      callback(data);
    } else {
      console.warn('[NUVRA] no callback registered under id ' + id + '; its answer is dropped');
    }
  }

  function flushWaiting() {
    if (!('ipc' in internals)) {
      return;
    }
    clearInterval(waitTimer);
    waitTimer = null;
    for (const message of waiting.splice(0)) {
      internals.ipc(message);
    }
  }

  function send(message) {
    if (waiting.length === 0 && 'ipc' in internals) {
      internals.ipc(message);
      return;
    }
    waiting.push(message);
    if (waitTimer === null) {
      waitTimer = setInterval(flushWaiting, 50);
    }
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = transformCallback((value) => {
        unregisterCallback(error);
        resolve(value);
      }, true);
      const error = transformCallback((value) => {
        unregisterCallback(callback);
        reject(value);
      }, true);
      send({ cmd, callback, error, payload, options });
    });
  }

  function convertFileSrc(path, protocol = 'asset') {
    return scheme + '://' + protocol + '.localhost/' + encodeURIComponent(path);
  }

  define('convertFileSrc', convertFileSrc);
  define('transformCallback', transformCallback);
  define('unregisterCallback', unregisterCallback);
  define('runCallback', runCallback);
  define('callbacks', callbacks);
  define('invoke', invoke);
})();
