// The router picker's script. DEVICES below is the routers' list as a script literal:
// [{"id":"rt-001","name":"Fábrica Norte","online":true}, ...]. Names are set as text.
var devices = __DEVICES__;
var selected = null;

function cards() {
  return Array.prototype.slice.call(document.querySelectorAll('#list .card'));
}

function confirmSel() {
  if (selected !== null) goPick(selected);
}

// Makes `card` the choice: the only one checked, the group's one tab stop, and "Conectar"
// enabled.
function selectCard(card) {
  cards().forEach(function (c) {
    var chosen = c === card;
    c.classList.toggle('sel', chosen);
    c.setAttribute('aria-checked', chosen ? 'true' : 'false');
    c.tabIndex = chosen ? 0 : -1;
  });
  selected = card.dataset.id;
  document.getElementById('ok').disabled = false;
}

// The keys of a radio group; the arrows go round from the last card to the first.
function onCardKey(event, card) {
  var all = cards();
  var at = all.indexOf(card);
  var next = null;
  switch (event.key) {
    case 'ArrowDown':
    case 'ArrowRight':
      next = all[(at + 1) % all.length];
      break;
    case 'ArrowUp':
    case 'ArrowLeft':
      next = all[(at + all.length - 1) % all.length];
      break;
    case 'Home':
      next = all[0];
      break;
    case 'End':
      next = all[all.length - 1];
      break;
    case ' ':
      selectCard(card);
      break;
    case 'Enter':
      selectCard(card);
      confirmSel();
      break;
    default:
      return;
  }
  event.preventDefault();
  if (next) {
    selectCard(next);
    next.focus();
  }
}

function addCard(list, device) {
  var id = String(device.id);
  var shown = device.name == null ? '' : String(device.name);
  var card = document.createElement('div');
  card.className = 'card';
  card.dataset.id = id;
  // A radio button named by the router and its state, "Fábrica Norte, online"; until a
  // card is chosen the first one is the group's tab stop.
  card.setAttribute('role', 'radio');
  card.setAttribute('aria-checked', 'false');
  card.setAttribute('aria-label', shown + ', ' + (device.online ? 'online' : 'offline'));
  card.tabIndex = list.children.length === 0 ? 0 : -1;
  var radio = document.createElement('span');
  radio.className = 'radio';
  var name = document.createElement('span');
  name.className = 'name';
  name.textContent = shown;
  var pill = document.createElement('span');
  pill.className = device.online ? 'pill on' : 'pill off';
  var dot = document.createElement('span');
  dot.className = 'dot';
  pill.append(dot, device.online ? 'Online' : 'Offline');
  card.append(radio, name, pill);
  card.addEventListener('click', function () {
    selectCard(card);
  });
  card.addEventListener('dblclick', function () {
    selected = id;
    confirmSel();
  });
  card.addEventListener('keydown', function (event) {
    onCardKey(event, card);
  });
  list.appendChild(card);
}

(function () {
  var list = document.getElementById('list');
  (Array.isArray(devices) ? devices : []).forEach(function (device) {
    if (device) addCard(list, device);
  });
  // The keyboard starts in the list, where the arrow keys choose.
  var first = list.querySelector('.card');
  if (first) first.focus();
})();
