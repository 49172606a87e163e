/* Cuadrix tab bar: the top bar of every page, with the way back to the
 * launcher, one tab per template opened in this run, and the theme button.
 *
 *   .pl-tab               one per open tab, in the order they were opened
 *   .pl-tab[aria-current] the tab of the shown template; its label is in .pl-txt
 *   .pl-x[data-x=id]      closes that tab: cerrar_pestana(id, own id)
 *   CX.barra.pintar(abiertas)   redraws the tabs from a list of ids
 *   Ctrl+W                closes the shown template's tab, as its .pl-x does
 *   Ctrl+Tab, Ctrl+Shift+Tab    the next or previous tab (from the launcher:
 *                         the first or the last)
 *
 * Leaving the page (another tab, the own tab's X, the launcher, the keys)
 * asks first when a form holds something typed and not saved.
 *
 * The bar is drawn into #cx-barra when the page has one, otherwise at the top
 * of <body>. A page whose <html> carries data-sin-barra gets none. Like the
 * kit, the program adds this file to every page, and a second copy does nothing.
 */
(function () {
  'use strict';
  if (window.__cxBarra) return;
  window.__cxBarra = true;

  var nombres = {};      // id -> {corto, nombre, icono}
  var propio = null;     // the shown template's id, null on the launcher
  var nav = null, lista = null;
  var pintadas = [];     // the ids of the tabs drawn, in order

  function CX() { return window.CX; }

  function pintar(abiertas) {
    if (!lista) return;
    var cx = CX();
    lista.textContent = '';
    pintadas = (abiertas || []).slice();
    (abiertas || []).forEach(function (id) {
      var t = nombres[id] || { corto: id, nombre: id, icono: '📄' };
      var actual = id === propio;
      var ir = cx.el('button', {
        type: 'button', clase: 'pl-ir', title: t.nombre,
        'aria-label': actual ? t.nombre + ' (abierta aquí)' : 'Ir a ' + t.nombre
      }, [cx.el('span', { clase: 'pl-ico', 'aria-hidden': 'true', texto: t.icono }),
          cx.el('span', { clase: 'pl-txt', texto: t.corto })]);
      var x = cx.el('button', {
        type: 'button', clase: 'pl-x', 'data-x': id, title: 'Cerrar esta pestaña',
        'aria-label': 'Cerrar la pestaña de ' + t.nombre, texto: '×'
      });
      ir.addEventListener('click', function () { if (!actual) ir_a(id); });
      x.addEventListener('click', function () { cerrar(id); });
      lista.appendChild(cx.el('li', { clase: 'pl-tab' + (actual ? ' activa' : ''), 'aria-current': actual ? 'page' : null, 'data-id': id }, [ir, x]));
    });
  }

  // Runs fn, which leaves the page, once the person agrees to lose what a
  // form holds typed and not saved (at once when there is nothing).
  function dejar(fn) {
    var cx = CX();
    return cx.dejarLaPagina ? cx.dejarLaPagina(fn) : Promise.resolve().then(fn);
  }

  function ir_a(id) {
    var cx = CX();
    return dejar(function () {
      return cx.api.abrir(id).then(function (r) {
        if (r && r.ok === false) cx.aviso(r.error || 'No pude abrir esa plantilla.', 'error');
      }, cx.fallo);
    });
  }

  function cerrar(id) {
    var cx = CX();
    function hacer() {
      return cx.api.cerrar_pestana(id, propio).then(function (r) {
        if (!r) return;
        if (r.ok === false) cx.aviso(r.error || 'No pude cerrar esa pestaña.', 'error');
        // When the shown tab closed, the window is already moving to another page.
        if (!r.navego) pintar(r.abiertas);
      }, cx.fallo);
    }
    // Closing another tab leaves this page where it is.
    return id === propio ? dejar(hacer) : hacer();
  }

  // Ctrl+W and Ctrl+Tab. A view's own handler that takes the key first
  // (preventDefault) keeps it. Ctrl+Tab never moves the focus out of the
  // page, which is what the toolkit would do with it.
  // WebKitGTK names Shift+Tab's key "Unidentified" (the desktop sends it as
  // a key of its own, ISO_Left_Tab): the key's place tells it then.
  function tecla(ev) {
    if (ev.defaultPrevented || !ev.ctrlKey || ev.altKey || ev.metaKey || !lista) return;
    var nombre = ev.key && ev.key !== 'Unidentified' ? ev.key : ev.code === 'Tab' ? 'Tab' : String(ev.code).replace(/^Key/, '');
    var cerrarla = !ev.shiftKey && nombre.toLowerCase() === 'w';
    if (nombre !== 'Tab' && !cerrarla) return;
    ev.preventDefault();
    if (ev.repeat) return;
    if (cerrarla) {
      if (propio !== null && pintadas.indexOf(propio) >= 0) cerrar(propio);
      return;
    }
    var n = pintadas.length, aqui = pintadas.indexOf(propio), paso = ev.shiftKey ? -1 : 1;
    if (!n || (aqui >= 0 && n < 2)) return;
    ir_a(aqui < 0 ? pintadas[paso > 0 ? 0 : n - 1] : pintadas[(aqui + paso + n) % n]);
  }

  function refrescar() {
    var cx = CX();
    return cx.api.plantillas().then(function (r) {
      (r.lista || []).forEach(function (t) { nombres[t.id] = { corto: t.corto, nombre: t.nombre, icono: t.icono }; });
      pintar(r.abiertas || []);
      return r;
    });
  }

  function temaSiguiente() {
    var cx = CX();
    var piel = cx.piel === 'claro' ? 'oscuro' : 'claro';
    cx.aplicarTema(piel);
    cx.api.guardar_tema(piel).then(function (r) {
      if (r && r.ok === false) cx.aviso(r.error, 'error');
    }, cx.fallo);
  }

  function montar() {
    var cx = CX();
    var raiz = document.documentElement;
    if (raiz.hasAttribute('data-sin-barra') || !document.body) return;
    var lanzador = raiz.hasAttribute('data-lanzador');
    var sitio = document.getElementById('cx-barra');
    nav = cx.el('nav', { clase: 'cx-barra', 'aria-label': 'Plantillas abiertas' });
    var inicio = cx.el('button', {
      type: 'button', clase: 'cx-inicio' + (lanzador ? ' activa' : ''), title: 'Volver a mis plantillas',
      'aria-current': lanzador ? 'page' : null
    }, [cx.el('span', { clase: 'cx-marca', 'aria-hidden': 'true' }), cx.el('span', { texto: 'Mis plantillas' })]);
    inicio.addEventListener('click', function () {
      if (!lanzador) dejar(function () { return cx.api.volver().catch(cx.fallo); });
    });
    lista = cx.el('ul', { clase: 'pl-tabs' });
    var tema = cx.el('button', { type: 'button', clase: 'cx-tema-btn', title: 'Cambiar entre claro y oscuro', 'aria-label': 'Cambiar entre claro y oscuro' });
    function rotulo() { tema.textContent = cx.piel === 'claro' ? '☾ Oscuro' : '☀ Claro'; }
    rotulo();
    document.addEventListener('cx-tema', rotulo);
    tema.addEventListener('click', temaSiguiente);
    nav.appendChild(inicio);
    nav.appendChild(lista);
    if (!lanzador) nav.appendChild(tema);
    if (sitio) { sitio.textContent = ''; sitio.appendChild(nav); }
    else document.body.insertBefore(nav, document.body.firstChild);

    var quien = lanzador ? Promise.resolve(null) : cx.pid().catch(function () { return null; });
    quien.then(function (id) { propio = id; return refrescar(); }).catch(function () {
      /* Without the program there are no tabs to show. */
    });
  }

  function empezar() {
    if (!window.CX || !window.CX.__kit) return;  // the kit is needed
    window.CX.barra = { pintar: pintar, refrescar: refrescar };
    document.addEventListener('keydown', tecla);
    window.CX.listo(montar);
  }
  empezar();
})();
