'use strict';
// The phone's search: asks the server as the user types (the last request only), shows the
// rows as cards on a narrow screen and as a table on a wide one, and copies "型号 价格" on a tap.
(function () {
  const box = document.getElementById('q');
  const dateLabel = document.getElementById('date');
  const status = document.getElementById('status');
  const errorBox = document.getElementById('error');
  const cards = document.getElementById('cards');
  const tbody = document.querySelector('#table tbody');
  const toast = document.getElementById('toast');
  let pending = null;
  let timer = 0;
  let toastTimer = 0;

  // The text with the ranges [begin, end) (UTF-16 units, sorted) in <mark>.
  function marked(text, ranges) {
    const frag = document.createDocumentFragment();
    let at = 0;
    for (const [begin, end] of ranges || []) {
      if (begin < at || end > text.length || begin >= end) continue;
      frag.append(text.slice(at, begin));
      const m = document.createElement('mark');
      m.textContent = text.slice(begin, end);
      frag.append(m);
      at = end;
    }
    frag.append(text.slice(at));
    return frag;
  }

  function element(tag, cls, content) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (content !== undefined) e.append(content);
    return e;
  }

  function showToast(text) {
    toast.textContent = text;
    toast.hidden = false;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => { toast.hidden = true; }, 1800);
  }

  // The clipboard's own interface only exists on https or localhost; a shop's address is
  // neither, so the older copy command stands in.
  function copy(text) {
    const done = () => showToast('已复制：' + text);
    const fallback = () => {
      const area = document.createElement('textarea');
      area.value = text;
      area.setAttribute('readonly', '');
      area.style.position = 'fixed';
      area.style.opacity = '0';
      document.body.append(area);
      area.select();
      let ok = false;
      try { ok = document.execCommand('copy'); } catch (e) { ok = false; }
      area.remove();
      if (ok) done(); else showToast('无法复制：' + text);
    };
    if (navigator.clipboard && window.isSecureContext)
      navigator.clipboard.writeText(text).then(done, fallback);
    else
      fallback();
  }

  function render(answer) {
    dateLabel.textContent = answer.date ? '价格日期：' + answer.date : '';
    const rows = answer.rows;
    status.textContent = answer.total > rows.length
      ? '共 ' + answer.total + ' 项，显示前 ' + rows.length + ' 项'
      : (answer.total ? '共 ' + answer.total + ' 项' : '未找到匹配的型号规格');
    const cardItems = [];
    const tableRows = [];
    for (const r of rows) {
      const copyText = r.model + ' ' + r.price;
      const card = element('li', 'card');
      card.append(element('div', 'name', marked(r.name, r.marks.name)));
      card.append(element('div', 'model', marked(r.model, r.marks.model)));
      const line = element('div', 'row');
      const meta = element('span', 'meta');
      meta.append(marked(r.unit, r.marks.unit), ' · 装箱 ' + r.pack);
      line.append(meta, element('span', 'price', '¥' + r.price));
      card.append(line);
      card.addEventListener('click', () => copy(copyText));
      cardItems.push(card);

      const tr = document.createElement('tr');
      tr.append(element('td', '', marked(r.name, r.marks.name)), element('td', '', marked(r.model, r.marks.model)),
                element('td', '', marked(r.unit, r.marks.unit)), element('td', 'num', String(r.pack)),
                element('td', 'num', r.price));
      tr.addEventListener('click', () => copy(copyText));
      tableRows.push(tr);
    }
    cards.replaceChildren(...cardItems);
    tbody.replaceChildren(...tableRows);
  }

  function search() {
    const q = box.value;
    if (pending) pending.abort();
    const controller = new AbortController();
    pending = controller;
    const url = new URL(location.href);
    url.search = q ? '?q=' + encodeURIComponent(q) : '';
    history.replaceState(null, '', url);
    fetch('/api/find?q=' + encodeURIComponent(q), { signal: controller.signal, credentials: 'same-origin' })
      .then(async (response) => {
        if (response.status === 401) { location.reload(); return; }
        const answer = await response.json();
        if (controller !== pending) return;
        pending = null;
        if (!response.ok) {
          errorBox.textContent = answer.error || ('服务器错误 ' + response.status);
          errorBox.hidden = false;
          render({ date: '', total: 0, rows: [] });
          status.textContent = '';
          return;
        }
        errorBox.hidden = true;
        render(answer);
      })
      .catch((e) => {
        if (e.name === 'AbortError' || controller !== pending) return;
        pending = null;
        errorBox.textContent = '无法连接电脑，请确认手机查价仍开着。';
        errorBox.hidden = false;
      });
  }

  box.addEventListener('input', () => {
    clearTimeout(timer);
    timer = setTimeout(search, 150);
  });
  box.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') { clearTimeout(timer); search(); }
  });

  box.value = new URLSearchParams(location.search).get('q') || '';
  search();
  box.focus();
})();
