// The connection progress's script. SITE below is the router's name as a script literal.
document.getElementById('site').textContent = __SITE__;

window.setStep = function (i) {
  document.querySelectorAll('#steps .step').forEach(function (step, idx) {
    var mark = step.querySelector('.mark');
    step.className = 'step';
    mark.textContent = '';
    if (idx < i) {
      step.classList.add('done');
      mark.textContent = '✓';
    } else if (idx === i) {
      step.classList.add('active');
      var ring = document.createElement('span');
      ring.className = 'mini';
      mark.appendChild(ring);
    }
  });
  // Step 1 is the elevated install: Windows asks for permission meanwhile.
  document.getElementById('uac').textContent =
      i === 1 ? 'Confirme a janela de permissão do Windows (UAC).' : '';
};

window.setDone = function () {
  document.querySelectorAll('#steps .step').forEach(function (step) {
    step.className = 'step done';
    step.querySelector('.mark').textContent = '✓';
  });
  document.getElementById('title').textContent = 'Conectado!';
  document.getElementById('ring').classList.add('done');
  document.getElementById('uac').textContent = '';
};

setStep(0);
