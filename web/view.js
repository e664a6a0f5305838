// Small helpers that build the page's elements and show what a program's run gave.

// An element with attributes and children (strings become text).
export function element(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  node.append(...children);
  return node;
}

// Shows a run in place of the last one: the command line it stands for, what the program
// printed and its exit status, the program's error messages apart, then extras (images,
// downloads). A message alone is the page's own, for a run that could not start.
export function showRun(result, t, { command, status, output = '', errors = '', message, extras = [] }) {
  result.hidden = false;
  if (message) {
    result.replaceChildren(element('p', { class: 'message', role: 'alert' }, message));
    return;
  }
  const quoted = command.map((arg) => (/^[\w.\-/+=:]+$/.test(arg) ? arg : `'${arg.replaceAll("'", "'\\''")}'`));
  result.replaceChildren(
    element('p', {}, t.commandLine, ' ', element('code', { class: 'command' }, quoted.join(' '))),
    ...(output ? [element('pre', { class: 'output' }, output)] : []),
    ...(errors ? [element('pre', { class: 'errors', role: 'alert' }, errors)] : []),
    element('p', { class: status === 0 ? 'status ok' : 'status failed' }, `${t.exitStatus}: `,
      element('span', { class: 'status-value' }, String(status))),
    ...extras);
}
