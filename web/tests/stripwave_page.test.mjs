// stripwave's tab as a user clicks it: every library card at several settings and opened .bin
// files give the bytes and the output of the command line; its refusals, in both languages.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { describe, test } from 'node:test';
import {
  filesIn, finishPage, locales, openPage, removeFolder, runProgram, scratchFolder, screenshot, servePage,
  writeFile,
} from './page_fixture.mjs';

const served = servePage();

// Sets the page's settings to those of a command line's options.
async function chooseSettings(page, options) {
  const form = page.locator('#stripwave form');
  const picked = (values) => options.find((option) => values.includes(option)) ?? '';
  await form.locator('select[name="rate"]').selectOption(picked(['-44k', '-32k']));
  await form.locator('select[name="bits"]').selectOption(picked(['-8bit']));
  await form.locator('select[name="slower"]').selectOption(picked(['-slower', '-slowest']));
  for (const name of ['longerpilot', 'noemptytrail', 'iosilence', 'nonumbers']) {
    await form.locator(`input[name="${name}"]`).setChecked(options.includes(`-${name}`));
  }
}

// Clicks "Make the WAV" and waits for its run's result.
async function render(page) {
  await page.locator('#stripwave .result').evaluate((result) => result.replaceChildren());
  await page.locator('#stripwave button[name="render"]').click();
  await page.locator('#stripwave .result .status-value').waitFor();
  return page.locator('#stripwave .result').evaluate((result) => ({
    status: Number(result.querySelector('.status-value').textContent),
    output: result.querySelector('pre.output')?.textContent ?? '',
  }));
}

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// Picks every card of the library in turn and clicks "Make the WAV", inside the page (one
// round trip for all 216): each run's exit status and the name and SHA-256 of the WAV offered.
function renderEveryCard(page) {
  return page.locator('#stripwave').evaluate(async (tab) => {
    const cards = tab.querySelector('select[name="card"]');
    const result = tab.querySelector('.result');
    const runs = [];
    for (let card = 0; card < cards.options.length; ++card) {
      cards.selectedIndex = card;
      cards.dispatchEvent(new Event('change'));
      result.replaceChildren();
      tab.querySelector('button[name="render"]').click();
      while (!result.querySelector('.status-value')) await new Promise((resolve) => setTimeout(resolve, 0));
      const link = result.querySelector('a.download');
      const bytes = await (await fetch(link.href)).arrayBuffer();
      const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
      runs.push({
        status: Number(result.querySelector('.status-value').textContent),
        name: link.download,
        sha256: Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join(''),
      });
    }
    return runs;
  });
}

describe('stripwave: the 216 library cards give the command line\'s WAV files', () => {
  const settings = [
    [],
    ['-44k', '-8bit', '-nonumbers'],
    ['-32k', '-slowest', '-longerpilot', '-iosilence', '-noemptytrail'],
  ];
  for (const options of settings) {
    test(`stripwave -gimmewavs ${options.join(' ')}`, async () => {
      const folder = scratchFolder();
      try {
        assert.equal(runProgram('stripwave', ['-gimmewavs', ...options], folder).status, 0);
        const expected = filesIn(folder);
        assert.equal(Object.keys(expected).length, 216);
        const page = await openPage(served.browser, served.server.url, 'en-US', 'stripwave');
        await chooseSettings(page, options);
        assert.equal(await page.locator('#stripwave select[name="card"] option').count(), 216);
        for (const run of await renderEveryCard(page)) {
          assert.equal(run.status, 0);
          assert.ok(run.name in expected, `${run.name} is not among the command line's files`);
          assert.equal(run.sha256, sha256(expected[run.name]), run.name);
          delete expected[run.name];
        }
        assert.deepEqual(Object.keys(expected), []);
        await finishPage(page, `stripwave-library${options.join('')}`);
      } finally {
        removeFolder(folder);
      }
    });
  }
});

// Opened files: [name, bytes, options, exit status, a line the output must hold].
const pattern = (length) => Buffer.from(Array.from({ length }, (_, i) => (i * 37 + 11) & 0xff));
const opened = [
  ['song.bin', pattern(300), ['-44k'], 0, 'Saving song.wav... done'],
  ['long.bin', pattern(3000), ['-8bit', '-slower'], 0, '/!\\WARNING: source bin too large, but nevertheless - let\'s try it out.'],
  ['-dash.bin', pattern(20), [], 0, 'Saving ./-dash.wav... done'],
  ['empty.bin', Buffer.alloc(0), [], 1, '/!\\ERROR: source bin too small.'],
  ['card.wav', pattern(10), [], 1, '/!\\ Output wav "card.wav" would overwrite the source bin.'],
];

for (const { locale, lang, render: renderCaption } of locales) {
  describe(`stripwave: opened files (${locale})`, () => {
    for (const [name, bytes, options, status, line] of opened) {
      test(`${name} ${options.join(' ')}`, async () => {
        const folder = scratchFolder();
        try {
          writeFile(folder, name, bytes);
          const argument = name.startsWith('-') ? `./${name}` : name;
          const cli = runProgram('stripwave', [argument, ...options], folder);
          const page = await openPage(served.browser, served.server.url, locale, 'stripwave');
          assert.equal(await page.locator('#stripwave button[name="render"]').textContent(), renderCaption);
          await page.locator('#stripwave input[name="file"]').setInputFiles({ name, mimeType: 'application/octet-stream', buffer: bytes });
          await chooseSettings(page, options);
          const run = await render(page);
          assert.equal(run.status, status);
          assert.equal(cli.status, status);
          assert.ok(run.output.includes(line), run.output);
          assert.equal(run.output, cli.output);
          const wavName = `${name.replace(/\.[^.]*$/, '')}.wav`;
          if (status === 0) {
            const download = page.waitForEvent('download');
            await page.locator('#stripwave a.download').click();
            const saved = await download;
            assert.equal(saved.suggestedFilename(), wavName);
            const { readFile } = await import('node:fs/promises');
            assert.ok((await readFile(await saved.path())).equals(filesIn(folder)[wavName]));
          } else {
            assert.equal(await page.locator('#stripwave a.download').count(), 0);
          }
          await finishPage(page, `stripwave-${lang}-${name}`);
        } finally {
          removeFolder(folder);
        }
      });
    }

    test('no file chosen', async () => {
      const page = await openPage(served.browser, served.server.url, locale, 'stripwave');
      await page.locator('#stripwave input[value="file"]').check();
      await page.locator('#stripwave button[name="render"]').click();
      const expected = { en: 'Choose a .bin file first.', ja: '先に .bin ファイルを選んでください。' }[lang];
      assert.equal(await page.locator('#stripwave .result [role="alert"]').textContent(), expected);
      await page.context().close();
    });

    test('the WAV plays until its end', async () => {
      const page = await openPage(served.browser, served.server.url, locale, 'stripwave');
      await chooseSettings(page, ['-slowest', '-iosilence']);
      await render(page);
      const play = page.locator('#stripwave button[name="play"]');
      const captions = { en: ['Play', 'Stop'], ja: ['再生', '停止'] }[lang];
      const caption = (text) => page.waitForFunction(
        (expected) => document.querySelector('#stripwave button[name="play"]').textContent === expected, text);
      assert.equal(await play.textContent(), captions[0]);
      await play.click();
      await caption(captions[1]);
      await screenshot(page, `stripwave-${lang}-playing`);
      await caption(captions[0]);
      await finishPage(page, `stripwave-${lang}-played`);
    });
  });
}
