// heptapak in the page: the program's window, its four buttons with their captions, on the
// program's converter in the core: open a bank, convert it either way, save the result. The
// messages are the window's; a save is a download under the name of the bank loaded.
import { readChosenFile, setDownload } from './files.js';
import { element } from './view.js';

export function mountHeptapak(root, { core, t }) {
  const converter = new core.HeptapakConverter();
  const open = element('input', { type: 'file', name: 'bank', hidden: '' });
  const button = (name, caption) => element('button', { type: 'button', name }, caption);
  const load = button('load', 'LoadSysexBank');
  const convert = button('convert', 'Convert 7>8bit');
  const reconvert = button('Reconvert', 'Convert 8>7bit');
  const save = element('a', { class: 'button', name: 'save', role: 'button', 'aria-disabled': 'true' }, 'SaveBank');
  const state = element('p', { class: 'state' });
  const message = element('p', { class: 'message', hidden: '' });
  root.append(element('p', {}, t.hpIntro), element('div', { class: 'form1' }, load, convert, reconvert, save, open),
    state, message);

  let loadedName = '';
  const say = (text, kind) => {
    message.hidden = !text;
    message.textContent = text;
    message.className = `message ${kind ?? ''}`;
    message.setAttribute('role', kind === 'error' ? 'alert' : 'status');
  };
  // SaveBank is offered once the loaded bank has been converted, as the window allows it.
  const showState = () => {
    const ready = converter.hasResult();
    save.setAttribute('aria-disabled', String(!ready));
    if (ready) {
      const bytes = converter.savedBytes();
      setDownload(save, bytes, loadedName, 'application/octet-stream');
      state.textContent = `${t.hpConverted} ${loadedName} (${bytes.length} ${t.hpBytes})`;
    } else {
      save.removeAttribute('href');
      state.textContent = converter.isLoaded() ? `${t.hpLoaded} ${loadedName}` : '';
    }
  };
  load.addEventListener('click', () => open.click());
  open.addEventListener('change', async () => {
    const file = open.files[0];
    open.value = '';
    if (!file) return;
    if (file.size > core.heptapakMaxFileLength) {
      say(core.heptapakFileTooLong(file.name), 'error');
      return;
    }
    converter.load(await readChosenFile(file));
    loadedName = file.name;
    say('');
    showState();
  });
  const run = (conversion) => {
    const outcome = conversion.call(converter);
    if (!outcome.ok) say(outcome.error, 'error');
    else say(outcome.warning, outcome.warning ? 'warning' : undefined);
    showState();
  };
  convert.addEventListener('click', () => run(converter.convert7To8));
  reconvert.addEventListener('click', () => run(converter.convert8To7));
  save.addEventListener('click', (event) => {
    if (save.getAttribute('aria-disabled') === 'true') event.preventDefault();
  });
}
