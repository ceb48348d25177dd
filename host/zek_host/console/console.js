// The zek-host console: reads and changes the settings plugin's state through the host's own
// HTTP API, and follows /events to keep every view current.
//
// Every text that comes from the system reaches the page as a text node or an attribute value
// (h() below), never as markup. Memory stays bounded however long the page is open: the event
// list keeps the last kMaxEvents events, the tick list kMaxTicks ticks, and the other views are
// rebuilt from the host's answers. Refreshes that events ask for are coalesced, one request per
// view in flight at a time, so a burst of events costs the host a few reads, not one per event.
'use strict';

const kMaxEvents = 500;
const kMaxTicks = 100;
const kRefreshDelayMs = 150;
const kRetryFirstMs = 1000;
const kRetryLastMs = 10000;
const kSignedOutPollMs = 5000;
const kHeader = { 'X-Zek-Console': '1' };
const kViews = ['files', 'account', 'events', 'ticks'];

const state = {
  files: [],
  session: null,
  events: [],
  eventSeq: 0,
  unseen: 0,
  paused: false,
  ticks: [],
  editors: new Map(),  // "<file>\0<category>" -> {text, result, ok}
};

// ---- DOM helpers ----------------------------------------------------------------------------

// An element: attributes (on* become listeners), then children (strings become text nodes).
function h(tag, attrs, ...children) {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(attrs || {})) {
    if (value === undefined || value === null || value === false) continue;
    if (name.startsWith('on')) element.addEventListener(name.slice(2), value);
    else if (name === 'class') element.className = value;
    else element.setAttribute(name, value === true ? '' : String(value));
  }
  for (const child of children.flat(Infinity)) {
    if (child === undefined || child === null || child === false) continue;
    element.append(child instanceof Node ? child : String(child));
  }
  return element;
}

const $ = (selector) => document.querySelector(selector);

function time(ms) {
  if (typeof ms !== 'number' || ms <= 0) return '';
  return new Date(ms).toLocaleString();
}

function definitions(pairs) {
  return pairs.flatMap(([term, value]) => [h('dt', {}, term), h('dd', {}, value)]);
}

function badge(text, kind) {
  return h('span', { class: `badge ${kind ?? text}` }, text);
}

function showResult(element, answer, success) {
  element.className = `result ${answer.ok ? 'ok' : 'failed'}`;
  element.textContent = answer.ok ? success : `${answer.status}: ${answer.message}`;
}

// ---- The host's API ---------------------------------------------------------------------------

