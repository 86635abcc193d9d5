// The login screen's script: the eye button, the field checks and the answer to a failed
// attempt. What the user typed goes to native code only through goLogin.
var kWrongCredentials = 'E-mail ou senha incorretos.';

function toggleEye() {
  var pw = document.getElementById('pw');
  var eye = document.getElementById('eye');
  var show = pw.type === 'password';
  pw.type = show ? 'text' : 'password';
  eye.firstElementChild.textContent = show ? '🙈' : '👁';
  // The name says what a press does next; the pressed state says what it did.
  var name = show ? 'Ocultar senha' : 'Mostrar senha';
  eye.title = name;
  eye.setAttribute('aria-label', name);
  eye.setAttribute('aria-pressed', show ? 'true' : 'false');
  pw.focus();
}

// Shows `m` (or nothing) in the error line and marks the fields it is about as invalid.
function setErr(m, fields) {
  document.getElementById('err').textContent = m || '';
  ['email', 'pw'].forEach(function (id) {
    var invalid = (fields || []).indexOf(id) >= 0;
    document.getElementById(id).setAttribute('aria-invalid', invalid ? 'true' : 'false');
  });
}

function doSubmit(event) {
  event.preventDefault();
  var email = document.getElementById('email').value.trim();
  var password = document.getElementById('pw').value;
  setErr('');
  if (!email) {
    setErr('Informe seu e-mail.', ['email']);
    document.getElementById('email').focus();
    return;
  }
  if (!password) {
    setErr('Informe sua senha.', ['pw']);
    document.getElementById('pw').focus();
    return;
  }
  var ok = document.getElementById('ok');
  ok.disabled = true;
  ok.innerHTML = '<span class="spin"></span>Entrando...';
  goLogin(email, password);
}

window.loginFailed = function (msg) {
  var ok = document.getElementById('ok');
  ok.disabled = false;
  ok.textContent = 'Entrar';
  var text = msg || kWrongCredentials;
  // Only wrong credentials are about the fields; a network failure is not.
  setErr(text, text === kWrongCredentials ? ['email', 'pw'] : []);
  // The button pressed from the keyboard lost the focus while disabled, or keeps it when the
  // answer came before the browser moved it away: either way the password gets it, ready
  // for another try.
  var active = document.activeElement;
  if (!active || active === document.body || active === ok) document.getElementById('pw').focus();
};
