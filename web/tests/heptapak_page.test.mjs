// heptapak's tab as a user clicks it: the demo bank converted both ways gives the command
// line's files; every refusal and warning says what the program says, in both languages.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { describe, test } from 'node:test';
import {
  filesIn, finishPage, locales, openPage, removeFolder, runProgram, scratchFolder, servePage,
  sourceRoot, writeFile,
} from './page_fixture.mjs';

const served = servePage();

async function loadBank(page, name, bytes) {
  const chooser = page.waitForEvent('filechooser');
  await page.locator('#heptapak button[name="load"]').click();
  await (await chooser).setFiles({ name, mimeType: 'application/octet-stream', buffer: bytes });
}

const message = (page) => page.locator('#heptapak .message');
const save = (page) => page.locator('#heptapak a[name="save"]');

// [what, the button, the command line's option, the expected length of the result]
const conversions = [
  ['8-bit demo bank to the 7-bit form', 'Reconvert', '--8to7', 4882],
  ['its 7-bit form back to the 8-bit bank', 'convert', '--7to8', null],
];

describe('heptapak: the demo bank both ways gives the command line\'s files', () => {
  test('8 to 7, then 7 to 8', async () => {
    const folder = scratchFolder();
    try {
      const demo = readFileSync(path.join(sourceRoot(), 'heptapak/demo/demo-8bit.syx'));
      writeFile(folder, 'demo-8bit.syx', demo);
      assert.equal(runProgram('heptapak', ['--8to7', 'demo-8bit.syx', 'demo-7bit.syx'], folder).status, 0);
      assert.equal(runProgram('heptapak', ['--7to8', 'demo-7bit.syx', 'demo-back.syx'], folder).status, 0);
      const cli = filesIn(folder);
      const inputs = [['demo-8bit.syx', demo, cli['demo-7bit.syx']], ['demo-7bit.syx', cli['demo-7bit.syx'], cli['demo-back.syx']]];
      const page = await openPage(served.browser, served.server.url, 'en-US', 'heptapak');
      for (const [index, [what, button, , length]] of conversions.entries()) {
        const [name, bytes, expected] = inputs[index];
        await loadBank(page, name, bytes);
        assert.equal(await save(page).getAttribute('aria-disabled'), 'true', what);
        await page.locator(`#heptapak button[name="${button}"]`).click();
        assert.equal(await save(page).getAttribute('aria-disabled'), 'false', what);
        const download = page.waitForEvent('download');
        await save(page).click();
        const saved = await download;
        assert.equal(saved.suggestedFilename(), name, what);
        const result = await readFile(await saved.path());
        if (length !== null) assert.equal(result.length, length, what);
        assert.ok(result.equals(expected), what);
        assert.ok(await message(page).isHidden(), what);
      }
      // The round trip of the demo bank is exact.
      assert.ok(cli['demo-back.syx'].equals(demo));
      await finishPage(page, 'heptapak-en-converted');
    } finally {
      removeFolder(folder);
    }
  });
});

const header = [0xf0, 0, 0, 0, 0, 0, 0];
// [file name (null: nothing loaded), bytes, the button (null: the load says it), the command
//  line's option, the kind, the message]
const refusals = [
  [null, null, 'convert', null, 'error', 'No bank is loaded: load a bank file first.'],
  ['short.syx', [0xf0, 0x41, 0xf7], 'Reconvert', '--8to7', 'error',
    'Cannot convert the bank: it is too short for its seven-byte header.'],
  ['nof7.syx', Array.from({ length: 20 }, (_, i) => 0x10 + i), 'Reconvert', '--8to7', 'error',
    'Cannot convert the bank: no End of Exclusive (F7) found.'],
  ['long8.syx', [...header, ...Array(3000).fill(0x80), 1, 2, 0xf7], 'Reconvert', '--8to7', 'error',
    'Cannot convert the bank: its 7-bit form is 6010 bytes long and does not fit the bank size of 4882 bytes.'],
  ['big.syx', Array(32767).fill(0), null, '--8to7', 'error',
    'Cannot load "big.syx": the file is longer than 32766 bytes, the most a bank file may hold.'],
  ['undecodable.syx', [...header, 0x80, 0x01, 0x02, 0xf7], 'convert', '--7to8', 'warning',
    '1 byte of the loaded bank could not be decoded and was skipped, at position 8; its place in the result holds 0.'],
];

for (const { locale, lang } of locales) {
  describe(`heptapak: refusals and warnings (${locale})`, () => {
    for (const [name, bytes, button, option, kind, text] of refusals) {
      test(`${name ?? 'no bank'}: ${text}`, async () => {
        const page = await openPage(served.browser, served.server.url, locale, 'heptapak');
        assert.equal(await page.locator('#heptapak button[name="load"]').textContent(), 'LoadSysexBank');
        if (name) await loadBank(page, name, Buffer.from(bytes));
        if (button) await page.locator(`#heptapak button[name="${button}"]`).click();
        assert.equal(await message(page).textContent(), text);
        assert.ok((await message(page).getAttribute('class')).includes(kind));
        // A warning comes with a result to save; a refusal leaves nothing to save.
        assert.equal(await save(page).getAttribute('aria-disabled'), kind === 'warning' ? 'false' : 'true');
        if (option) {
          const folder = scratchFolder();
          try {
            writeFile(folder, name, Buffer.from(bytes));
            const cli = runProgram('heptapak', [option, name, 'out.syx'], folder);
            assert.ok(cli.errors.includes(text), cli.errors);
          } finally {
            removeFolder(folder);
          }
        }
        await finishPage(page, `heptapak-${lang}-${name ?? 'no-bank'}`);
      });
    }
  });
}
