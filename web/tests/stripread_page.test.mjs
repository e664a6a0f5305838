// stripread's tab as a user clicks it: recordings that stripwave made, opened as files, give
// the command line's lines, refusals, exit status and card images, in both languages; a take
// from the microphone is read too.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  filesIn, finishPage, locales, openPage, removeFolder, runProgram, scratchFolder, servePage, startBrowser,
  wavFile, wavSamples, writeFile,
} from './page_fixture.mjs';

const served = servePage();
let made;  // the recordings: {name: bytes}
const recordings = scratchFolder();

// A card of 1000 bytes (no padding: its length is sure) and the library's second card (padded).
function makeRecordings() {
  const long = Buffer.from(Array.from({ length: 1000 }, (_, i) => (i * 37 + 11) & 0xff));
  writeFile(recordings, 'long.bin', long);
  const render = (args) => assert.equal(runProgram('stripwave', args, recordings).status, 0);
  render(['long.bin', '-iosilence']);
  const longWav = readFileSync(path.join(recordings, 'long.wav'));
  render(['-gimmebins', '-nonumbers']);
  const card = readFileSync(path.join(recordings, 'strimelo_folk-1_the_miller.bin'));
  writeFile(recordings, 'card.bin', card);
  render(['card.bin', '-iosilence']);
  const cardWav = readFileSync(path.join(recordings, 'card.wav'));
  render(['card.bin', '-44k', '-8bit', '-iosilence']);
  const card8 = readFileSync(path.join(recordings, 'card.wav'));
  writeFile(recordings, 'slow.bin', long);
  render(['slow.bin', '-32k', '-slowest', '-iosilence']);
  execFileSync('sox', ['slow.wav', 'take.flac'], { cwd: recordings });
  writeFile(recordings, 'medium.bin', long);
  render(['medium.bin', '-slower', '-iosilence']);
  execFileSync('lame', ['--quiet', '-b', '320', '--resample', '44.1', 'medium.wav', 'take.mp3'], { cwd: recordings });
  execFileSync('sox', ['slow.wav', 'vorbis.ogg'], { cwd: recordings });
  const samples = wavSamples(longWav);
  return {
    'long.wav': longWav,
    'card.wav': card8,
    'take.flac': readFileSync(path.join(recordings, 'take.flac')),
    'take.mp3': readFileSync(path.join(recordings, 'take.mp3')),
    'vorbis.ogg': readFileSync(path.join(recordings, 'vorbis.ogg')),
    'cut.wav': wavFile(samples.slice(0, Math.floor(samples.length * 0.6)), 48000),
    'silence.wav': wavFile(Array(48000).fill(0), 48000),
    'low.wav': wavFile(Array(1000).fill(0), 1000),
    'x.bin': longWav,
    'two.wav': wavFile([...samples, ...wavSamples(cardWav)], 48000),
    'broken.wav': Buffer.from('RIFF....WAVEthis is not audio'),
  };
}

before(() => {
  made = makeRecordings();
});
after(() => removeFolder(recordings));

// [recording, options, the rate it is read at (null: none), exit status, a piece of what the
//  program says, whether the command line says it in the same words (a recording the browser
//  cannot decode has the browser's reason, not libsndfile's)]
const rows = [
  ['long.wav', [], 48000, 0, 'long.wav: swipe at 0.200 s, forward, 12000 bit/s, speed varies 0.0 %, 1000 bytes, confidence 100 % -> long.bin', true],
  ['card.wav', [], 44100, 4, 'may be missing at its end -> card.bin', true],
  ['take.flac', [], 32000, 0, '1000 bytes, confidence 100 % -> take.bin', true],
  // Lossy: the browser's decoder and libsndfile's give other samples, so other margins.
  ['take.mp3', [], 44100, 0, '1000 bytes, confidence', false],
  ['vorbis.ogg', [], 32000, 0, '1000 bytes, confidence', false],
  ['cut.wav', [], 48000, 1, 'stripread: no card image in cut.wav: the swipe at 0.200 s breaks off at byte', true],
  ['silence.wav', [], 48000, 1, 'stripread: no strip found in silence.wav', true],
  ['low.wav', [], 1000, 1, 'stripread: cannot read low.wav: its sample rate of 1000 Hz is too low for any strip (4000 Hz or more)', true],
  ['x.bin', [], 48000, 1, 'stripread: x.bin: the card image would replace the recording itself', true],
  ['two.wav', ['--all'], 48000, 4, ' -> two-2.bin', true],
  ['broken.wav', [], null, 1, 'stripread: cannot read broken.wav: ', false],
];

