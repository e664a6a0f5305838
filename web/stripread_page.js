// stripread in the page: recordings opened as files or taken from the microphone, decoded by
// the browser at their own sample rate, read by the program's own run in the core, which
// words every swipe and refusal as the command line does; the card images are shown and
// offered for download.
import { headerSampleRate } from './audio_rate.js';
import { hexDump, readChosenFile, runInFolder, setDownload, stringList } from './files.js';
import { element, showRun } from './view.js';

// The range of rates at which Chromium's audio contexts decode.
const kLowestContextRate = 3000;
const kHighestContextRate = 768000;
// What the browser decodes files of an unknown header at (and resamples them to).
const kUnknownHeaderRate = 48000;

// The samples of an audio file at the rate its header gives: an offline context at that rate
// decodes without resampling. A rate below any context's is handed on as it is, without
// samples: the program refuses such a recording by its rate alone.
async function decodeAtOwnRate(bytes) {
  const rate = headerSampleRate(bytes) ?? kUnknownHeaderRate;
  if (rate < kLowestContextRate) return { rate, channels: [new Float32Array(0)] };
  const context = new OfflineAudioContext(1, 1, Math.min(rate, kHighestContextRate));
  const buffer = await context.decodeAudioData(bytes.slice().buffer);
  const channels = Array.from({ length: buffer.numberOfChannels }, (_, c) => buffer.getChannelData(c));
  return { rate: buffer.sampleRate, channels };
}

// Takes the microphone's signal as it is: no echo cancellation, noise suppression or gain
// control, which would bend a strip's square wave.
async function startMicrophone() {
  const stream = await navigator.mediaDevices.getUserMedia({
    audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false, channelCount: 1 },
  });
  const context = new AudioContext();
  await context.audioWorklet.addModule(new URL('./recorder_worklet.js', import.meta.url));
  const tap = new AudioWorkletNode(context, 'sample-tap');
  const chunks = [];
  tap.port.onmessage = (event) => chunks.push(event.data);
  context.createMediaStreamSource(stream).connect(tap);
  return async () => {
    stream.getTracks().forEach((track) => track.stop());
    await context.close();
    const samples = new Float32Array(chunks.reduce((n, chunk) => n + chunk.length, 0));
    let at = 0;
    for (const chunk of chunks) {
      samples.set(chunk, at);
      at += chunk.length;
    }
    return { rate: context.sampleRate, channels: [samples] };
  };
}

export function mountStripread(root, { core, t }) {
  const form = element('form', { class: 'tool-form' });
  const files = element('input', { type: 'file', name: 'recordings', multiple: '', accept: 'audio/*,.wav,.flac,.ogg,.mp3' });
  const record = element('button', { type: 'button', name: 'record' }, t.srRecord);
  form.append(
    element('fieldset', {},
      element('legend', {}, t.srOpen),
      files,
      element('p', { class: 'hint' }, t.srOpenHint),
      element('label', {}, element('input', { type: 'checkbox', name: 'all' }), t.srAll),
      element('label', {}, element('input', { type: 'checkbox', name: 'keepDoubtful' }), t.srKeepDoubtful)),
    element('p', { class: 'actions' }, element('button', { type: 'submit', name: 'read' }, t.srRead), ' ', record));
  const status = element('p', { class: 'recording', role: 'status', hidden: '' });
  const result = element('div', { class: 'result', hidden: '' });
  root.append(form, status, result);

  // Reads the recordings ([{name, decoded}] where decoded is {rate, channels} or {error}).
  const read = (recordings) => {
    const names = recordings.map((recording) => recording.name);
    for (const { name, decoded } of recordings) {
      if (decoded.error) core.stripreadAddUnreadableRecording(name, decoded.error);
      else core.stripreadAddRecording(name, decoded.rate, decoded.channels);
    }
    const args = [...(form.all.checked ? ['--all'] : []), ...(form.keepDoubtful.checked ? ['--keep-doubtful'] : []),
      '--', ...names];
    const list = stringList(core, args);
    let outcome;
    try {
      outcome = runInFolder(core, {}, () => core.runStripread(list));
    } finally {
      list.delete();
      core.stripreadClearRecordings();
    }
    const { result: run, files: images } = outcome;
    const extras = Object.entries(images).map(([name, bytes]) => {
      const link = element('a', { class: 'download' }, `${t.download} ${name}`);
      setDownload(link, bytes, name, 'application/octet-stream');
      return element('section', { class: 'image' },
        element('h3', {}, `${t.srImage} ${name} (${bytes.length} bytes)`),
        element('pre', { class: 'hex' }, hexDump(bytes)), link);
    });
    showRun(result, t, { command: ['stripread', ...args], status: run.status, output: run.output,
      errors: run.errors, extras });
  };

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (files.files.length === 0) {
      showRun(result, t, { message: t.srNoRecording });
      return;
    }
    const recordings = [];
    for (const file of files.files) {
      let decoded;
      try {
        decoded = await decodeAtOwnRate(await readChosenFile(file));
      } catch (error) {
        decoded = { error: error.message || String(error) };
      }
      recordings.push({ name: file.name, decoded });
    }
    read(recordings);
  });

  let stopMicrophone = null;
  let takes = 0;
  record.addEventListener('click', async () => {
    if (stopMicrophone) {
      const stop = stopMicrophone;
      stopMicrophone = null;
      record.textContent = t.srRecord;
      status.hidden = true;
      read([{ name: `microphone-${++takes}.wav`, decoded: await stop() }]);
      return;
    }
    try {
      stopMicrophone = await startMicrophone();
    } catch (error) {
      showRun(result, t, { message: `${t.srMicRefused} ${error.message || error.name}` });
      return;
    }
    record.textContent = t.srStopRecording;
    status.textContent = t.srRecording;
    status.hidden = false;
  });
}
