(function () {
  // A copy whose members are defined by value alone (neither writable, enumerable nor
  // configurable), frozen at every level.
  function fixed(value) {
    if (value === null || typeof value !== 'object') {
      return value;
    }
    const object = Array.isArray(value) ? [] : {};
    for (const name of Object.keys(value)) {
      Object.defineProperty(object, name, { value: fixed(value[name]) });
    }
    return Object.freeze(object);
  }
  Object.defineProperty(window.__NUVRA_INTERNALS__, '__NUVRA_PATTERN__', {
    value: fixed(__TEMPLATE_pattern__),
  });
})();