// {ok, status, value, message}; a network failure is status 0.
async function api(method, path, body) {
  const init = { method, headers: { ...kHeader }, cache: 'no-store', credentials: 'same-origin' };
  if (body !== undefined) {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  let response;
  try {
    response = await fetch(path, init);
  } catch (error) {
    return { ok: false, status: 0, value: null, message: 'zek-host cannot be reached' };
  }
  const text = await response.text();
  let value = null;
  try {
    value = text ? JSON.parse(text) : null;
  } catch (error) {
    value = text;
  }
  if (response.status === 401) signedOut();
  const message = value && typeof value === 'object' && 'message' in value
    ? String(value.message) : response.statusText;
  return { ok: response.ok, status: response.status, value, message };
}

const segment = encodeURIComponent;

// ---- Connection -------------------------------------------------------------------------------

let source = null;
let retryMs = kRetryFirstMs;
let probeTimer = null;

function setConnection(kind, text) {
  const element = $('#connection');
  element.className = `connection ${kind}`;
  element.textContent = text;
}

function signedOut() {
  if (source) {
    source.close();
    source = null;
  }
  $('#signin').hidden = false;
  setConnection('signed-out', 'signed out');
  scheduleProbe(kSignedOutPollMs);
}

function scheduleProbe(delay) {
  if (probeTimer !== null) return;
  probeTimer = setTimeout(() => {
    probeTimer = null;
    probe();
  }, delay);
}

// Finds out why the stream ended: the host is away (try again later), the sign-in no longer
// holds (the token changed: ask for a new code), or it can be opened again.
async function probe() {
  let response;
  try {
    response = await fetch('/host/v1/faults', { headers: kHeader, cache: 'no-store' });
  } catch (error) {
    setConnection('reconnecting', 'zek-host unreachable; retrying');
    scheduleProbe(retryMs);
    retryMs = Math.min(retryMs * 2, kRetryLastMs);
    return;
  }
  if (response.status === 401) {
    signedOut();
    return;
  }
  connect();
}

function connect() {
  $('#signin').hidden = true;
  setConnection('reconnecting', 'connecting');
  source = new EventSource('/events');
  source.onopen = () => {
    retryMs = kRetryFirstMs;
    setConnection('live', 'live');
    // Whatever happened while the stream was down is read afresh.
    for (const view of ['files', 'account', 'ticks']) refresh(view);
  };
  source.onmessage = (message) => {
    let event;
    try {
      event = JSON.parse(message.data);
    } catch (error) {
      return;
    }
    onEvent(event);
  };
  // The browser's own retry would not say why it failed; the probe does.
  source.onerror = () => {
    source.close();
    source = null;
    setConnection('reconnecting', 'reconnecting');
    scheduleProbe(retryMs);
    retryMs = Math.min(retryMs * 2, kRetryLastMs);
  };
}

// ---- Coalesced refreshes ----------------------------------------------------------------------

const refreshers = { files: refreshFiles, account: refreshAccount, ticks: refreshTicks };
const refreshing = {};

function refresh(view) {
  const slot = refreshing[view] ??= { timer: null, running: false, again: false };
  if (slot.running) {
    slot.again = true;
    return;
  }
  if (slot.timer !== null) return;
  slot.timer = setTimeout(async () => {
    slot.timer = null;
    slot.running = true;
    try {
      await refreshers[view]();
    } catch (error) {
      console.error(error);
    } finally {
      slot.running = false;
      if (slot.again) {
        slot.again = false;
        refresh(view);
      }
    }
  }, kRefreshDelayMs);
}

function onEvent(event) {
  addEvent(event);
  const uri = typeof event.uri === 'string' ? event.uri : '';
  if (uri === '/host/v1/upload-ticks') {
    addTick(event.data);
    return;
  }
  if (uri.startsWith('/zek-settings/') || uri.startsWith('/zek-player-preferences/v1/preference')) {
    refresh('files');
  }
  if (uri.startsWith('/zek-settings/') || uri.startsWith('/zek-login/') ||
      uri.startsWith('/zek-player-preferences/') || uri.startsWith('/data-store/v1/install-settings/')) {
    refresh('account');
  }
  if (uri.startsWith('/zek-platform-config/') || uri.startsWith('/zek-settings/v2/ready') ||
      uri.startsWith('/zek-player-preferences/v1/player-preferences-ready')) {
    refresh('ticks');
  }
}

// ---- Files ------------------------------------------------------------------------------------

function fileTitle(file) {
  return file.ppType ? file.ppType : 'Local preferences';
}

function fileKey(file) {
  return file.ppType || 'local';
}

function categoryPath(file, category) {
  return file.ppType
    ? `/zek-settings/v2/account/${segment(file.ppType)}/${segment(category)}`
    : `/zek-settings/v2/local/${segment(category)}`;
}

function tree(value) {
  if (value === null || typeof value !== 'object') {
    return h('span', { class: `scalar ${typeof value}` }, JSON.stringify(value));
  }
  const entries = Array.isArray(value) ? value.map((item, index) => [index, item])
    : Object.entries(value);
  if (entries.length === 0) return h('span', { class: 'scalar' }, Array.isArray(value) ? '[]' : '{}');
  return h('ul', { class: 'tree' }, entries.map(([key, item]) => {
    if (item !== null && typeof item === 'object' && Object.keys(item).length > 0) {
      const size = Array.isArray(item) ? `[${item.length}]` : `{${Object.keys(item).length}}`;
      return h('li', {}, h('details', { open: true },
        h('summary', {}, h('span', { class: 'key' }, String(key)), ' ', h('span', { class: 'hint' }, size)),
        tree(item)));
    }
    return h('li', {}, h('span', { class: 'key' }, String(key)), ': ', tree(item));
  }));
}

// Sends an edited record; the answer or the error stays in place, also across re-renders.
async function saveCategory(file, category, method, key) {
  const editor = state.editors.get(key);
  let record;
  try {
    record = JSON.parse(editor.text);
  } catch (error) {
    editor.result = { ok: false, status: 'JSON', message: error.message };
    renderFiles();
    return;
  }
  const answer = await api(method, categoryPath(file, category), record);
  editor.result = answer;
  editor.success = `Saved with ${method} (${answer.status})`;
  renderFiles();
  refresh('files');
}

function editorFor(file, category, record, key) {
  const editor = state.editors.get(key);
  const result = h('p', { class: 'result' });
  if (editor.result) showResult(result, editor.result, editor.success);
  return h('div', { class: 'editor-box' },
    h('textarea', {
      class: 'editor', rows: Math.min(20, editor.text.split('\n').length + 1), spellcheck: 'false',
      'data-key': key, oninput: (event) => { editor.text = event.target.value; },
    }, editor.text),
    h('div', { class: 'row' },
      h('button', { type: 'button', class: 'save-patch', onclick: () => saveCategory(file, category, 'PATCH', key) },
        'Save (PATCH)'),
      file.ppType ? h('button', {
        type: 'button', class: 'save-put', onclick: () => saveCategory(file, category, 'PUT', key),
      }, 'Replace (PUT)') : null,
      h('button', { type: 'button', class: 'close', onclick: () => { state.editors.delete(key); renderFiles(); } },
        'Close')),
    result);
}

function renderCategory(file, name, record) {
  const key = `${fileKey(file)}\u0000${name}`;
  const version = record && typeof record === 'object' ? record.schemaVersion : undefined;
  const data = record && typeof record === 'object' ? record.data : record;
  const open = () => {
    state.editors.set(key, {
      text: JSON.stringify({ schemaVersion: version ?? 0, data: data ?? {} }, null, 2),
      result: null,
    });
    renderFiles();
  };
  return h('li', { class: 'category', 'data-category': name },
    h('div', { class: 'category-head' },
      h('span', { class: 'category-name' }, name),
      h('span', { class: 'hint' }, `schema version ${version ?? '(none)'}`),
      h('button', { type: 'button', class: 'edit', onclick: open }, 'Edit')),
    h('details', { class: 'data', open: true }, h('summary', {}, 'data'), tree(data ?? null)),
    state.editors.has(key) ? editorFor(file, name, record, key) : null);
}

function renderNewCategory(file) {
  const key = `${fileKey(file)}\u0000\u0000new`;
  if (!state.editors.has(key)) {
    state.editors.set(key, { text: '{\n  "schemaVersion": 1,\n  "data": {}\n}', result: null, name: '' });
  }
  const editor = state.editors.get(key);
  const result = h('p', { class: 'result' });
  if (editor.result) showResult(result, editor.result, editor.success);
  const add = async () => {
    if (!editor.name) {
      editor.result = { ok: false, status: 'name', message: 'Name the category' };
      renderFiles();
      return;
    }
    state.editors.set(`${fileKey(file)}\u0000${editor.name}`, editor);
    await saveCategory(file, editor.name, 'PATCH', `${fileKey(file)}\u0000${editor.name}`);
    state.editors.delete(key);
    renderFiles();
  };
  return h('details', { class: 'new-category', open: editor.name !== '' || editor.result !== null },
    h('summary', {}, 'Add a category'),
    h('div', { class: 'row' }, h('label', {}, 'name ', h('input', {
      type: 'text', class: 'new-name', value: editor.name, oninput: (event) => { editor.name = event.target.value; },
    })), h('button', { type: 'button', class: 'add', onclick: add }, 'Add (PATCH)')),
    h('textarea', {
      class: 'editor', rows: 5, spellcheck: 'false', 'data-key': key,
      oninput: (event) => { editor.text = event.target.value; },
    }, editor.text),
    result);
}

function corruptNote(file, corrupt) {
  const kept = (path) => h('code', { class: 'corrupt-path' }, path);
  if (file.state === 'broken') {
    return h('p', { class: 'error broken' }, `This file does not load: ${file.error}. `,
      corrupt ? ['Its bytes are kept at ', kept(corrupt.path), '.']
        : ['The first save over it keeps its bytes at ', h('code', {}, `${file.path}.corrupt`), '.']);
  }
  if (!corrupt) return null;
  return h('p', { class: 'error' }, 'A version of this file that did not load is kept at ',
    kept(corrupt.path), '.');
}

function renderFile(file) {
  const corrupt = (file.keptCopies || []).find((copy) => copy.suffix === '.corrupt');
  const root = file.root;
  const names = root && typeof root === 'object' && !Array.isArray(root) ? Object.keys(root) : [];
  return h('article', { class: 'file', 'data-key': fileKey(file), 'data-state': file.state },
    h('header', {}, h('h2', {}, fileTitle(file)), badge(file.state)),
    h('dl', {}, definitions([
      ['path', h('code', {}, file.path)],
      ['size', file.state === 'missing' ? '' : `${file.size} bytes`],
      ['last save', time(file.modified)],
      ['kept copies', (file.keptCopies || []).length === 0 ? 'none'
        : file.keptCopies.map((copy) => h('div', { class: 'kept' }, h('code', {}, copy.path),
          ` (${copy.size} bytes, ${time(copy.modified)})`))],
    ])),
    corruptNote(file, corrupt),
    file.state === 'loaded' && names.length === 0 ? h('p', { class: 'hint' }, 'No categories.') : null,
    h('ul', { class: 'categories' }, names.map((name) => renderCategory(file, name, root[name]))),
    renderNewCategory(file));
}

function renderFiles() {
  // Keep the caret where it was when an editor is re-created under the user's hands.
  const focused = document.activeElement;
  const focusKey = focused && focused.classList.contains('editor') ? focused.dataset.key : null;
  const selection = focusKey ? [focused.selectionStart, focused.selectionEnd] : null;
  $('#files').replaceChildren(...state.files.map(renderFile));
  if (focusKey !== null) {
    for (const editor of document.querySelectorAll('#files textarea.editor')) {
      if (editor.dataset.key === focusKey) {
        editor.focus();
        editor.setSelectionRange(...selection);
      }
    }
  }
}

async function refreshFiles() {
  const answer = await api('GET', '/host/v1/files');
  if (!answer.ok) return;
  state.files = answer.value.files;
  renderFiles();
}

// ---- Account ----------------------------------------------------------------------------------

async function sha256(text) {
  if (!window.crypto || !crypto.subtle) return null;
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, '0')).join('');
}

