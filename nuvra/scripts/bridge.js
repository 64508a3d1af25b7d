(function () {
  // Kept here and nowhere else: no global holds the key.
  const invokeKey = __TEMPLATE_invoke_key__;
  const scheme = __TEMPLATE_scheme__;
  const internals = window.__NUVRA_INTERNALS__;
  const fallbackWarning = 'IPC custom protocol failed, Nuvra will now use the postMessage interface instead';

  // Set when the "ipc" scheme failed once; stays set for the life of the document.
  let customProtocolIpcFailed = false;

  function replacer(key, value) {
    if (value !== null && typeof value === 'object') {
      if ('__NUVRA_TO_IPC_KEY__' in value) {
        return value.__NUVRA_TO_IPC_KEY__();
      }
      if (value instanceof Map) {
        return Object.fromEntries(value.entries());
      }
      if (value instanceof Uint8Array) {
        return Array.from(value);
      }
      if (value instanceof ArrayBuffer) {
        return Array.from(new Uint8Array(value));
      }
    }
    return value;
  }

  function encode(payload) {
    if (payload instanceof ArrayBuffer || ArrayBuffer.isView(payload)) {
      return { contentType: 'application/octet-stream', body: payload };
    }
    // An Array is no request body: sent as it is, it would go as the text of its numbers.
    if (Array.isArray(payload)) {
      return { contentType: 'application/octet-stream', body: new Uint8Array(payload) };
    }
    return { contentType: 'application/json', body: JSON.stringify(payload, replacer) };
  }

  function readAnswer(response, message) {
    const id = response.headers.get('Nuvra-Response') === 'ok' ? message.callback : message.error;
    const kind = (response.headers.get('Content-Type') || '').split(',')[0];
    let reading;
    if (kind === 'application/json') {
      reading = response.json();
    } else if (kind === 'text/plain') {
      reading = response.text();
    } else {
      reading = response.arrayBuffer();
    }
    return reading.then((value) => [id, value]);
  }

  function requestByScheme(message) {
    const { contentType, body } = encode(message.payload);
    const options = message.options;
    const headers = new Headers(options && options.headers ? options.headers : {});
    headers.set('Content-Type', contentType);
    headers.set('Nuvra-Callback', String(message.callback));
    headers.set('Nuvra-Error', String(message.error));
    headers.set('Nuvra-Invoke-Key', invokeKey);
    return fetch(scheme + '://ipc.localhost/' + encodeURIComponent(message.cmd), {
      method: 'POST',
      body,
      headers,
    });
  }

  function fallBack(message, failure) {
    console.warn(fallbackWarning, failure);
    customProtocolIpcFailed = true;
    sendByChannel(message);
  }

  // A failure while the request is built or sent falls back at once, like one of its answer.
  function sendByScheme(message) {
    let sending;
    try {
      sending = requestByScheme(message);
    } catch (failure) {
      fallBack(message, failure);
      return;
    }
    Promise.resolve(sending)
      .then((response) => readAnswer(response, message))
      .then(
        ([id, value]) => internals.runCallback(id, value),
        (failure) => fallBack(message, failure),
      );
  }

  // The message cannot be posted at all (a payload that no JSON holds, say): its promise is
  // rejected with the reason, and neither callback is left behind.
  function sendByChannel(message) {
    try {
      window.ipc.postMessage(channelText(message));
    } catch (failure) {
      internals.runCallback(message.error, failure);
    }
  }

  function channelText(message) {
    const options = Object.assign({}, message.options, {
      customProtocolIpcBlocked: customProtocolIpcFailed,
    });
    return encode({
      cmd: message.cmd,
      callback: message.callback,
      error: message.error,
      options,
      payload: message.payload,
      __NUVRA_INVOKE_KEY__: invokeKey,
    }).body;
  }

  Object.defineProperty(internals, 'postMessage', {
    value: function postMessage(message) {
      if (customProtocolIpcFailed) {
        sendByChannel(message);
      } else {
        sendByScheme(message);
      }
    },
  });
})();
