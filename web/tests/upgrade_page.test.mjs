// The page's Upgrade tool in Debian's chromium, with a test MIDI access object of our own
// (midi_access_fake.js) injected before the page loads: the transfer of the demo images folder
// sends what the program's own transmitter sends, message for message, with the same times;
// an output unplugged mid-transfer stops it with the reason; a refused permission and a
// browser without Web MIDI are explained; a broken folder shows its problems; in English and
// Japanese; a message larger than the output buffer is named before the transfer.
// Screenshots go to screenshots/web/ of the native build (upgrade-*.png).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { nativeBuild, openPage, screenshot, servePage, sourceRoot } from './page_fixture.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const demoFolder = path.join(sourceRoot(), 'upgrade/images');
const fakeMidi = readFileSync(path.join(here, 'midi_access_fake.js'), 'utf8');
const LOCALES = { en: 'en-US', ja: 'ja-JP' };

const served = servePage();

// The tool in lang with the test MIDI access object made with midiOptions.
async function openTool(lang, midiOptions = {}, contextOptions = {}) {
  return openPage(served.browser, served.server.url, LOCALES[lang], 'upgrade',
    { context: contextOptions, initScript: `(${fakeMidi})(${JSON.stringify(midiOptions)});` });
}

async function answer(page, button, expectedNextPage) {
  await page.click(button);
  await page.waitForSelector(`.upgrade-page[data-page="${expectedNextPage}"]`);
}

// The demo's road to the sending page: welcome, connections, Host Select, output, check,
// confirmation, download mode, start.
async function walkToTransfer(page, lang, shotPrefix) {
  await page.setInputFiles('#upgrade-folder', demoFolder);
  await page.waitForSelector('.upgrade-page[data-page="1"]');
  await screenshot(page, `upgrade-${shotPrefix}-page1-${lang}`);
  await answer(page, '#upgrade-yes', 2);
  await answer(page, '#upgrade-yes', 3);
  await answer(page, '#upgrade-yes', 4);
  await page.waitForSelector('#upgrade-yes:not([disabled])');
  await answer(page, '#upgrade-yes', 5);
  await answer(page, '#upgrade-yes', 6);
  await answer(page, '#upgrade-yes', 7);
  await screenshot(page, `upgrade-${shotPrefix}-page7-${lang}`);
  // The question wraps left of the first slot's stepping buttons, as in the program.
  const question = await page.locator('.upgrade-page [data-id="1006"]').boundingBox();
  const previous = await page.locator('.upgrade-page [data-id="1011"]').boundingBox();
  assert.ok(question.x + question.width <= previous.x, `question ${JSON.stringify(question)}, "<<" ${JSON.stringify(previous)}`);
  await answer(page, '#upgrade-yes', 8);
  await answer(page, '#upgrade-yes', 9);
}

// The transfer's messages: those sent with a timestamp (the check message goes out at once).
async function transferSent(page) {
  return (await page.evaluate(() => window.__midiSent)).filter((s) => s.timestamp > 0);
}

const toHex = (bytes) => bytes.map((b) => b.toString(16).toUpperCase().padStart(2, '0')).join('');

for (const lang of ['en', 'ja']) {
  test(`the transfer of the demo folder is the transmitter's own schedule (${lang})`, { timeout: 120000 }, async () => {
    const expected = JSON.parse(
      execFileSync(path.join(nativeBuild(), 'upgrade/tests/transmit_schedule_dump'), [demoFolder], { encoding: 'utf8' }),
    );
    const page = await openTool(lang);
    await walkToTransfer(page, lang, 'transfer');
    await page.waitForSelector('#upgrade-time-left:not(:empty)');
    await screenshot(page, `upgrade-transfer-page9-${lang}`);
    await page.waitForSelector('#upgrade-handed-over', { timeout: 100000 });
    await page.waitForSelector('.upgrade-page[data-page="10"]');
    await screenshot(page, `upgrade-transfer-page10-${lang}`);

    const all = await page.evaluate(() => window.__midiSent);
    assert.equal(toHex(all[0].bytes), 'F07D100100F7', 'the check message of page 5 goes first');
    const sent = await transferSent(page);
    assert.equal(sent.length, expected.length);
    const start = sent[0].timestamp - expected[0].dueMs;
    sent.forEach((s, i) => {
      assert.equal(toHex(s.bytes), expected[i].hex, `message ${i}`);
      assert.ok(Math.abs(s.timestamp - start - expected[i].dueMs) < 1e-6, `message ${i} is due at ${expected[i].dueMs} ms`);
      assert.ok(s.timestamp - s.at <= 1500 + 1e-6, `message ${i} was handed over more than 1.5 s ahead`);
    });
    await page.context().close();
  });
}