async function typeRow(file, account) {
  const [owner, reset, cloud] = await Promise.all([
    api('GET', `/data-store/v1/install-settings/${segment(file.ownerKey)}`),
    api('GET', `/zek-settings/v2/didreset/${segment(file.ppType)}`),
    account ? api('GET', `/host/v1/cloud/${account}/${segment(file.ppType)}`) : null,
  ]);
  const record = owner.ok && owner.value && typeof owner.value === 'object' ? owner.value : null;
  let cloudModified = account ? 'none' : 'nobody logged in';
  let equal = '';
  if (cloud && cloud.ok) {
    cloudModified = time(cloud.value.modified);
    const hash = file.sha256 ? await sha256(String(cloud.value.data)) : null;
    equal = !file.sha256 ? 'no local file' : hash === null ? 'unknown' : String(hash === file.sha256);
  }
  return h('tr', { 'data-type': file.ppType },
    h('td', {}, file.ppType),
    h('td', {}, badge(file.state)),
    h('td', { class: 'owner-account' }, record ? String(record.accountId) : 'no record'),
    h('td', {}, record ? time(record.timestamp) || String(record.timestamp) : ''),
    h('td', { class: 'owner-modified' }, record ? String(record.modified) : ''),
    h('td', { class: 'reset' }, reset.ok ? badge(String(reset.value)) : reset.message),
    h('td', { class: 'cloud-modified' }, cloudModified),
    h('td', { class: 'cloud-equal' }, equal ? badge(equal) : ''));
}

