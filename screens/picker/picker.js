// The router picker's script. DEVICES below is the routers' list as a script literal:
// [{"id":"rt-001","name":"Fábrica Norte","online":true}, ...]. Names are set as text.
var devices = __DEVICES__;
var selected = null;

function confirmSel() {
  if (selected !== null) goPick(selected);
}

function selectCard(card, id) {
  document.querySelectorAll('#list .card').forEach(function (c) {
    c.classList.remove('sel');
  });
  card.classList.add('sel');
  selected = id;
  document.getElementById('ok').disabled = false;
}

function addCard(list, device) {
  var id = String(device.id);
  var card = document.createElement('div');
  card.className = 'card';
  card.dataset.id = id;
  var radio = document.createElement('span');
  radio.className = 'radio';
  var name = document.createElement('span');
  name.className = 'name';
  name.textContent = device.name == null ? '' : String(device.name);
  var pill = document.createElement('span');
  pill.className = device.online ? 'pill on' : 'pill off';
  var dot = document.createElement('span');
  dot.className = 'dot';
  pill.append(dot, device.online ? 'Online' : 'Offline');
  card.append(radio, name, pill);
  card.addEventListener('click', function () {
    selectCard(card, id);
  });
  card.addEventListener('dblclick', function () {
    selected = id;
    confirmSel();
  });
  list.appendChild(card);
}

(function () {
  var list = document.getElementById('list');
  (Array.isArray(devices) ? devices : []).forEach(function (device) {
    if (device) addCard(list, device);
  });
})();