test('an output unplugged mid-transfer stops it at once with the reason', { timeout: 60000 }, async () => {
  const page = await openTool('en', { outputName: 'UM-ONE' });
  await walkToTransfer(page, 'en', 'unplug');
  // Unplugged once 20 messages have reached their timestamps, that is gone out.
  await page.waitForFunction(() => window.__midiSent.filter((s) => s.timestamp > 0 && s.timestamp <= performance.now()).length >= 20);
  await page.evaluate(() => window.__midiUnplug());
  const failure = await page.waitForSelector('#upgrade-transfer-failed');
  const text = await failure.textContent();
  assert.match(text, /^The upgrade data may not have reached the DTM-7D completely\.\nReason: the MIDI interface UM-ONE was unplugged or removed\n/);
  const [, gone] = text.match(/(\d+) of 300 messages had gone out when it went away\.$/);
  assert.ok(Number(gone) >= 20 && Number(gone) < 300, `${gone} messages had gone out`);
  assert.equal(await page.evaluate(() => window.__midiSentAfterUnplug), 0, 'nothing was handed over after the unplugging');
  assert.equal(await page.$('#upgrade-handed-over'), null);
  await screenshot(page, 'upgrade-unplugged-en');

  // Another attempt from the download mode (10 no, 12 yes, 13 ok, 7, 8) on the gone output
  // sends nothing and says so at once.
  await page.waitForSelector('.upgrade-page[data-page="10"]');
  await answer(page, '#upgrade-no', 12);
  for (const next of [13, 7, 8]) await answer(page, '#upgrade-yes', next);
  await answer(page, '#upgrade-yes', 10);
  await page.waitForFunction(() => /\b0 of 300 messages/.test(document.querySelector('#upgrade-transfer-failed')?.textContent));
  assert.equal(await page.evaluate(() => window.__midiSentAfterUnplug), 0);
  await page.context().close();
});

test('closing the page mid-transfer asks first; declined, the transfer goes on', { timeout: 60000 }, async () => {
  const page = await openTool('en');
  await walkToTransfer(page, 'en', 'leave');
  await page.waitForFunction(() => window.__midiSent.filter((s) => s.timestamp > 0).length >= 5);
  const asked = new Promise((resolve) => page.once('dialog', resolve));
  await page.close({ runBeforeUnload: true });
  const dialog = await asked;
  assert.equal(dialog.type(), 'beforeunload');
  await dialog.dismiss();
  const before = await page.evaluate(() => window.__midiSent.length);
  await page.waitForFunction((count) => window.__midiSent.length > count, before);
  assert.equal(page.isClosed(), false);
  await page.context().close();
});

const SAFARI = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Safari/605.1.15';
const MIDI_PROBLEMS = [
  { name: 'refused', options: { refuse: true }, en: /not allowed to use MIDI devices/, ja: /許可されませんでした/ },
  { name: 'no-web-midi', options: { noMidi: true }, en: /This browser has no Web MIDI/, ja: /Web MIDI がありません/ },
  { name: 'safari', options: { noMidi: true }, context: { userAgent: SAFARI }, en: /Safari has no Web MIDI/, ja: /Safari には Web MIDI がありません/ },
];

for (const row of MIDI_PROBLEMS) {
  for (const lang of ['en', 'ja']) {
    test(`no MIDI output: ${row.name} is explained (${lang})`, async () => {
      const page = await openTool(lang, row.options, row.context);
      await page.setInputFiles('#upgrade-folder', demoFolder);
      await answer(page, '#upgrade-yes', 2);
      await answer(page, '#upgrade-yes', 3);
      await answer(page, '#upgrade-yes', 4);
      const problem = await page.waitForSelector('#upgrade-midi-problem');
      assert.match(await problem.textContent(), row[lang]);
      assert.ok(await page.$('#upgrade-yes[disabled]'), 'page 4 does not go on without an output');
      await screenshot(page, `upgrade-midi-${row.name}-${lang}`);
      await page.context().close();
    });
  }
}

