// The page's Upgrade tool: an images folder chosen or dropped, read by the program's own loader
// in the core (its start-up message when the wizard would not open, and every finding of its
// check), then the wizard's pages as the program lays them out, the MIDI output chosen from
// Web MIDI's list, the check message, and the transfer on the data file's own schedule.

import { TEXTS } from './upgrade_texts.js';
import { filesFromPicker, filesFromDrop } from './folder_files.js';
import { requestMidi, listOutputs } from './midi_output.js';
import { runTransfer } from './transfer_runner.js';
import { findOversizedMessages, formatTimeLeft } from './transfer_plan.js';

const LANGUAGE_INDEX = { ja: 0, en: 1 };

// Templates with a part of their own in the page.
const TEMPLATE_DRIVER_SETTINGS = 109; // page 4: the MIDI output
const TEMPLATE_CONNECTION = 110; // page 5: OK sends the check message
const TEMPLATE_CONFIRMATION = 111; // page 6: the check message again every 2800 ms
const TEMPLATE_START = 113; // page 8: last question before the transfer
const TEMPLATE_UPGRADING = 114; // page 9: the transfer
const CHECK_REPEAT_MS = 2800;
const ID_DEVICE_LIST = 1002;
const ID_PROGRESS = 1010;
const ROLE_HEADING_BOLD = 2;
const ROLE_HEADING = 3;
const ROLE_CAUTION_LABEL = 5;

// The answers each template offers: [yes, no] keys of TEXTS, null for none.
function buttonsOf(templateId) {
  if ([107, 108, 109, 110].includes(templateId)) return ['ok', 'cancel'];
  if (templateId === TEMPLATE_UPGRADING) return [null, null];
  if ([116, 118, 120].includes(templateId)) return ['ok', null];
  return ['yes', 'no'];
}

const cp932 = new TextDecoder('shift_jis');
const decode = (bytes) => cp932.decode(bytes);

function element(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (name === 'className') node.className = value;
    else node.setAttribute(name, value);
  }
  node.append(...children);
  return node;
}

function place(node, rect) {
  Object.assign(node.style, {
    position: 'absolute',
    left: `${rect.left}px`,
    top: `${rect.top}px`,
    width: `${rect.width}px`,
    height: `${rect.height}px`,
  });
  return node;
}

// The height a label of the pages needs for a CP932 text at a width, as this page sets it:
// the measure of the core's check.
function makeMeasure(root) {
  const probe = element('div', { className: 'upgrade-measure upgrade-text' });
  root.append(probe);
  return (bytes, width) => {
    probe.style.width = `${width}px`;
    probe.textContent = decode(bytes);
    return probe.offsetHeight;
  };
}

// The tool's look, once per document.
function addStyle() {
  if (document.getElementById('upgrade-style')) return;
  const link = element('link', { rel: 'stylesheet', id: 'upgrade-style', href: new URL('./upgrade.css', import.meta.url).href });
  document.head.append(link);
}

