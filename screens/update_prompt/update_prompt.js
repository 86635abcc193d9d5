// The update prompt's script: the busy state once the user has chosen to update.
function doUpd() {
  var ok = document.getElementById('ok');
  ok.disabled = true;
  ok.innerHTML = '<span class="spin"></span>Baixando atualização...';
  document.getElementById('later').style.display = 'none';
  document.getElementById('msg').textContent =
      'Não feche o aplicativo. Ele reabrirá sozinho ao final.';
  goUpdate();
}