test('the page itself has the Upgrade tab, in both languages', async () => {
  for (const [locale, label] of [['en-US', 'Firmware upgrade'], ['ja-JP', 'ファームウェアのアップグレード']]) {
    const context = await served.browser.newContext({ locale });
    const page = await context.newPage();
    await page.goto(`${served.server.url}index.html#upgrade`);
    await page.waitForSelector('body[data-ready="true"]');
    assert.equal((await page.textContent('#tab-upgrade')).trim(), label);
    assert.ok(await page.isVisible('#upgrade #upgrade-folder'));
    await context.close();
  }
});

// The demo folder without connect3.bmp, its check message with a small 7d.
function brokenFolder() {
  const folder = mkdtempSync(path.join(tmpdir(), 'upgrade-broken-'));
  cpSync(demoFolder, folder, { recursive: true });
  rmSync(path.join(folder, 'connect3.bmp'));
  const config = readFileSync(path.join(folder, 'common.txt'), 'latin1').replace('F0 7D 10 01 00 F7', 'F0 7d 10 01 00 F7');
  writeFileSync(path.join(folder, 'common.txt'), config, 'latin1');
  return folder;
}

const BROKEN = {
  en: '"connect3.bmp" file not found.',
  ja: '"connect3.bmp"ファイルがありません。',
};

for (const lang of ['en', 'ja']) {
  test(`a broken folder shows start-up's message and the check's findings (${lang})`, async () => {
    const folder = brokenFolder();
    const page = await openTool(lang);
    await page.setInputFiles('#upgrade-folder', folder);
    const problem = await page.waitForSelector('#upgrade-startup-problem');
    assert.ok((await problem.textContent()).endsWith(BROKEN[lang]));
    const findings = await page.$$eval('.upgrade-findings li', (items) => items.map((li) => li.textContent));
    assert.ok(findings.some((f) => /^connect3\.bmp: the file is not found \(.*connect3\.bmp: .*\): the wizard does not start$/.test(f)), findings.join('\n'));
    assert.ok(findings.some((f) => f.startsWith('common.txt:12: check message: "7d" at column 4 is read as the byte 9D')), findings.join('\n'));
    assert.equal(await page.$('.upgrade-page'), null, 'the wizard does not open');
    await screenshot(page, `upgrade-broken-folder-${lang}`);
    await page.context().close();
    rmSync(folder, { recursive: true });
  });
}

// The demo folder whose data file has a Japanese name: common.txt names it in CP932 (データ.mid:
// 83 66 81 5B 83 5E), the file system in UTF-8, as on a Japanese owner's computer.
function folderWithJapaneseDataName() {
  const folder = mkdtempSync(path.join(tmpdir(), 'upgrade-japanese-'));
  cpSync(demoFolder, folder, { recursive: true });
  cpSync(path.join(folder, 'upgrade.mid'), path.join(folder, 'データ.mid'));
  rmSync(path.join(folder, 'upgrade.mid'));
  const config = readFileSync(path.join(folder, 'common.txt'), 'latin1')
    .replaceAll('upgrade.mid', '\x83\x66\x81\x5B\x83\x5E.mid');
  writeFileSync(path.join(folder, 'common.txt'), config, 'latin1');
  return folder;
}

test('a data file named in Japanese in common.txt is found, as by the program', async () => {
  const folder = folderWithJapaneseDataName();
  const page = await openTool('ja');
  await page.setInputFiles('#upgrade-folder', folder);
  await page.waitForSelector('.upgrade-page[data-page="1"], #upgrade-startup-problem');
  const problem = await page.$('#upgrade-startup-problem');
  assert.equal(problem && await problem.textContent(), null);
  await page.context().close();
  rmSync(folder, { recursive: true });
});

