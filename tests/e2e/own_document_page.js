// The window's own document, a page of the site that sends itself to about:srcdoc as it loads
// (a meta refresh, which replaces its history entry): each document reports that it is shown and
// that it loaded, then keeps reporting that it still runs.
(function () {
  'use strict';
  const SITE = 'https://korvane.halvex.com';
  const id = Math.random().toString(36).slice(2);
  function report(kind, values) {
    const body = JSON.stringify(Object.assign({ kind, id, href: location.href }, values));
    return fetch(SITE + '/report', { method: 'POST', body, cache: 'no-store' }).catch(() => {});
  }
  report('own-shown', {});
  addEventListener('load', () => {
    report('own-loaded', {});
    let n = 0;
    setInterval(() => report('own-tick', { n: n++ }), 100);
  });
})();