async function refreshAccount() {
  const [session, ready, settingsReady, faults, files] = await Promise.all([
    api('GET', '/zek-login/v1/session'),
    api('GET', '/zek-player-preferences/v1/player-preferences-ready'),
    api('GET', '/zek-settings/v2/ready'),
    api('GET', '/host/v1/faults'),
    api('GET', '/host/v1/files'),
  ]);
  if (files.ok) state.files = files.value.files;
  state.session = session.ok ? session.value : null;
  const s = state.session;
  $('#session').replaceChildren(...definitions(s ? [
    ['state', h('span', { id: 'session-state' }, String(s.state))],
    ['account id', h('span', { id: 'session-account' }, String(s.accountId ?? ''))],
    ['profile id', h('span', { id: 'session-profile' }, String(s.profileId ?? ''))],
  ] : [['state', h('span', { id: 'session-state' }, 'logged out')]]));
  const service = faults.ok && faults.value ? faults.value['player-preferences'] : undefined;
  $('#services').replaceChildren(...definitions([
    ['player-preferences ready', h('span', { id: 'pp-ready' }, ready.ok ? badge(String(ready.value)) : ready.message)],
    ['player-preferences service', h('span', { id: 'pp-fault' }, service ? badge(String(service)) : '')],
    ['settings ready', h('span', { id: 'settings-ready' },
      settingsReady.ok ? badge(String(settingsReady.value)) : settingsReady.message)],
  ]));
  const account = s && s.accountId ? s.accountId : null;
  const rows = await Promise.all(state.files.filter((file) => file.ppType).map((file) => typeRow(file, account)));
  $('#types tbody').replaceChildren(...rows);
}

