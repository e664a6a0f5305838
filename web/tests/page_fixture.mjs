// What every browser test of the page shares: the page served from the build by a server the
// test starts and stops, Debian's chromium driven headless by Playwright, one browser context a
// language, the programs of the native build to compare with, and screenshots.
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';

const required = (name) => {
  if (!process.env[name]) throw new Error(`${name} is not set (the ctest test sets it)`);
  return process.env[name];
};
export const site = () => required('WEB_SITE');
export const nativeBuild = () => required('NATIVE_BUILD');
export const sourceRoot = () => required('TOOLKIT_ROOT');

// The page's server: python's, on a free port of this computer, stopped by its process id.
export async function startServer() {
  const server = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '--directory', site(), '0'],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  const port = await new Promise((resolve, reject) => {
    let said = '';
    server.stdout.on('data', (chunk) => {
      said += chunk;
      const found = /port (\d+)/.exec(said);
      if (found) resolve(Number(found[1]));
    });
    server.on('exit', (code) => reject(new Error(`the page's server ended (${code})`)));
  });
  server.stdout.resume();
  return { url: `http://localhost:${port}/`, stop: () => process.kill(server.pid) };
}

// Chromium with these switches besides; no sandbox, which needs user namespaces that CI
// containers do not always allow.
export async function startBrowser(switches = []) {
  return chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', args: ['--no-sandbox', ...switches] });
}

// Starts the page's server and a browser before a test file's tests and stops them after
// them: the object given holds both (server, browser) meanwhile.
export function servePage() {
  const served = {};
  before(async () => {
    served.server = await startServer();
    served.browser = await startBrowser();
  });
  after(async () => {
    await served.browser?.close();
    served.server?.stop();
  });
  return served;
}

// A page of the site in a context of this locale (and these further context options), its tab
// shown, initScript run in it before its own scripts; errors of the page fail the test.
export async function openPage(browser, url, locale, tab, { context: options = {}, initScript } = {}) {
  const context = await browser.newContext({ locale, acceptDownloads: true, viewport: { width: 1100, height: 900 }, ...options });
  const page = await context.newPage();
  if (initScript) await page.addInitScript({ content: initScript });
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto(`${url}#${tab}`);
  await page.waitForSelector('body[data-ready="true"]');
  page.problems = problems;
  return page;
}

export async function screenshot(page, name) {
  const folder = path.join(nativeBuild(), 'screenshots', 'web');
  mkdirSync(folder, { recursive: true });
  await page.screenshot({ path: path.join(folder, `${name}.png`), fullPage: true });
}

// Ends a test's page: its screenshot, no error in the page meanwhile, its context closed.
export async function finishPage(page, name) {
  await screenshot(page, name);
  assert.deepEqual(page.problems, []);
  await page.context().close();
}

// A fresh folder for the command line's files.
export function scratchFolder() {
  return mkdtempSync(path.join(tmpdir(), 'web-page-test-'));
}
export const removeFolder = (folder) => rmSync(folder, { recursive: true, force: true });

// Runs a program of the native build in folder: its exit status, standard output and error.
export function runProgram(program, args, folder) {
  const run = spawnSync(path.join(nativeBuild(), program, program), args, { cwd: folder, encoding: 'latin1' });
  if (run.error) throw run.error;
  return { status: run.status, output: run.stdout, errors: run.stderr };
}

export function filesIn(folder) {
  return Object.fromEntries(readdirSync(folder).sort().map((name) => [name, readFileSync(path.join(folder, name))]));
}
export const writeFile = (folder, name, bytes) => writeFileSync(path.join(folder, name), bytes);

// The bytes behind a link of the page (a download's blob), fetched inside the page.
export async function linkBytes(page, link) {
  const values = await link.evaluate(async (a) => Array.from(new Uint8Array(await (await fetch(a.href)).arrayBuffer())));
  return Buffer.from(values);
}

// A mono 16-bit PCM WAV file of these samples (-32768 to 32767) at this rate.
export function wavFile(samples, rate) {
  const bytes = Buffer.alloc(44 + samples.length * 2);
  bytes.write('RIFF', 0, 'latin1');
  bytes.writeUInt32LE(36 + samples.length * 2, 4);
  bytes.write('WAVEfmt ', 8, 'latin1');
  bytes.writeUInt32LE(16, 16);
  bytes.writeUInt16LE(1, 20);
  bytes.writeUInt16LE(1, 22);
  bytes.writeUInt32LE(rate, 24);
  bytes.writeUInt32LE(rate * 2, 28);
  bytes.writeUInt16LE(2, 32);
  bytes.writeUInt16LE(16, 34);
  bytes.write('data', 36, 'latin1');
  bytes.writeUInt32LE(samples.length * 2, 40);
  samples.forEach((sample, i) => bytes.writeInt16LE(sample, 44 + i * 2));
  return bytes;
}

// The samples of a mono 16-bit WAV file with a 44-byte header, as stripwave writes them.
export function wavSamples(bytes) {
  return Array.from({ length: (bytes.length - 44) / 2 }, (_, i) => bytes.readInt16LE(44 + i * 2));
}

// The locales the page is tested in, with a word of its own that each must show.
export const locales = [
  { locale: 'en-US', lang: 'en', render: 'Make the WAV', read: 'Read' },
  { locale: 'ja-JP', lang: 'ja', render: 'WAV を作る', read: '読み取る' },
];
