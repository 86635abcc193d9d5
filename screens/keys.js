// The keys every page shares, put after each page's own markup by the page kit.
//
// Escape answers a page the way its cancelling control does, as Escape does in the system's
// own dialogs. The page marks that control with data-escape: a button marked so is pressed
// while it is shown and enabled (a hidden or disabled one means that the page cannot be
// cancelled now); any other element marked so names the binding to call
// (data-escape="goClose"), for pages that have no such button.
document.addEventListener('keydown', function (event) {
  if (event.key !== 'Escape' || event.defaultPrevented || event.repeat) return;
  var marked = document.querySelector('[data-escape]');
  if (!marked) return;
  event.preventDefault();
  if (marked.tagName === 'BUTTON') {
    if (!marked.disabled && marked.getClientRects().length > 0) marked.click();
    return;
  }
  var binding = window[marked.getAttribute('data-escape')];
  if (typeof binding === 'function') binding();
});