async function act(resultElement, success, ...steps) {
  let answer = null;
  for (const [method, path, body] of steps) {
    answer = await api(method, path, body);
    if (!answer.ok) break;
  }
  showResult(resultElement, answer, success);
  refresh('account');
}

function setUpAccountView() {
  $('#login-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const accountId = Number($('#login-account').value);
    const profileId = Number($('#login-profile').value);
    $('#seed-account').value = accountId;
    act($('#login-result'), `Logged in as ${accountId}`,
      ['PUT', '/zek-login/v1/session', { state: 'SUCCEEDED', profileId, accountId }]);
  });
  $('#logout').addEventListener('click', () =>
    act($('#login-result'), 'Logged out', ['DELETE', '/zek-login/v1/session']));
  const ready = '/zek-player-preferences/v1/player-preferences-ready';
  $('#service-up').addEventListener('click', () => act($('#service-result'), 'Service up and ready',
    ['PUT', '/host/v1/faults', { 'player-preferences': 'up' }], ['PUT', ready, true]));
  $('#service-down').addEventListener('click', () => act($('#service-result'), 'Service down, announced ready',
    ['PUT', '/host/v1/faults', { 'player-preferences': 'down' }], ['PUT', ready, true]));
  $('#service-not-ready').addEventListener('click', () => act($('#service-result'), 'Service not ready',
    ['PUT', ready, false]));
  $('#seed-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const account = Number($('#seed-account').value);
    const type = $('#seed-type').value;
    act($('#seed-result'), `Seeded ${type} for account ${account}`,
      ['PUT', `/host/v1/cloud/${account}/${segment(type)}`, { data: $('#seed-text').value }]);
  });
}

// ---- Events -----------------------------------------------------------------------------------

function eventMatches(entry) {
  const prefix = $('#event-prefix').value;
  return !prefix || (typeof entry.event.uri === 'string' && entry.event.uri.startsWith(prefix));
}

function eventItem(entry) {
  const { event } = entry;
  return h('li', { class: 'event', 'data-uri': event.uri ?? '' },
    h('time', {}, new Date(entry.at).toLocaleTimeString()),
    event.eventType ? badge(String(event.eventType), 'type') : null, ' ',
    h('span', { class: 'uri' }, event.uri ?? event.name ?? ''), ' ',
    h('span', { class: 'hint' }, event.name ?? ''),
    h('details', {}, h('summary', {}, 'data'), h('pre', {}, JSON.stringify(event.data, null, 2))));
}

