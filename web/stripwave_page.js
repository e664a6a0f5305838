// stripwave in the page: a card of the library or a .bin file, the command line's settings,
// the program's own run in the core, the WAV played with Web Audio and offered for download.
import { fileArgument, readChosenFile, runInFolder, setDownload, stringList } from './files.js';
import { element, showRun } from './view.js';

// The settings as the program's options, in the order its usage lists them.
function optionsOf(form) {
  const options = [];
  if (form.rate.value) options.push(form.rate.value);
  if (form.slower.value) options.push(form.slower.value);
  for (const name of ['longerpilot', 'noemptytrail', 'iosilence']) {
    if (form[name].checked) options.push(`-${name}`);
  }
  if (form.bits.value) options.push(form.bits.value);
  return options;
}

function choice(name, entries, t) {
  const select = element('select', { name });
  for (const [value, label] of entries) select.append(element('option', { value }, t[label] ?? label));
  return select;
}

export function mountStripwave(root, { core, t }) {
  const names = (nonumbers) => {
    const list = core.stripwaveLibraryNames(nonumbers);
    const copy = Array.from({ length: list.size() }, (_, i) => list.get(i));
    list.delete();
    return copy;
  };
  const form = element('form', { class: 'tool-form' });
  const card = element('select', { name: 'card', 'aria-label': t.swLibrary });
  const fillCards = () => {
    const chosen = card.selectedIndex;
    card.replaceChildren(...names(form.nonumbers?.checked ?? false).map(
      (name, i) => element('option', { value: String(i) }, `#${String(i + 1).padStart(3, '0')}: ${name}`)));
    card.selectedIndex = Math.max(chosen, 0);
  };
  const file = element('input', { type: 'file', name: 'file', accept: '.bin' });
  form.append(
    element('fieldset', {},
      element('legend', {}, t.swSource),
      element('label', {}, element('input', { type: 'radio', name: 'source', value: 'library', checked: '' }), t.swLibrary),
      card,
      element('label', {}, element('input', { type: 'radio', name: 'source', value: 'file' }), t.swFile),
      file),
    element('fieldset', {},
      element('legend', {}, t.swSettings),
      element('label', {}, t.swRate, ' ', choice('rate', [['', '48000 Hz'], ['-44k', '44100 Hz (-44k)'], ['-32k', '32000 Hz (-32k)']], t)),
      element('label', {}, t.swBits, ' ', choice('bits', [['', '16 bit'], ['-8bit', '8 bit (-8bit)']], t)),
      element('label', {}, t.swSpeed, ' ', choice('slower', [['', 'swNormal'], ['-slower', 'swSlower'], ['-slowest', 'swSlowest']], t)),
      ...['longerpilot', 'noemptytrail', 'iosilence', 'nonumbers'].map((name) => element('label', {},
        element('input', { type: 'checkbox', name }), t[`sw${name[0].toUpperCase()}${name.slice(1)}`]))),
    element('button', { type: 'submit', name: 'render' }, t.swRender));
  const result = element('div', { class: 'result', hidden: '' });
  const play = element('button', { type: 'button', name: 'play' }, t.swPlay);
  const link = element('a', { class: 'download', hidden: '' }, t.download);
  root.append(form, result);
  fillCards();
  form.nonumbers.addEventListener('change', fillCards);
  file.addEventListener('change', () => { form.source.value = 'file'; });
  card.addEventListener('change', () => { form.source.value = 'library'; });

  let wav = null;
  let playing = null;
  const stop = () => {
    playing?.stop();
    playing = null;
    play.textContent = t.swPlay;
  };
  play.addEventListener('click', async () => {
    if (playing) return stop();
    const context = new AudioContext();
    const source = context.createBufferSource();
    source.buffer = await context.decodeAudioData(wav.slice().buffer);
    source.connect(context.destination);
    source.onended = () => { if (playing === source) stop(); context.close(); };
    source.start();
    playing = source;
    play.textContent = t.swStop;
  });

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    stop();
    let name;
    let image;
    if (form.source.value === 'file') {
      const chosen = file.files[0];
      if (!chosen) {
        showRun(result, t, { message: t.swNoFile });
        return;
      }
      name = chosen.name;
      image = await readChosenFile(chosen);
    } else {
      const entry = Number(card.value);
      name = `${names(form.nonumbers.checked)[entry]}.bin`;
      image = core.stripwaveLibraryImage(entry);
    }
    const args = [fileArgument(name), ...optionsOf(form)];
    const list = stringList(core, args);
    const { result: run, files } = runInFolder(core, { [name]: image }, () => core.runStripwave(list));
    list.delete();
    const [wavName] = Object.keys(files);
    wav = wavName ? files[wavName] : null;
    const extras = [];
    if (wav) {
      setDownload(link, wav, wavName, 'audio/wav');
      link.textContent = `${t.download} ${wavName}`;
      extras.push(element('p', { class: 'actions' }, play, ' ', link));
    }
    showRun(result, t, { command: ['stripwave', ...args], status: run.status, output: run.output, extras });
  });
}