export function mountUpgrade(rootElement, { core, lang }) {
  addStyle();
  const t = TEXTS[lang] || TEXTS.en;
  const language = LANGUAGE_INDEX[lang] ?? LANGUAGE_INDEX.en;
  const picker = element('input', { type: 'file', webkitdirectory: '', multiple: '', id: 'upgrade-folder' });
  const dropZone = element('div', { className: 'upgrade-drop', id: 'upgrade-drop' }, t.dropFolder);
  const problems = element('div', { className: 'upgrade-problems', id: 'upgrade-problems' });
  const note = element('div', { className: 'upgrade-note', id: 'upgrade-note', role: 'status' });
  const wizard = element('div', { className: 'upgrade-wizard', id: 'upgrade-wizard' });
  rootElement.replaceChildren(
    element('h2', {}, t.title),
    element('label', { className: 'upgrade-pick' }, t.pickFolder, ' ', picker),
    dropZone,
    problems,
    note,
    wizard,
  );
  const measure = makeMeasure(rootElement);

  // The state of one folder's wizard.
  let folder = null;
  let midi = null; // {access} once asked for
  let chosenOutput = null;
  let leavePage = () => {}; // ends what the shown page started (the check timer)
  let oversizeAccepted = false;

  function showFindings(check) {
    problems.append(element('h3', {}, t.findings));
    if (check.findings.length === 0) problems.append(element('p', {}, t.noFindings));
    const list = element('ul', { className: 'upgrade-findings' });
    for (const finding of check.findings) {
      list.append(element('li', { className: `upgrade-${finding.severity}` }, finding.text));
    }
    problems.append(list);
  }

  async function openFolder(files) {
    leavePage();
    problems.replaceChildren();
    note.replaceChildren();
    wizard.replaceChildren();
    if (folder) folder.delete();
    folder = new core.UpgradeFolder();
    for (const { path, file } of files) folder.addFile(path, new Uint8Array(await file.arrayBuffer()));
    const problem = folder.load(language);
    if (problem) {
      problems.append(element('p', { className: 'upgrade-error', id: 'upgrade-startup-problem' },
        `${t.folderProblem} ${decode(problem.message)}`));
    }
    showFindings(folder.check(measure));
    if (!problem) showPage(1);
  }

  async function ensureMidi() {
    if (!midi) midi = await requestMidi();
    return midi;
  }

  function drawFigures(page, frame) {
    page.figureSlots.forEach((slot, slotIndex) => {
      let shown = 0;
      const canvas = place(element('canvas', { className: 'upgrade-figure', 'data-slot': slotIndex }), slot.area);
      canvas.width = slot.area.width;
      canvas.height = slot.area.height;
      frame.append(canvas);
      const draw = async () => {
        const context = canvas.getContext('2d');
        context.clearRect(0, 0, canvas.width, canvas.height);
        const file = folder.picture(slot.pictureId, shown);
        const drawn = slot.drawn[shown];
        if (!file || !drawn || drawn.width <= 0 || drawn.height <= 0) return; // the slot stays blank
        const bitmap = await createImageBitmap(new Blob([file], { type: 'image/bmp' }));
        context.drawImage(bitmap, drawn.left - slot.area.left, drawn.top - slot.area.top, drawn.width, drawn.height);
      };
      // The stepping buttons of the slot ("<<", ">>").
      const [previous, next] = [0, 1].map((k) => frame.querySelector(`[data-id="${slotIndex === 0 ? 1011 + k : 1013 + k}"]`));
      const step = (by) => {
        shown = Math.min(Math.max(shown + by, 0), slot.drawn.length - 1);
        if (previous) previous.disabled = shown === 0;
        if (next) next.disabled = shown === slot.drawn.length - 1;
        draw();
      };
      if (previous) previous.onclick = () => step(-1);
      if (next) next.onclick = () => step(1);
      step(0);
    });
  }

  function makeControl(control) {
    const text = decode(control.text);
    if (control.kind === 'button') return element('button', { type: 'button' }, text);
    if (control.kind === 'progress') return element('progress', { max: '100', value: '0' });
    if (control.kind === 'combo') return element('select', {});
    if (control.kind === 'frame') return element('div', { className: 'upgrade-frame' });
    const heading = control.role === ROLE_HEADING || control.role === ROLE_HEADING_BOLD;
    const classes = ['upgrade-text'];
    if (heading) classes.push('upgrade-heading');
    if (control.role === ROLE_HEADING_BOLD) classes.push('upgrade-bold');
    if (control.role === ROLE_CAUTION_LABEL) classes.push('upgrade-nowrap');
    return element('div', { className: classes.join(' ') }, text);
  }

  function showPage(number) {
    leavePage();
    leavePage = () => {};
    const page = folder.page(number, measure);
    const frame = element('div', { className: 'upgrade-page', 'data-page': String(number) });
    Object.assign(frame.style, { position: 'relative', width: `${page.client.width}px`, height: `${page.client.height}px` });
    for (const control of page.controls) {
      if (control.hidden) continue;
      const node = place(makeControl(control), control.rect);
      node.dataset.id = String(control.id);
      frame.append(node);
    }
    drawFigures(page, frame);
    const [yesKey, noKey] = buttonsOf(page.templateId);
    const yes = yesKey && element('button', { type: 'button', id: 'upgrade-yes' }, t[yesKey]);
    const no = noKey && element('button', { type: 'button', id: 'upgrade-no' }, t[noKey]);
    const answers = element('div', { className: 'upgrade-answers' }, ...[yes, no].filter(Boolean));
    wizard.replaceChildren(frame, answers);
    const go = (target) => {
      const next = folder.goToPage(target);
      if (!next) return;
      if (next.close) {
        leavePage();
        wizard.replaceChildren(element('p', { id: 'upgrade-closed' }, t.close));
      } else showPage(next.page);
    };
    if (no) no.onclick = () => go(page.no);
    if (yes) yes.onclick = () => go(page.yes);

    if (page.templateId === TEMPLATE_DRIVER_SETTINGS) setUpOutputChoice(frame, yes);
    if (page.templateId === TEMPLATE_CONNECTION && yes) {
      yes.onclick = () => {
        sendCheckMessage();
        go(page.yes);
      };
    }
    if (page.templateId === TEMPLATE_CONFIRMATION) {
      const timer = setInterval(sendCheckMessage, CHECK_REPEAT_MS);
      leavePage = () => clearInterval(timer);
    }
    if (page.templateId === TEMPLATE_START) warnOfOversizedMessages(frame, yes);
    if (page.templateId === TEMPLATE_UPGRADING) transfer(frame, () => go(page.yes));
  }

  async function setUpOutputChoice(frame, yes) {
    const select = frame.querySelector(`[data-id="${ID_DEVICE_LIST}"]`) || element('select');
    select.id = 'upgrade-output';
    yes.disabled = true;
    const result = await ensureMidi();
    if (result.problem) {
      note.replaceChildren(element('p', { className: 'upgrade-error', id: 'upgrade-midi-problem' }, t[result.problem] + (result.detail || '')));
      return;
    }
    const outputs = listOutputs(result.access);
    select.replaceChildren(...outputs.map((o, i) => element('option', { value: String(i) }, o.name)));
    if (outputs.length === 0) {
      note.replaceChildren(element('p', { className: 'upgrade-error', id: 'upgrade-midi-problem' }, t.noOutputs));
      return;
    }
    const known = outputs.findIndex((o) => chosenOutput && o.id === chosenOutput.id);
    select.value = String(Math.max(known, 0));
    yes.disabled = false;
    const choose = () => {
      chosenOutput = outputs[Number(select.value)].output;
    };
    select.onchange = choose;
    choose();
  }

  function sendCheckMessage() {
    const message = folder.checkMessage();
    if (message && chosenOutput && chosenOutput.state !== 'disconnected') chosenOutput.send(message);
  }

  function warnOfOversizedMessages(frame, yes) {
    const oversized = findOversizedMessages(folder.schedule().messages);
    if (oversized.length === 0) return;
    const list = oversized.map((m) => `${m.index + 1} (${m.length})`).join(', ');
    const accept = element('input', { type: 'checkbox', id: 'upgrade-send-anyway' });
    accept.checked = oversizeAccepted;
    yes.disabled = !oversizeAccepted;
    accept.onchange = () => {
      oversizeAccepted = accept.checked;
      yes.disabled = !oversizeAccepted;
    };
    note.replaceChildren(
      element('p', { className: 'upgrade-warning', id: 'upgrade-oversized' }, t.oversized(list)),
      element('label', {}, accept, ' ', t.sendAnyway),
    );
  }

  async function transfer(frame, goOn) {
    note.replaceChildren();
    const schedule = folder.schedule();
    const bar = frame.querySelector(`[data-id="${ID_PROGRESS}"]`) || element('progress', { max: '100' });
    bar.id = 'upgrade-progress';
    const left = element('div', { className: 'upgrade-time-left', id: 'upgrade-time-left' });
    frame.append(left);
    const result = await runTransfer({
      access: midi.access,
      output: chosenOutput,
      schedule,
      leaveQuestion: t.leaveQuestion,
      onProgress: ({ fraction, timeLeftMs }) => {
        bar.value = Math.floor(fraction * 100);
        left.textContent = `${t.timeLeft}: ${formatTimeLeft(timeLeftMs)}`;
      },
    });
    const notes = [];
    if (result.outcome === 'disconnected') {
      notes.push(element('p', { className: 'upgrade-error', id: 'upgrade-transfer-failed' },
        folder.unpluggedText(result.port.name || chosenOutput.name), '\n',
        t.messagesGone(result.messagesSent, schedule.messages.length)));
    } else if (schedule.end === 'bad-event' || schedule.messages.length === 0) {
      notes.push(element('p', { className: 'upgrade-error', id: 'upgrade-transfer-failed' },
        schedule.messages.length === 0 ? t.noMessages : t.badTrack));
    } else {
      notes.push(element('p', { className: 'upgrade-warning', id: 'upgrade-handed-over' }, t.handedOver));
    }
    note.replaceChildren(...notes);
    goOn();
  }

  picker.addEventListener('change', () => openFolder(filesFromPicker(picker.files)));
  dropZone.addEventListener('dragover', (event) => event.preventDefault());
  dropZone.addEventListener('drop', async (event) => {
    event.preventDefault();
    openFolder(await filesFromDrop(event.dataTransfer));
  });
  return { openFolder };
}