function renderEventCount() {
  const paused = state.paused ? `paused; ${state.unseen} new not shown` : '';
  $('#event-count').textContent = `${state.events.length} kept (at most ${kMaxEvents}) ${paused}`;
}

function renderEvents() {
  const shown = state.events.filter(eventMatches).reverse().map(eventItem);
  $('#event-list').replaceChildren(...shown);
  renderEventCount();
}

function addEvent(event) {
  const entry = { seq: ++state.eventSeq, at: Date.now(), event };
  state.events.push(entry);
  if (state.events.length > kMaxEvents) state.events.shift();
  if (state.paused) {
    state.unseen++;
    renderEventCount();
    return;
  }
  const list = $('#event-list');
  if (eventMatches(entry)) list.prepend(eventItem(entry));
  while (list.childElementCount > kMaxEvents) list.lastElementChild.remove();
  renderEventCount();
}

function setUpEventsView() {
  $('#event-prefix').addEventListener('input', renderEvents);
  $('#pause').addEventListener('click', () => {
    state.paused = !state.paused;
    state.unseen = 0;
    $('#pause').textContent = state.paused ? 'Resume' : 'Pause';
    renderEvents();
  });
  $('#clear').addEventListener('click', () => {
    state.events = [];
    state.unseen = 0;
    renderEvents();
  });
}

// ---- Upload timer -----------------------------------------------------------------------------

function tickText(tick) {
  switch (tick.outcome) {
    case 'cleared':
      return 'cleared the flag: an account write came within the period, so nothing was sent';
    case 'uploaded':
      return `uploaded ${tick.uploaded.join(', ')}`;
    case 'failed':
      return `failed: ${tick.messages.join('; ')}` +
        (tick.uploaded.length ? ` (uploaded ${tick.uploaded.join(', ')})` : '');
    default:
      return 'nothing modified, nothing sent';
  }
}

function tickItem(tick) {
  return h('li', { class: 'tick', 'data-outcome': tick.outcome },
    h('time', {}, time(tick.at)), badge(tick.outcome), ' ', h('span', { class: 'what' }, tickText(tick)));
}

function renderTicks() {
  $('#tick-list').replaceChildren(...state.ticks.slice().reverse().map(tickItem));
}

function addTick(tick) {
  if (!tick || typeof tick !== 'object') return;
  state.ticks.push(tick);
  if (state.ticks.length > kMaxTicks) state.ticks.shift();
  $('#tick-list').prepend(tickItem(tick));
  while ($('#tick-list').childElementCount > kMaxTicks) $('#tick-list').lastElementChild.remove();
}

async function refreshTicks() {
  const [ticks, config] = await Promise.all([
    api('GET', '/host/v1/upload-ticks'),
    api('GET', '/zek-platform-config/v1/namespaces/QevSettings'),
  ]);
  const configured = config.ok && config.value ? config.value.UploadRateLimit : undefined;
  const period = typeof configured === 'number' && configured >= 5 ? configured : 5;
  $('#timer').replaceChildren(...definitions([
    ['configured UploadRateLimit', configured === undefined ? '(none)' : JSON.stringify(configured)],
    ['period', h('span', { id: 'tick-period' }, `${period} s`)],
    ['timer', h('span', { id: 'timer-running' }, ticks.ok
      ? (ticks.value.timerRunning ? 'running' : 'not set (no account phase with the service ready yet)')
      : ticks.message)],
  ]));
  if (ticks.ok) {
    state.ticks = ticks.value.ticks.slice(-kMaxTicks);
    renderTicks();
  }
}

// ---- Views ------------------------------------------------------------------------------------

function showView() {
  const wanted = location.hash.slice(1);
  const view = kViews.includes(wanted) ? wanted : 'files';
  for (const name of kViews) {
    $(`#view-${name}`).hidden = name !== view;
    $(`#tab-${name}`).classList.toggle('active', name === view);
  }
}

window.addEventListener('hashchange', showView);
document.addEventListener('DOMContentLoaded', () => {
  showView();
  setUpAccountView();
  setUpEventsView();
  renderEventCount();
  probe();
});
