// The page's start: the texts in the browser's language, the core's WebAssembly module, each
// tool in its tab. The firmware upgrade's tab shows once its module (upgrade/) is there.
import loadToolkitCore from './toolkit_core.js';
import { mountHeptapak } from './heptapak_page.js';
import { mountStripread } from './stripread_page.js';
import { mountStripwave } from './stripwave_page.js';
import { mountUpgrade } from './upgrade/upgrade_page.js';
import { pageLanguage, textsFor } from './texts.js';

function showTab(id) {
  for (const tab of document.querySelectorAll('[role="tab"]')) {
    const chosen = tab.getAttribute('aria-controls') === id;
    tab.setAttribute('aria-selected', String(chosen));
    document.getElementById(tab.getAttribute('aria-controls')).hidden = !chosen;
  }
  if (location.hash !== `#${id}`) history.replaceState(null, '', `#${id}`);
}

async function start() {
  const lang = pageLanguage();
  const t = textsFor(lang);
  document.documentElement.lang = lang;
  document.title = t.title;
  for (const node of document.querySelectorAll('[data-text]')) node.textContent = t[node.dataset.text];
  const loading = document.getElementById('loading');
  let core;
  try {
    core = await loadToolkitCore();
  } catch (error) {
    loading.textContent = `${t.loadFailed} ${error.message || error}`;
    loading.setAttribute('role', 'alert');
    return;
  }
  mountStripwave(document.getElementById('stripwave'), { core, t });
  mountHeptapak(document.getElementById('heptapak'), { core, t });
  mountStripread(document.getElementById('stripread'), { core, t });
  mountUpgrade(document.getElementById('upgrade'), { core, lang });
  for (const tab of document.querySelectorAll('[role="tab"]')) {
    tab.addEventListener('click', () => showTab(tab.getAttribute('aria-controls')));
  }
  loading.remove();
  const asked = location.hash.slice(1);
  const shown = document.querySelector(`[role="tab"][aria-controls="${asked}"]:not([hidden])`);
  showTab(shown ? asked : 'stripwave');
  document.body.dataset.ready = 'true';
}

start();
