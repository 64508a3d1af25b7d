Object.defineProperty(window.__NUVRA_INTERNALS__.plugins, 'path', {
  value: Object.defineProperties({}, {
    sep: { value: __TEMPLATE_separator__ },
    delimiter: { value: __TEMPLATE_delimiter__ },
  }),
});
