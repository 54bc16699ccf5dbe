'use strict';
// The viewer: a card's picture at 100 %, a flip between picture 1 and 2 in
// place, the extraction or the difference laid over picture 1, and the
// keys. Everything it shows comes from the cards' data attributes; names
// reach the page only as text.
(function () {
  const cards = Array.from(document.querySelectorAll('article.card'));
  let viewer = null;
  let current = -1;
  let side = 1;
  let overlay = '';

  function element(tag, properties, parent) {
    const node = document.createElement(tag);
    Object.assign(node, properties);
    if (parent) parent.appendChild(node);
    return node;
  }

  function build() {
    const root = element('div', { id: 'viewer', hidden: true }, document.body);
    root.setAttribute('role', 'dialog');
    root.setAttribute('aria-modal', 'true');
    const bar = element('div', { className: 'bar' }, root);
    const parts = {
      root: root,
      prev: element('button', { type: 'button', id: 'v-prev', textContent: '◀', title: 'Previous pair (K, ←)' }, bar),
      next: element('button', { type: 'button', id: 'v-next', textContent: '▶', title: 'Next pair (J, →)' }, bar),
      title: element('bdi', { className: 'title name', id: 'v-title' }, bar),
      flip: element('button', { type: 'button', id: 'v-flip', title: 'Flip between picture 1 and 2 (F, space)' }, bar),
    };
    const label = element('label', { textContent: 'Overlay ' }, bar);
    parts.over = element('select', { id: 'v-over' }, label);
    [['', 'none'], ['x', 'extraction'], ['d', 'difference']].forEach(function (o) {
      element('option', { value: o[0], textContent: o[1] }, parts.over);
    });
    parts.opacity = element('input', { type: 'range', id: 'v-opacity', min: 0, max: 100, value: 60 }, bar);
    parts.opacity.setAttribute('aria-label', 'Overlay opacity (O cycles the overlay)');
    parts.close = element('button', { type: 'button', id: 'v-close', textContent: '✕', title: 'Close (Esc)' }, bar);
    const stage = element('div', { className: 'stage' }, root);
    parts.frame = element('div', { className: 'frame' }, stage);
    parts.base = element('img', { id: 'v-base', alt: '' }, parts.frame);
    parts.overImg = element('img', { id: 'v-overlay', className: 'over', alt: '', hidden: true }, parts.frame);
    parts.prev.addEventListener('click', function () { move(-1); });
    parts.next.addEventListener('click', function () { move(1); });
    parts.flip.addEventListener('click', flip);
    parts.close.addEventListener('click', close);
    parts.over.addEventListener('change', function () { overlay = parts.over.value; render(); });
    parts.opacity.addEventListener('input', render);
    return parts;
  }

  // The address of a card's picture (p1, p2, x, d) from its link; '' when the card has none.
  function url(card, role) {
    const link = card.querySelector('a[data-role="' + role + '"]');
    return link ? link.getAttribute('href') : '';
  }

  function render() {
    const card = cards[current];
    const data = card.dataset;
    viewer.title.textContent = card.querySelector('h3 .name').textContent;
    viewer.base.src = url(card, side === 1 ? 'p1' : 'p2');
    viewer.flip.textContent = 'Picture ' + side;
    const over = overlay ? url(card, overlay) : '';
    viewer.over.value = overlay;
    viewer.overImg.hidden = !over;
    if (over) viewer.overImg.src = over;
    // An extraction cut to its box lies over picture 1 at the box's place.
    const crop = overlay === 'x' ? (data.crop || '0,0').split(',') : ['0', '0'];
    viewer.overImg.style.left = Number(crop[0]) + 'px';
    viewer.overImg.style.top = Number(crop[1]) + 'px';
    viewer.overImg.style.opacity = String(viewer.opacity.value / 100);
  }

  function open(index, role) {
    if (!viewer) viewer = build();
    current = index;
    side = role === 'p2' ? 2 : 1;
    overlay = role === 'x' || role === 'd' ? role : '';
    if (overlay) viewer.opacity.value = 100;
    viewer.root.hidden = false;
    render();
    viewer.flip.focus();
  }

  function close() {
    if (!viewer || viewer.root.hidden) return;
    viewer.root.hidden = true;
    cards[current].focus();
  }

  function flip() {
    side = side === 1 ? 2 : 1;
    render();
  }

  function move(step) {
    if (!cards.length) return;
    current = Math.min(cards.length - 1, Math.max(0, current + step));
    if (viewer && !viewer.root.hidden) {
      render();
    } else {
      cards[current].focus();
      cards[current].scrollIntoView({ block: 'start' });
    }
  }

  cards.forEach(function (card, index) {
    card.addEventListener('click', function (event) {
      const link = event.target.closest('a[data-role]');
      if (!link || event.ctrlKey || event.metaKey || event.shiftKey) return;
      event.preventDefault();
      open(index, link.dataset.role);
    });
    card.addEventListener('focus', function () { current = index; });
  });

  document.addEventListener('keydown', function (event) {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const tag = event.target.tagName;
    if (tag === 'INPUT' || tag === 'SELECT') { if (event.key === 'Escape') close(); return; }
    const inViewer = viewer && !viewer.root.hidden;
    const key = event.key;
    if (key === 'j' || key === 'n' || (inViewer && key === 'ArrowRight')) move(1);
    else if (key === 'k' || key === 'p' || (inViewer && key === 'ArrowLeft')) move(-1);
    else if (inViewer && (key === 'f' || key === ' ')) flip();
    else if (inViewer && key === 'o') { overlay = overlay === '' ? 'x' : overlay === 'x' ? 'd' : ''; render(); }
    else if (inViewer && key === 'Escape') close();
    else if (!inViewer && key === 'Enter' && event.target.classList.contains('card')) open(current, 'p1');
    else return;
    event.preventDefault();
  });
})();