// Every coding of picture that the wizard draws, drawn by the browser on the connection page in
// place of connect1.bmp: the pixels are the wizard's own decoding of the file
// (build/upgrade/tests/write_picture_kinds, which writes both), each channel within 7 of it: of a
// 16-bit picture's 5- and 6-bit channels, the wizard keeps the top bits (1F becomes F8) as the
// system's drawing does, the browser spreads them over the whole range (FF).
test('every kind of picture the wizard draws shows as the wizard draws it', { timeout: 120000 }, async () => {
  const kinds = mkdtempSync(path.join(tmpdir(), 'upgrade-pictures-'));
  execFileSync(path.join(nativeBuild(), 'upgrade/tests/write_picture_kinds'), [kinds]);
  const expected = JSON.parse(readFileSync(path.join(kinds, 'pixels.json'), 'utf8'));
  const folder = mkdtempSync(path.join(tmpdir(), 'upgrade-picture-folder-'));
  cpSync(demoFolder, folder, { recursive: true });
  for (const [name, rows] of Object.entries(expected)) {
    cpSync(path.join(kinds, `${name}.bmp`), path.join(folder, 'connect1.bmp'));
    const page = await openTool('en');
    await page.setInputFiles('#upgrade-folder', folder);
    await answer(page, '#upgrade-yes', 2);
    const [width, height] = [rows[0].length, rows.length];
    const drawn = await page.waitForFunction(([w, h]) => {
      const canvas = document.querySelector('.upgrade-page canvas[data-slot="0"]');
      const data = canvas?.getContext('2d').getImageData(0, 0, w, h).data;
      if (!data || data[3] === 0) return null; // not drawn yet
      const pixels = [];
      for (let y = 0; y < h; ++y) {
        pixels.push([]);
        for (let x = 0; x < w; ++x) {
          const at = 4 * (y * w + x);
          pixels[y].push((data[at] << 16) | (data[at + 1] << 8) | data[at + 2]);
        }
      }
      return pixels;
    }, [width, height]);
    const pixels = await drawn.jsonValue();
    const near = (a, b) => [16, 8, 0].every((shift) => Math.abs(((a >> shift) & 0xff) - ((b >> shift) & 0xff)) <= 7);
    assert.ok(rows.every((row, y) => row.every((rgb, x) => near(pixels[y][x], rgb))),
      `${name}: drawn ${JSON.stringify(pixels)}, the wizard's ${JSON.stringify(rows)}`);
    await page.context().close();
  }
  rmSync(kinds, { recursive: true });
  rmSync(folder, { recursive: true });
});

// A variable-length quantity of a MIDI file.
function varLen(value) {
  const bytes = [value & 0x7f];
  for (value >>= 7; value > 0; value >>= 7) bytes.unshift((value & 0x7f) | 0x80);
  return bytes;
}

// The demo folder whose data is one System Exclusive message of 5000 bytes (F0 included).
function folderWithLongMessage() {
  const folder = mkdtempSync(path.join(tmpdir(), 'upgrade-long-'));
  cpSync(demoFolder, folder, { recursive: true });
  const data = [0x7d, ...Array.from({ length: 4997 }, (_, i) => i % 0x80), 0xf7];
  const track = [0x00, 0xf0, ...varLen(data.length), ...data, 0x00, 0xff, 0x2f, 0x00];
  const length = [24, 16, 8, 0].map((shift) => (track.length >>> shift) & 0xff);
  const file = [...Buffer.from('MThd'), 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, ...Buffer.from('MTrk'), ...length, ...track];
  writeFileSync(path.join(folder, 'upgrade.mid'), Buffer.from(file));
  return folder;
}

test('a message larger than the output buffer is named before the transfer, which waits for consent', async () => {
  const folder = folderWithLongMessage();
  const page = await openTool('en');
  await page.setInputFiles('#upgrade-folder', folder);
  for (const next of [2, 3, 4]) await answer(page, '#upgrade-yes', next);
  await page.waitForSelector('#upgrade-yes:not([disabled])');
  for (const next of [5, 6, 7, 8]) await answer(page, '#upgrade-yes', next);
  const warning = await page.waitForSelector('#upgrade-oversized');
  assert.match(await warning.textContent(), /larger than the 4096 bytes an output buffer holds: 1 \(5000\)/);
  assert.ok(await page.$('#upgrade-yes[disabled]'), 'the transfer does not start unasked');
  await screenshot(page, 'upgrade-oversized-en');
  await page.check('#upgrade-send-anyway');
  await answer(page, '#upgrade-yes', 9);
  await page.waitForSelector('#upgrade-handed-over', { timeout: 30000 });
  const sent = await transferSent(page);
  assert.equal(sent.length, 1);
  assert.equal(sent[0].bytes.length, 5000);
  await page.context().close();
  rmSync(folder, { recursive: true });
});
