const clickableTags = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY']);
const clickableRoles = new Set([
  'button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option',
]);

function isClickable(element) {
  if (clickableTags.has(element.tagName)) {
    return true;
  }
  const editable = element.getAttribute('contenteditable');
  if (editable !== null && editable !== 'false') {
    return true;
  }
  const tabindex = element.getAttribute('tabindex');
  if (tabindex !== null && tabindex !== '-1') {
    return true;
  }
  const role = element.getAttribute('role');
  return role !== null && clickableRoles.has(role);
}

function isDragRegion(event) {
  for (const element of event.composedPath()) {
    if (!(element instanceof HTMLElement)) {
      continue;
    }
    const value = element.getAttribute('data-nuvra-drag-region');
    if (value === null) {
      if (isClickable(element)) {
        return false;
      }
      continue;
    }
    if (value === 'false') {
      return false;
    }
    if (value === 'deep') {
      return true;
    }
    if (value === '' || value === 'true') {
      return element === event.target;
    }
  }
  return false;
}

document.addEventListener('mousedown', (event) => {
  if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2) || !isDragRegion(event)) {
    return;
  }
  event.preventDefault();
  event.stopImmediatePropagation();
  const command = event.detail === 2 ? 'internal_toggle_maximize' : 'start_dragging';
  window.__NUVRA_INTERNALS__.invoke('plugin:window|' + command);
});
