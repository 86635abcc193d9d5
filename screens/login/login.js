// The login screen's script: the eye button, the field checks and the answer to a failed
// attempt. What the user typed goes to native code only through goLogin.
function toggleEye() {
  var pw = document.getElementById('pw');
  var eye = document.getElementById('eye');
  if (pw.type === 'password') {
    pw.type = 'text';
    eye.textContent = '🙈';
  } else {
    pw.type = 'password';
    eye.textContent = '👁';
  }
  pw.focus();
}

function setErr(m) {
  document.getElementById('err').textContent = m || '';
}

function doSubmit(event) {
  event.preventDefault();
  var email = document.getElementById('email').value.trim();
  var password = document.getElementById('pw').value;
  setErr('');
  if (!email) {
    setErr('Informe seu e-mail.');
    return;
  }
  if (!password) {
    setErr('Informe sua senha.');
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
  setErr(msg || 'E-mail ou senha incorretos.');
};