// What the page's run showed: exit status, output, errors and the images offered.
async function shownRun(page) {
  await page.locator('#stripread .result .status-value').waitFor();
  return page.locator('#stripread .result').evaluate(async (result) => {
    const images = {};
    for (const link of result.querySelectorAll('a.download')) {
      images[link.download] = Array.from(new Uint8Array(await (await fetch(link.href)).arrayBuffer()));
    }
    return {
      status: Number(result.querySelector('.status-value').textContent),
      rates: Array.from(result.querySelectorAll('.rates li'), (item) => item.textContent),
      output: result.querySelector('pre.output')?.textContent ?? '',
      errors: result.querySelector('pre.errors')?.textContent ?? '',
      images,
    };
  });
}

async function read(page, name, options) {
  await page.locator('#stripread input[name="recordings"]').setInputFiles({ name, mimeType: 'audio/wav', buffer: made[name] });
  await page.locator('#stripread input[name="all"]').setChecked(options.includes('--all'));
  await page.locator('#stripread .result').evaluate((result) => result.replaceChildren());
  await page.locator('#stripread button[name="read"]').click();
  return shownRun(page);
}

for (const { locale, lang, read: readCaption } of locales) {
  describe(`stripread: recordings stripwave made (${locale})`, () => {
    for (const [name, options, rate, status, said, sameWords] of rows) {
      test(`${name} ${options.join(' ')}`, async () => {
        const folder = scratchFolder();
        try {
          writeFile(folder, name, made[name]);
          const cli = runProgram('stripread', [...options, name], folder);
          const page = await openPage(served.browser, served.server.url, locale, 'stripread');
          assert.equal(await page.locator('#stripread button[name="read"]').textContent(), readCaption);
          const run = await read(page, name, options);
          assert.equal(run.status, status);
          assert.equal(cli.status, status);
          assert.deepEqual(run.rates, rate === null ? [] : [`${name}: ${rate} Hz`]);
          assert.ok(`${run.output}${run.errors}`.includes(said), `${run.output}${run.errors}`);
          if (sameWords) {
            assert.equal(run.output, cli.output);
            assert.equal(run.errors, cli.errors);
          }
          const cliImages = filesIn(folder);
          delete cliImages[name];
          assert.deepEqual(Object.keys(run.images), Object.keys(cliImages));
          for (const [image, bytes] of Object.entries(cliImages)) {
            assert.ok(Buffer.from(run.images[image]).equals(bytes), image);
          }
          await finishPage(page, `stripread-${lang}-${name}`);
        } finally {
          removeFolder(folder);
        }
      });
    }

    test('nothing opened', async () => {
      const page = await openPage(served.browser, served.server.url, locale, 'stripread');
      await page.locator('#stripread button[name="read"]').click();
      const expected = { en: 'Open a recording or record one first.', ja: '先に録音ファイルを開くか、録音してください。' }[lang];
      assert.equal(await page.locator('#stripread .result [role="alert"]').textContent(), expected);
      await page.context().close();
    });
  });
}

// Chromium's fake microphone plays a recording that stripwave made, over and over: a take of
// three times its length holds at least one whole swipe.
describe('stripread: a take from the microphone', () => {
  test('is read as microphone-1.wav', async () => {
    const fake = await startBrowser(['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
      `--use-file-for-fake-audio-capture=${path.join(recordings, 'long.wav')}`]);
    try {
      const page = await openPage(fake, served.server.url, 'en-US', 'stripread');
      const record = page.locator('#stripread button[name="record"]');
      await record.click();
      await page.locator('#stripread .recording:not([hidden])').waitFor();
      assert.equal(await record.textContent(), 'Stop and read');
      await page.waitForTimeout(4500);
      await record.click();
      const run = await shownRun(page);
      assert.equal(run.status, 0, `${run.output}${run.errors}`);
      assert.ok(run.output.includes(', 1000 bytes, confidence 100 % -> microphone-1.bin\n'), run.output);
      assert.deepEqual(Object.keys(run.images), ['microphone-1.bin']);
      assert.ok(Buffer.from(run.images['microphone-1.bin']).equals(readFileSync(path.join(recordings, 'long.bin'))));
      assert.equal(await record.textContent(), 'Record from the microphone');
      await finishPage(page, 'stripread-en-microphone');
    } finally {
      await fake.close();
    }
  });
});
