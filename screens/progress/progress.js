// The connection progress's script. SITE below is the router's name as a script literal.
document.getElementById('site').textContent = __SITE__;

// A step's state: its class, its marker and what a screen reader is told of it.
function markStep(step, state) {
  var mark = step.querySelector('.mark');
  step.className = state ? 'step ' + state : 'step';
  mark.textContent = '';
  mark.removeAttribute('role');
  mark.removeAttribute('aria-label');
  step.removeAttribute('aria-current');
  if (state === 'done') {
    var check = document.createElement('span');
    check.setAttribute('aria-hidden', 'true');
    check.textContent = '✓';
    mark.appendChild(check);
    mark.setAttribute('role', 'img');
    mark.setAttribute('aria-label', 'concluído');
  } else if (state === 'active') {
    var ring = document.createElement('span');
    ring.className = 'mini';
    mark.appendChild(ring);
    step.setAttribute('aria-current', 'step');
  }
}

window.setStep = function (i) {
  document.querySelectorAll('#steps .step').forEach(function (step, idx) {
    markStep(step, idx < i ? 'done' : idx === i ? 'active' : '');
  });
  // Step 1 is the elevated install: Windows asks for permission meanwhile.
  document.getElementById('uac').textContent =
      i === 1 ? 'Confirme a janela de permissão do Windows (UAC).' : '';
};

window.setDone = function () {
  document.querySelectorAll('#steps .step').forEach(function (step) {
    markStep(step, 'done');
  });
  document.getElementById('title').textContent = 'Conectado!';
  document.getElementById('ring').classList.add('done');
  document.getElementById('uac').textContent = '';
};

setStep(0);
