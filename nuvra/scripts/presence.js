Object.defineProperty(window, 'isNuvra', { value: true });
if (!('__NUVRA_INTERNALS__' in window)) {
  Object.defineProperty(window, '__NUVRA_INTERNALS__', { value: { plugins: {} } });
}
