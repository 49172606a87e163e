/* Cuadrix page kit: the global CX that every page of the program has.
 *
 *   CX.api.<operacion>(...)   the program's bridge; every call returns a Promise
 *   CX.aplicarTema(nombre)    paints the page 'claro' or 'oscuro' at once (<html data-tema>)
 *   CX.tema, CX.piel          stored preference and skin, read from the address (#tema=…&piel=…)
 *   CX.pid()                  the shown template's id: <html data-plantilla>, else the catalogue
 *   CX.bs(n) CX.usd(n) CX.num(n) CX.entero(n) CX.leerNumero(t)   money and numbers, Venezuelan style
 *   CX.fecha(iso) CX.hoyISO() CX.moverDias(iso, n)               dates
 *   CX.aviso(texto, tipo) CX.confirmar(texto, opciones)          short messages and confirmations
 *   CX.formularioAMedias() CX.camposSinGuardar()   typed input that is not saved yet
 *   CX.dejarLaPagina(fn)      leaves the page, asking first when a form is half filled
 *   CX.guardado(el, pid, g)   the save-status line, with "Reintentar" when the write failed
 *   CX.el(tag, attrs, hijos)  a small element builder
 *   CX.iniciar(fn)            loads the view's snapshot into the global E and calls fn(E)
 *   CX.editor(...) CX.configuracion(...) CX.acciones(...)        building blocks for views
 *   CX.campo(...) CX.tabla(...)                                  fields and large tables
 *
 * Escape closes only the innermost list or dialog; Ctrl+F goes to the
 * page's search box (Ctrl+W and Ctrl+Tab are the tab bar's, barra.js).
 *
 * The program adds this file to every page it shows, at document start and
 * before <body> exists; a page may also include its own copy. The second load
 * finds CX already defined and does nothing.
 */
(function () {
  'use strict';
  if (window.CX && window.CX.__kit) return;

  var raiz = document.documentElement;
  var CX = { __kit: true };
  window.CX = CX;

  /* ---------- theme, before the first paint ---------- */

  function fragmento() {
    var r = {};
    (location.hash || '').replace(/^#/, '').split('&').forEach(function (par) {
      var i = par.indexOf('=');
      if (i > 0) {
        try { r[decodeURIComponent(par.slice(0, i))] = decodeURIComponent(par.slice(i + 1)); }
        catch (e) { /* a malformed pair is ignored */ }
      }
    });
    return r;
  }

  function pielDelSistema() {
    try { return matchMedia('(prefers-color-scheme: light)').matches ? 'claro' : 'oscuro'; }
    catch (e) { return 'oscuro'; }
  }

  var f = fragmento();
  CX.tema = /^(sistema|claro|oscuro)$/.test(f.tema || '') ? f.tema : 'sistema';
  // The program resolves 'sistema' itself and sends the result as piel; the
  // page's own reading of the system's mode is only a fallback for a page
  // opened without the fragment.
  CX.piel = (f.piel === 'claro' || f.piel === 'oscuro') ? f.piel
    : (CX.tema === 'sistema' ? pielDelSistema() : CX.tema);
  // The skin that 'sistema' stands for, when the address told us.
  CX.pielSistema = CX.tema === 'sistema' ? CX.piel : pielDelSistema();

  CX.aplicarTema = function (nombre) {
    var piel = nombre === 'claro' ? 'claro' : 'oscuro';
    raiz.setAttribute('data-tema', piel);
    raiz.style.colorScheme = piel === 'claro' ? 'light' : 'dark';
    CX.piel = piel;
    try { document.dispatchEvent(new CustomEvent('cx-tema', { detail: piel })); } catch (e) { /* old engines */ }
    return piel;
  };
  CX.aplicarTema(CX.piel);

  // Going back to the page already shown changes only the fragment: the page
  // stays, so it takes the new theme from there.
  window.addEventListener('hashchange', function () {
    var g = fragmento();
    if (/^(sistema|claro|oscuro)$/.test(g.tema || '')) CX.tema = g.tema;
    if (g.piel === 'claro' || g.piel === 'oscuro') {
      if (CX.tema === 'sistema') CX.pielSistema = g.piel;
      CX.aplicarTema(g.piel);
    }
    try { document.dispatchEvent(new CustomEvent('cx-fragmento')); } catch (e) { /* old engines */ }
  });

  /* ---------- the bridge ---------- */

  function llamar(op, args) {
    var puente = window.cuadrix && window.cuadrix.api;
    if (!puente || typeof puente[op] !== 'function')
      return Promise.reject(new Error('No encuentro el programa: abre esta página desde Cuadrix.'));
    var p;
    try { p = Promise.resolve(puente[op].apply(puente, args)); }
    catch (e) { return Promise.reject(e); }
    // The snapshot that a row's save answers with remembers that row, so that
    // the tables show it when the snapshot is drawn (CX.poner).
    if (op === 'fila_guardar') {
      p = p.then(function (snap) {
        if (snap && typeof snap === 'object')
          Object.defineProperty(snap, '__cxGuardada', { value: { hoja: args[1], fila: args[2] }, configurable: true });
        return snap;
      });
    }
    return p;
  }
  CX.llamar = function (op) { return llamar(op, Array.prototype.slice.call(arguments, 1)); };
  CX.api = new Proxy({}, {
    get: function (_, op) {
      if (typeof op !== 'string' || op === 'then') return undefined;
      return function () { return llamar(op, Array.prototype.slice.call(arguments)); };
    }
  });
  CX.hayPuente = function () { return !!(window.cuadrix && window.cuadrix.api); };
  // The text of a rejected call, as the user should read it.
  CX.textoError = function (e) {
    if (e == null) return 'Algo salió mal.';
    if (typeof e === 'string') return e;
    return e.message || String(e);
  };

  /* ---------- the template id ---------- */

  var pidPromesa = null;
  CX.pid = function () {
    if (pidPromesa) return pidPromesa;
    var propio = raiz.getAttribute('data-plantilla');
    if (propio) return (pidPromesa = Promise.resolve(propio));
    // In the browser each template has an origin of its own, and the program
    // says whose a page is.
    if (window.cuadrix && window.cuadrix.plantilla) {
      pidPromesa = window.cuadrix.plantilla();
      pidPromesa.catch(function () { pidPromesa = null; });
      return pidPromesa;
    }
    // No id on the page: find the template whose folder holds this page.
    // A template's workbook lies in its folder or below it.
    var aqui = carpetaDe(decodeURIComponent(location.pathname));
    pidPromesa = CX.api.plantillas().then(function (r) {
      var hallada = (r.lista || []).filter(function (t) {
        var suya = carpetaDe(t.xlsx || '');
        return suya === aqui || suya.indexOf(aqui + '/') === 0;
      })[0];
      if (!hallada) throw new Error('No sé de qué plantilla es esta página.');
      return hallada.id;
    });
    pidPromesa.catch(function () { pidPromesa = null; });
    return pidPromesa;
  };
  // The folder of a path, written alike for a file URI's path ("/C:/x/y.html")
  // and a Windows path ("C:\\x\\y.xlsx"); Windows paths compare without case.
  function carpetaDe(ruta) {
    ruta = String(ruta).replace(/\\/g, '/').replace(/^\/([A-Za-z]:)/, '$1');
    if (/^[A-Za-z]:/.test(ruta)) ruta = ruta.toLowerCase();
    return ruta.slice(0, ruta.lastIndexOf('/'));
  }

  /* ---------- numbers and money ---------- */

  // The reader lives in numeros.js (it touches no page); the program adds it
  // before this file.
  var NUMEROS = window.CXNumeros;

  // The number in a stored value (0 when there is none): the program's own
  // text form first ("36.5000"), then the way a person writes it.
  function aNumero(v) {
    var n = NUMEROS ? NUMEROS.guardado(v) : parseFloat(v);
    return n === null || !isFinite(n) ? 0 : n;
  }
  CX.aNumero = aNumero;

  // 1234.5 -> "1.234,50" (dec decimals, points between thousands, decimal comma).
  CX.num = function (v, dec) {
    dec = dec == null ? 2 : dec;
    var n = aNumero(v);
    var neg = n < 0 && Math.abs(n).toFixed(dec) !== (0).toFixed(dec);
    var partes = Math.abs(n).toFixed(dec).split('.');
    var ent = partes[0].replace(/\B(?=(\d{3})+(?!\d))/g, '.');
    return (neg ? '-' : '') + ent + (partes[1] ? ',' + partes[1] : '');
  };
  CX.bs = function (v) { return 'Bs ' + CX.num(v, 2); };
  CX.usd = function (v) { return '$ ' + CX.num(v, 2); };
  CX.entero = function (v) { return CX.num(Math.trunc(aNumero(v)), 0); };
  // Shows a value as its column type asks.
  CX.formatear = function (v, tipo) {
    if (tipo === 'bs') return CX.bs(v);
    if (tipo === 'usd') return CX.usd(v);
    if (tipo === 'num') return CX.num(v);
    if (tipo === 'entero') return CX.entero(v);
    if (tipo === 'fecha') return CX.fecha(v);
    return v == null ? '' : String(v);
  };

  // Reads what a person typed ("1.500" is one thousand five hundred, "1,5"
  // one and a half). leerNumero gives the number or null; analizarNumero
  // gives {ok, valor} or {ok: false, error} with a sentence that shows how
  // to write it.
  CX.analizarNumero = function (t) {
    if (NUMEROS) return NUMEROS.leer(t);
    var n = parseFloat(t);
    return isFinite(n) ? { ok: true, valor: n } : { ok: false, error: 'No es un número.' };
  };
  CX.leerNumero = function (t) {
    var r = CX.analizarNumero(t);
    return r.ok ? r.valor : null;
  };

  /* ---------- dates ---------- */

  var MESES = ['ene', 'feb', 'mar', 'abr', 'may', 'jun', 'jul', 'ago', 'sep', 'oct', 'nov', 'dic'];
  var DIAS = ['dom', 'lun', 'mar', 'mié', 'jue', 'vie', 'sáb'];
  function partesISO(iso) {
    var m = /^(\d{4})-(\d{2})-(\d{2})/.exec(String(iso || ''));
    return m ? [+m[1], +m[2], +m[3]] : null;
  }
  function dosDigitos(n) { return (n < 10 ? '0' : '') + n; }
  function isoDe(d) { return d.getFullYear() + '-' + dosDigitos(d.getMonth() + 1) + '-' + dosDigitos(d.getDate()); }
  CX.hoyISO = function () { return isoDe(new Date()); };
  CX.moverDias = function (iso, n) {
    var p = partesISO(iso);
    if (!p) return iso;
    return isoDe(new Date(p[0], p[1] - 1, p[2] + n));
  };
  // "2026-12-15" -> "15/12/2026"; other texts come back as they are.
  CX.fecha = function (iso) {
    var p = partesISO(iso);
    return p ? dosDigitos(p[2]) + '/' + dosDigitos(p[1]) + '/' + p[0] : (iso == null ? '' : String(iso));
  };
  // "2026-12-15" -> "mar 15 dic".
  CX.fechaCorta = function (iso) {
    var p = partesISO(iso);
    if (!p) return CX.fecha(iso);
    var d = new Date(p[0], p[1] - 1, p[2]);
    return DIAS[d.getDay()] + ' ' + p[2] + ' ' + MESES[p[1] - 1];
  };
  // What a person typed as a date: "15/12/2026", "15-12-26", "5/1/2026" or
  // "2026-12-15". Gives the ISO text, or null when it is no real date.
  CX.leerFecha = function (t) {
    t = String(t == null ? '' : t).trim();
    var m = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(t), a, me, d;
    if (m) { a = +m[1]; me = +m[2]; d = +m[3]; }
    else {
      m = /^(\d{1,2})[\/.\-](\d{1,2})[\/.\-](\d{2}|\d{4})$/.exec(t);
      if (!m) return null;
      d = +m[1]; me = +m[2]; a = m[3].length === 2 ? 2000 + +m[3] : +m[3];
    }
    var f = new Date(a, me - 1, d);
    if (f.getFullYear() !== a || f.getMonth() !== me - 1 || f.getDate() !== d) return null;
    return isoDe(f);
  };
  CX.diasEntre = function (desde, hasta) {
    var a = partesISO(desde), b = partesISO(hasta);
    if (!a || !b) return null;
    return Math.round((Date.UTC(b[0], b[1] - 1, b[2]) - Date.UTC(a[0], a[1] - 1, a[2])) / 86400000);
  };

  /* ---------- elements ---------- */

  CX.el = function (tag, attrs, hijos) {
    var e = document.createElement(tag);
    Object.keys(attrs || {}).forEach(function (k) {
      var v = attrs[k];
      if (v == null || v === false) return;
      if (k === 'texto') e.textContent = v;
      else if (k === 'clase') e.className = v;
      else if (k.slice(0, 2) === 'on' && typeof v === 'function') e.addEventListener(k.slice(2), v);
      // A button's hint is drawn by the page (base.css), under dialogs: the
      // desktop's own tooltip would stay on top of a dialog the button opens.
      else if (k === 'title' && tag === 'button') e.setAttribute('data-ayuda', v);
      else e.setAttribute(k, v === true ? '' : v);
    });
    [].concat(hijos == null ? [] : hijos).forEach(function (h) {
      if (h == null || h === false) return;
      e.appendChild(typeof h === 'object' ? h : document.createTextNode(String(h)));
    });
    return e;
  };
  // Puts `nodos` (a node, a list of them, or null) in el in place of what it
  // holds, unless they show exactly what el shows already: every save draws
  // the view's boxes again, and a box left alone is not painted again. Keep
  // el's content changed only through here, or it may be left stale.
  // Gives true when el changed.
  CX.llenar = function (el, nodos) {
    var caja = document.createElement('div');
    [].concat(nodos == null ? [] : nodos).forEach(function (h) { if (h) caja.appendChild(h); });
    var html = caja.innerHTML;
    if (el.cxHtml === html) return false;
    el.cxHtml = html;
    el.textContent = '';
    while (caja.firstChild) el.appendChild(caja.firstChild);
    return true;
  };
  CX.listo = function (fn) {
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', fn, { once: true });
    else fn();
  };

  /* ---------- layers: what Escape closes ---------- */

  // The open dialogs and lists, the innermost last. Escape closes only the
  // innermost one: a calendar or a suggestion list inside a form closes by
  // itself and leaves the form, and what was typed in it, as they were. A
  // held key closes nothing more than its first press did. This listener is
  // the page's first on the document (the kit runs before the page), so a
  // page's own Escape handler does not see an Escape that closed a layer.
  var CAPAS = [];
  // cerrar() closes the layer; nodo, when given, is the layer's element: a
  // layer whose element left the page is dropped without a word.
  function abrirCapa(cerrar, nodo, modal) {
    var capa = { cerrar: cerrar, nodo: nodo || null, modal: !!modal };
    CAPAS.push(capa);
    return capa;
  }
  function quitarCapa(capa) {
    var i = CAPAS.indexOf(capa);
    if (i >= 0) CAPAS.splice(i, 1);
  }
  function capaArriba() {
    while (CAPAS.length && CAPAS[CAPAS.length - 1].nodo && !CAPAS[CAPAS.length - 1].nodo.isConnected) CAPAS.pop();
    return CAPAS[CAPAS.length - 1] || null;
  }
  // Whether a dialog of the kit (a form, a question) is open over the page.
  function hayDialogo() {
    capaArriba();
    return CAPAS.some(function (c) { return c.modal && (!c.nodo || c.nodo.isConnected); });
  }
  document.addEventListener('keydown', function (ev) {
    if (ev.key !== 'Escape') return;
    var capa = capaArriba();
    if (!capa) return;
    ev.preventDefault();
    ev.stopImmediatePropagation();
    if (!ev.repeat) capa.cerrar();
  }, true);

  // The control the person used last (clicked, typed in or moved to), or the
  // row that a save brought into sight: a notice shows next to it.
  var atencion = null;
  ['pointerdown', 'keydown', 'focusin'].forEach(function (tipo) {
    document.addEventListener(tipo, function (ev) {
      var t = ev.target;
      if (t && t.nodeType === 1 && !(t.closest && t.closest('.cx-avisos'))) atencion = t;
    }, true);
  });

  /* ---------- short messages ---------- */

  // Notices float in the window where the person is looking: under (or over)
  // the control they used last when it is in sight, otherwise at the bottom of
  // what the window shows, whatever the page's scroll. They lie over dialogs,
  // and go by themselves, except errors, which stay until closed or mended.
  var caja = null;
  // The rectangle of an element that is in sight, or null.
  function aLaVista(e) {
    if (!e || e.nodeType !== 1 || !e.isConnected || e === document.body || e === raiz) return null;
    var r = e.getBoundingClientRect();
    if (!r.width && !r.height) return null;
    return r.bottom > 0 && r.top < window.innerHeight && r.right > 0 && r.left < raiz.clientWidth ? r : null;
  }
  function colocarAvisos() {
    if (!caja || !caja.firstChild) return;
    var margen = 12, ancho = raiz.clientWidth, alto = window.innerHeight;
    var r = aLaVista(caja.cxAncla), w = caja.offsetWidth, h = caja.offsetHeight, arriba, izquierda;
    if (r) {
      if (r.bottom + 8 + h <= alto - margen) arriba = r.bottom + 8;
      else if (r.top - 8 - h >= margen) arriba = r.top - 8 - h;
      else arriba = alto - h - margen;
      izquierda = Math.min(r.left, ancho - w - margen);
    } else {
      arriba = alto - h - margen;
      izquierda = (ancho - w) / 2;
    }
    caja.style.top = Math.round(Math.max(margen, arriba)) + 'px';
    caja.style.left = Math.round(Math.max(margen, izquierda)) + 'px';
  }
  window.addEventListener('resize', colocarAvisos);
  CX.aviso = function (texto, tipo, extra, detalle) {
    if (!document.body) { CX.listo(function () { CX.aviso(texto, tipo, extra, detalle); }); return; }
    if (!caja || !caja.isConnected) {
      caja = CX.el('div', { clase: 'cx-avisos', 'aria-live': 'polite' });
      document.body.appendChild(caja);
    }
    var cerrar = CX.el('button', { type: 'button', clase: 'cx-aviso-x', 'aria-label': 'Cerrar aviso', texto: '×' });
    var a = CX.el('div', { clase: 'cx-aviso ' + (tipo || 'info'), role: tipo === 'error' ? 'alert' : 'status' },
      [CX.el('div', { clase: 'cx-aviso-txt' }, [CX.el('span', { texto: texto }),
        detalle ? CX.el('small', { clase: 'cx-aviso-detalle', texto: detalle }) : null]), extra || null, cerrar]);
    function quitar() {
      if (!a.parentNode) return;
      a.parentNode.removeChild(a);
      colocarAvisos();
    }
    a.quitar = quitar;
    cerrar.addEventListener('click', quitar);
    // The control used last, or the row a save just brought into sight; when
    // that left the page (a closed dialog's button), the focus.
    var activo = document.activeElement;
    caja.cxAncla = aLaVista(atencion) ? atencion : aLaVista(activo) ? activo : null;
    caja.appendChild(a);
    colocarAvisos();
    // An error about a field goes once the person mends it: it lies under
    // that field and must not hide the next one for longer.
    var ancla = caja.cxAncla;
    if (tipo === 'error' && ancla && /^(INPUT|SELECT|TEXTAREA)$/.test(ancla.tagName))
      ancla.addEventListener('input', quitar, { once: true });
    // Errors stay until closed or mended; the rest go by themselves.
    if (tipo !== 'error') setTimeout(quitar, extra ? 12000 : 5000);
    return a;
  };
  // A failed call: the program's sentences are Spanish; a library's own text
  // (English) goes as the small print under a sentence that says what failed.
  CX.fallo = function (e) {
    var t = CX.textoError(e);
    if (/[áéíóúñ¿¡]|^(No |El |La |Los |Las |Ese |Esa |Hay |Falta)/i.test(t)) return CX.aviso(t, 'error');
    return CX.aviso('Algo salió mal y no se hizo el cambio. Si vuelve a pasar, cierra Cuadrix y ábrelo de nuevo.', 'error', null, t);
  };

  // A question with two buttons; resolves true when the person says yes.
  CX.confirmar = function (texto, op) {
    op = op || {};
    return new Promise(function (resolver) {
      var previo = document.activeElement;
      var no = CX.el('button', { type: 'button', clase: 'btn', texto: op.no || 'Cancelar' });
      var si = CX.el('button', { type: 'button', clase: 'btn ' + (op.peligro ? 'btn-peligro' : 'btn-pri') + ' cx-si', texto: op.si || 'Sí' });
      var fondo = CX.el('div', { clase: 'cx-modal-fondo' }, CX.el('div', {
        clase: 'cx-modal', role: 'alertdialog', 'aria-modal': 'true', 'aria-label': op.titulo || 'Confirmar'
      }, [
        op.titulo ? CX.el('h2', { texto: op.titulo }) : null,
        CX.el('p', { texto: texto }),
        CX.el('div', { clase: 'cx-modal-botones' }, [no, si])
      ]));
      var capa = null;
      function fin(v) {
        quitarCapa(capa);
        fondo.remove();
        if (previo && previo.focus) previo.focus();
        resolver(v);
      }
      no.addEventListener('click', function () { fin(false); });
      si.addEventListener('click', function () { fin(true); });
      fondo.addEventListener('click', function (ev) { if (ev.target === fondo) fin(false); });
      document.body.appendChild(fondo);
      capa = abrirCapa(function () { fin(false); }, fondo, true);
      (op.peligro ? no : si).focus();
    });
  };

  /* ---------- save status ---------- */

  // The notice of a failed save, while one is shown: a later save that
  // succeeds (a change, «Reintentar», the program's own retry) takes it away.
  var avisoNoGuardado = null;
  function quitarAvisoNoGuardado() {
    if (avisoNoGuardado) { avisoNoGuardado.quitar(); avisoNoGuardado = null; }
  }

  // Draws the save status g ({ok, msg}) into el: "guardado" quietly, or the
  // writer's message with a "Reintentar" button that writes again.
  CX.guardado = function (el, pid, g, alCambiar) {
    g = g || { ok: true, msg: '' };
    if (g.ok) quitarAvisoNoGuardado();
    if (!el) return;
    el.classList.add('cx-guardado');
    el.textContent = '';
    el.classList.toggle('mal', !g.ok);
    if (g.ok) {
      el.appendChild(CX.el('span', { texto: g.msg ? '✓ ' + g.msg : '' }));
      return;
    }
    var boton = CX.el('button', { type: 'button', clase: 'btn btn-chico', texto: 'Reintentar' });
    boton.addEventListener('click', function () {
      boton.disabled = true;
      boton.textContent = 'Guardando…';
      CX.api.guardar_ahora(pid).then(function (nuevo) {
        CX.guardado(el, pid, nuevo, alCambiar);
        if (alCambiar) alCambiar(nuevo);
      }, function (e) { boton.disabled = false; boton.textContent = 'Reintentar'; CX.fallo(e); });
    });
    el.appendChild(CX.el('span', { clase: 'cx-guardado-msg', role: 'alert', texto: '⚠ ' + (g.msg || 'No se pudo guardar.') }));
    el.appendChild(boton);
  };

  // The program tells the page when a save it retried by itself went through
  // (or failed): {detail: {id, guardado}}.
  function ponerGuardado(g) {
    if (window.E) window.E.guardado = g;
    var linea = document.querySelector('[data-cx-guardado]');
    CX.guardado(linea, window.E && window.E.id, g, function (nuevo) { if (window.E) window.E.guardado = nuevo; });
  }
  window.addEventListener('cuadrix-guardado', function (ev) {
    var d = ev.detail || {};
    if (!window.E || !d.guardado || d.id !== window.E.id) return;
    ponerGuardado(d.guardado);
  });

  /* ---------- typed and not saved ---------- */

  // The fields that hold a person's data: those inside a <form> (the row form
  // of CX.editor, a view's own form) and those marked data-cx-dato (the
  // settings of CX.configuracion). A search box or a filter is no data.
  // A field holds something typed and not saved when its value is not the one
  // it was drawn with (its default value, which a saved setting takes on).
  function sinGuardar(e) {
    if (e.disabled || e.readOnly) return false;
    var t = String(e.type || '').toLowerCase();
    if (/^(search|hidden|button|submit|reset|image|file)$/.test(t)) return false;
    if (t === 'checkbox' || t === 'radio') return e.checked !== e.defaultChecked;
    if (e.tagName === 'SELECT') {
      var opciones = Array.prototype.slice.call(e.options);
      if (e.multiple) return opciones.some(function (o) { return o.selected !== o.defaultSelected; });
      var dada = opciones.map(function (o) { return o.defaultSelected; }).indexOf(true);
      return e.selectedIndex !== (dada < 0 && opciones.length ? 0 : dada);
    }
    return e.value !== e.defaultValue;
  }
  function camposSinGuardar(dentro) {
    return Array.prototype.filter.call(
      dentro.querySelectorAll(dentro.tagName === 'FORM' ? 'input, select, textarea'
        : 'form input, form select, form textarea, [data-cx-dato]'), sinGuardar);
  }
  function aMedias(dentro) { return camposSinGuardar(dentro).length > 0; }
  // The fields of the page that hold something typed and not saved, and
  // whether there is any. The program asks the second before the window
  // closes, and asks the person then.
  CX.camposSinGuardar = function () { return camposSinGuardar(document); };
  CX.formularioAMedias = function () { return aMedias(document); };

  // Runs fn, which takes the window to another page, unless a form holds
  // something typed and not saved: then the person is asked first. A setting
  // being typed in is saved first, as leaving its field does.
  var preguntandoSalir = false;
  CX.dejarLaPagina = function (fn) {
    if (preguntandoSalir) return Promise.resolve();
    var activo = document.activeElement;
    if (activo && activo.hasAttribute && activo.hasAttribute('data-cx-dato') && activo.blur) activo.blur();
    if (!CX.formularioAMedias()) return Promise.resolve().then(fn);
    preguntandoSalir = true;
    return CX.confirmar('Lo que escribiste todavía no está guardado: si sales de esta página, se pierde.',
      { titulo: '¿Salir sin guardar?', si: 'Sí, salir', no: 'No, seguir aquí', peligro: true })
      .then(function (si) { preguntandoSalir = false; return si ? fn() : undefined; });
  };

  /* ---------- fields: numbers and dates as people write them ---------- */

  var NUMERICOS = /^(bs|usd|num|entero|tasa|numero)$/;
  // How a stored number shows in a field so that it reads back the same.
  function numeroEnCampo(n, tipo) {
    if (tipo === 'entero') return CX.num(n, 0);
    if (tipo === 'tasa') {
      var cuatro = CX.num(n, 4);
      return /00$/.test(cuatro) ? cuatro.slice(0, -2) : cuatro;
    }
    if (tipo === 'bs' || tipo === 'usd' || tipo === 'num') return CX.num(n, 2);
    var dec = (/\.(\d+)$/.exec(String(n)) || ['', ''])[1].length;
    return CX.num(n, dec);
  }
  function numeroLeido(n, tipo) {
    if (tipo === 'bs') return CX.bs(n);
    if (tipo === 'usd') return CX.usd(n);
    if (tipo === 'entero') return CX.entero(n);
    if (tipo === 'tasa') return numeroEnCampo(n, 'tasa') + ' Bs por $';
    return CX.num(n, Math.max(2, (/\.(\d+)$/.exec(String(n)) || ['', ''])[1].length));
  }

  // A small month calendar under a date field; picking a day fills the field.
  // Escape closes it alone and puts the focus back in its field.
  var calendarioAbierto = null;
  function cerrarCalendario() {
    if (!calendarioAbierto) return;
    quitarCapa(calendarioAbierto.__capa);
    calendarioAbierto.remove();
    calendarioAbierto = null;
  }
  function calendario(entrada, boton) {
    if (calendarioAbierto && calendarioAbierto.__de === entrada) return cerrarCalendario();
    cerrarCalendario();
    var elegida = CX.leerFecha(entrada.value) || CX.hoyISO();
    var p = partesISO(elegida), anio = p[0], mes = p[1] - 1;
    var caja = CX.el('div', { clase: 'cx-calendario', role: 'dialog', 'aria-label': 'Elegir el día' });
    caja.__de = entrada;
    function pintar() {
      caja.textContent = '';
      var antes = CX.el('button', { type: 'button', clase: 'btn btn-icono', 'aria-label': 'Mes anterior', texto: '‹' });
      var despues = CX.el('button', { type: 'button', clase: 'btn btn-icono', 'aria-label': 'Mes siguiente', texto: '›' });
      antes.addEventListener('click', function () { mes--; if (mes < 0) { mes = 11; anio--; } pintar(); });
      despues.addEventListener('click', function () { mes++; if (mes > 11) { mes = 0; anio++; } pintar(); });
      caja.appendChild(CX.el('div', { clase: 'cx-cal-mes' }, [antes,
        CX.el('strong', { texto: MESES_LARGOS[mes] + ' ' + anio }), despues]));
      var rejilla = CX.el('div', { clase: 'cx-cal-dias' });
      ['lu', 'ma', 'mi', 'ju', 'vi', 'sá', 'do'].forEach(function (d) { rejilla.appendChild(CX.el('span', { texto: d })); });
      var primero = (new Date(anio, mes, 1).getDay() + 6) % 7;
      for (var i = 0; i < primero; i++) rejilla.appendChild(CX.el('span'));
      var dias = new Date(anio, mes + 1, 0).getDate(), hoy = CX.hoyISO();
      for (var d = 1; d <= dias; d++) {
        var iso = anio + '-' + dosDigitos(mes + 1) + '-' + dosDigitos(d);
        var b = CX.el('button', { type: 'button', 'data-dia': iso, clase: (iso === elegida ? 'elegido ' : '') + (iso === hoy ? 'hoy' : ''),
          'aria-label': CX.fecha(iso), texto: String(d) });
        b.addEventListener('click', (function (iso) {
          return function () {
            entrada.value = CX.fecha(iso);
            cerrarCalendario();
            entrada.dispatchEvent(new Event('input', { bubbles: true }));
            entrada.dispatchEvent(new Event('change', { bubbles: true }));
            entrada.focus();
          };
        })(iso));
        rejilla.appendChild(b);
      }
      caja.appendChild(rejilla);
    }
    pintar();
    boton.parentNode.appendChild(caja);
    calendarioAbierto = caja;
    caja.__capa = abrirCapa(function () {
      var volver = caja.contains(document.activeElement) || document.activeElement === boton;
      cerrarCalendario();
      if (volver) entrada.focus();
    }, caja);
  }
  var MESES_LARGOS = ['enero', 'febrero', 'marzo', 'abril', 'mayo', 'junio', 'julio', 'agosto', 'septiembre',
    'octubre', 'noviembre', 'diciembre'];
  document.addEventListener('click', function (ev) {
    if (calendarioAbierto && !calendarioAbierto.contains(ev.target) && !(ev.target.closest && ev.target.closest('.cx-cal-btn')))
      cerrarCalendario();
  }, true);

  // A list of suggestions under a text field: those of `opciones` that hold
  // what was typed, without minding case or accents. It opens as the person
  // types or presses ↓; ↑ and ↓ move through it, Enter or a click takes one,
  // and Escape closes it alone, keeping what was typed.
  var nSugerencias = 0;
  function sugerir(entrada, nodo, opciones) {
    var id = 'cx-sug-' + (++nSugerencias), lista = null, capa = null, elegida = -1, mostradas = [], tomando = false;
    entrada.setAttribute('role', 'combobox');
    entrada.setAttribute('aria-autocomplete', 'list');
    entrada.setAttribute('aria-expanded', 'false');
    entrada.setAttribute('aria-controls', id);
    function cerrar() {
      if (!lista) return;
      quitarCapa(capa);
      lista.remove();
      lista = capa = null;
      elegida = -1;
      entrada.setAttribute('aria-expanded', 'false');
      entrada.removeAttribute('aria-activedescendant');
    }
    function marcar(i) {
      elegida = i;
      Array.prototype.forEach.call(lista.children, function (li, j) {
        li.setAttribute('aria-selected', String(j === i));
        if (j === i) {
          entrada.setAttribute('aria-activedescendant', li.id);
          if (li.scrollIntoView) li.scrollIntoView({ block: 'nearest' });
        }
      });
    }
    function tomar(v) {
      cerrar();
      entrada.value = v;
      tomando = true;
      entrada.dispatchEvent(new Event('input', { bubbles: true }));
      entrada.dispatchEvent(new Event('change', { bubbles: true }));
      tomando = false;
    }
    function abrir() {
      var q = plano(entrada.value.trim());
      mostradas = opciones.filter(function (o) { return plano(o).indexOf(q) >= 0; });
      if (!mostradas.length) return cerrar();
      if (!lista) {
        lista = CX.el('ul', { id: id, clase: 'cx-sugerencias', role: 'listbox', 'aria-label': 'Sugerencias' });
        // A press on the list (an option, its scroll bar) keeps the focus in the field.
        lista.addEventListener('mousedown', function (ev) { ev.preventDefault(); });
        nodo.appendChild(lista);
        capa = abrirCapa(cerrar, lista);
        entrada.setAttribute('aria-expanded', 'true');
      }
      lista.textContent = '';
      mostradas.forEach(function (o, i) {
        var li = CX.el('li', { id: id + '-' + i, role: 'option', 'aria-selected': 'false', texto: o });
        li.addEventListener('mousedown', function () { tomar(o); });
        lista.appendChild(li);
      });
      elegida = -1;
      entrada.removeAttribute('aria-activedescendant');
    }
    entrada.addEventListener('input', function () { if (!tomando) abrir(); });
    entrada.addEventListener('blur', cerrar);
    entrada.addEventListener('keydown', function (ev) {
      if (ev.altKey || ev.ctrlKey || ev.metaKey) return;
      if (ev.key === 'ArrowDown') {
        ev.preventDefault();
        if (!lista) abrir();
        else marcar(Math.min(elegida + 1, mostradas.length - 1));
      } else if (ev.key === 'ArrowUp' && lista) {
        ev.preventDefault();
        marcar(Math.max(elegida - 1, 0));
      } else if (ev.key === 'Enter' && lista) {
        // Enter takes the marked suggestion; with none marked the list only
        // closes and Enter does what it does in the form (save).
        if (elegida >= 0) { ev.preventDefault(); tomar(mostradas[elegida]); }
        else cerrar();
      } else if (ev.key === 'Tab') {
        cerrar();
      }
    });
  }

  // One input for a value of kind `tipo` (texto, fecha, bs, usd, num, entero,
  // tasa): numbers show what they read ("= Bs 1.500,00") as they are typed,
  // dates are written dd/mm/aaaa and have a calendar, and a text field with
  // extra.sugerencias (a list of texts) suggests them as it is typed in. Gives
  // {nodo, entrada, leer}; leer() -> {ok, valor} with numbers as numbers and
  // dates as ISO text, or {ok: false, error}.
  CX.campo = function (id, tipo, valor, extra) {
    extra = extra || {};
    var numero = NUMERICOS.test(tipo);
    var mostrado = valor == null || valor === '' ? '' : numero ? numeroEnCampo(aNumero(valor), tipo)
      : tipo === 'fecha' ? CX.fecha(valor) : String(valor);
    var entrada = CX.el('input', {
      id: id, name: extra.name || null, type: 'text', value: mostrado, autocomplete: 'off',
      inputmode: numero ? (tipo === 'entero' ? 'numeric' : 'decimal') : null,
      readonly: !!extra.soloLectura, 'data-clave': extra.clave || null,
      placeholder: tipo === 'fecha' ? 'dd/mm/aaaa' : extra.ejemplo ||
        (tipo === 'bs' ? 'Ej: 1.234,50' : tipo === 'usd' ? 'Ej: 25,00' : tipo === 'tasa' ? 'Ej: 36,50' : null)
    });
    var nodo = entrada, lee = null;
    function leer() {
      var t = entrada.value.trim();
      if (tipo === 'fecha') {
        if (!t) return { ok: true, valor: '' };
        var iso = CX.leerFecha(t);
        return iso ? { ok: true, valor: iso } : { ok: false, error: '«' + t + '» no es una fecha. Escríbela así: 15/12/2026.' };
      }
      if (!numero) return { ok: true, valor: t };
      if (!t) return { ok: true, valor: null };
      var r = CX.analizarNumero(t);
      if (r.ok && tipo === 'entero' && r.valor !== Math.trunc(r.valor))
        return { ok: false, error: '«' + t + '» tiene decimales; aquí va un número entero, por ejemplo 1.500.' };
      return r;
    }
    if (numero) {
      lee = CX.el('output', { clase: 'cx-lee', 'for': id, 'aria-live': 'polite' });
      var mostrar = function () {
        var r = leer();
        lee.classList.toggle('mal', !r.ok);
        lee.textContent = !entrada.value.trim() ? '' : r.ok ? '= ' + numeroLeido(r.valor, tipo) : '¿?';
        lee.title = r.ok ? '' : r.error;
      };
      entrada.addEventListener('input', mostrar);
      mostrar();
      nodo = CX.el('div', { clase: 'cx-entrada' }, [entrada, lee]);
    } else if (tipo === 'fecha') {
      var boton = CX.el('button', { type: 'button', clase: 'btn btn-icono cx-cal-btn', title: 'Elegir en el calendario',
        'aria-label': 'Elegir en el calendario', texto: '📅', disabled: !!extra.soloLectura });
      boton.addEventListener('click', function () { calendario(entrada, boton); });
      nodo = CX.el('div', { clase: 'cx-entrada cx-fecha' }, [entrada, boton]);
    } else if (extra.sugerencias && extra.sugerencias.length && !extra.soloLectura) {
      nodo = CX.el('div', { clase: 'cx-entrada' }, [entrada]);
      sugerir(entrada, nodo, extra.sugerencias.map(String));
    }
    return { nodo: nodo, entrada: entrada, leer: leer };
  };

  /* ---------- building blocks for template views ---------- */

  // Loads the view's snapshot into the global E, then calls fn(E). Calls it
  // again with every later snapshot passed to CX.poner.
  var alDibujar = null;
  CX.iniciar = function (fn) {
    alDibujar = fn;
    CX.listo(function () {
      CX.pid().then(function (pid) { return CX.api.estado(pid); })
        .then(CX.poner, function (e) {
          CX.fallo(e);
          var m = document.querySelector('main') || document.body;
          m.insertBefore(CX.el('p', { clase: 'cx-error-carga', texto: 'No pude cargar los datos: ' + CX.textoError(e) }), m.firstChild);
        });
    });
  };
  // Takes a fresh snapshot: stores it in E and redraws the view. After a row's
  // save, the tables that show that row bring it into sight.
  CX.poner = function (snap) {
    var guardada = filaGuardada(snap, window.E);
    window.E = snap;
    if (alDibujar) alDibujar(snap);
    ponerGuardado(snap.guardado);
    CX.ajustarKpis();
    if (guardada) TABLAS.forEach(function (t) { atencion = t.mostrar(guardada) || atencion; });
    return snap;
  };
  // The row of `snap` that the save it answers wrote: found by the sheet's key
  // column, or, for a row that got its key from the program, as the one whose
  // key the snapshot before did not have.
  function filaGuardada(snap, antes) {
    var g = snap && snap.__cxGuardada;
    if (!g || !snap.hojas || !Array.isArray(snap.hojas[g.hoja]) || !g.fila) return null;
    var hoja = ((snap.man && snap.man.hojas) || []).filter(function (h) { return h && h.nombre === g.hoja; })[0];
    var clave = hoja && (hoja.clave || (hoja.cols && hoja.cols[0] && hoja.cols[0].k));
    if (!clave) return null;
    var filas = snap.hojas[g.hoja], v = g.fila[clave], i;
    if (v != null && v !== '') {
      for (i = 0; i < filas.length; i++) if (filas[i] && String(filas[i][clave]) === String(v)) return filas[i];
      return null;
    }
    var viejas = antes && antes.hojas && antes.hojas[g.hoja];
    if (!Array.isArray(viejas)) return null;
    var habia = new Set(viejas.map(function (f) { return f && String(f[clave]); }));
    for (i = filas.length - 1; i >= 0; i--) if (filas[i] && !habia.has(String(filas[i][clave]))) return filas[i];
    return null;
  }

  // A KPI's amount that does not fit its card gets a smaller type, down to a
  // floor, so that "Bs 16.775.092,00" shows whole instead of cut.
  // All cards are read in one layout and written after it, and the size that
  // fits is worked out from the overflow instead of tried a pixel at a time:
  // every read after a write would lay the whole page out again.
  // Cards already fitted with the same text at this window width are left
  // alone (CX.llenar keeps a card that did not change), so that a save does
  // not lay the page out for them.
  CX.ajustarKpis = function () {
    var vals = Array.prototype.slice.call(document.querySelectorAll('.kpi .val'));
    var marca = function (v) { return window.innerWidth + '|' + v.textContent; };
    if (vals.every(function (v) { return v.cxAjustado === marca(v); })) return;
    vals.forEach(function (v) { v.cxAjustado = marca(v); });
    vals.forEach(function (v) { if (v.style.fontSize) v.style.fontSize = ''; });
    var medidas = vals.map(function (v) {
      return { v: v, ancho: v.scrollWidth, cabe: v.clientWidth, tam: parseFloat(getComputedStyle(v).fontSize) || 24 };
    });
    var ajustar = medidas.filter(function (m) { return m.ancho > m.cabe + 1; });
    ajustar.forEach(function (m) {
      m.tam = Math.max(12, Math.floor(m.tam * m.cabe / m.ancho));
      m.v.style.fontSize = m.tam + 'px';
    });
    // Text does not always shrink in step with its size: whatever still
    // overflows goes down a pixel at a time, as before.
    ajustar.forEach(function (m) {
      while (m.v.scrollWidth > m.v.clientWidth + 1 && m.tam > 12) {
        m.tam -= 1;
        m.v.style.fontSize = m.tam + 'px';
      }
    });
  };
  var ajustePedido = false;
  window.addEventListener('resize', function () {
    if (ajustePedido) return;
    ajustePedido = true;
    requestAnimationFrame(function () { ajustePedido = false; CX.ajustarKpis(); });
  });
  // Runs a bridge call that answers with a snapshot, and draws it. When the
  // workbook could not be written the change stays in memory, and the person
  // is told at once.
  CX.cambiar = function (promesa) {
    return promesa.then(function (snap) {
      CX.poner(snap);
      if (snap && snap.guardado && snap.guardado.ok === false) {
        quitarAvisoNoGuardado();
        avisoNoGuardado = CX.aviso('Lo anoté, pero todavía no está guardado en el Excel. Lo guardo solo en cuanto se pueda, ' +
          'o pulsa «Reintentar».', 'error', null, snap.guardado.msg || '');
      }
      return snap;
    }, function (e) { CX.fallo(e); throw e; });
  };
  // For CX.cambiar(...).then(): a short "done" message, only when it was saved.
  CX.hecho = function (texto) {
    return function (snap) {
      if (!snap || !snap.guardado || snap.guardado.ok !== false) CX.aviso(texto, 'ok');
      return snap;
    };
  };

  // The configuration entries of a manifest as {clave: {defecto, ayuda, tipo}};
  // the optional fourth element is the value's kind (fecha, bs, usd, num, entero, tasa).
  CX.ayudas = function (man) {
    var r = {};
    ((man && man.config) || []).forEach(function (c) {
      if (Array.isArray(c) && c.length >= 2)
        r[c[0]] = { defecto: c[1], ayuda: c[2] || '', tipo: typeof c[3] === 'string' ? c[3] : '' };
    });
    return r;
  };
  // Config values (not those in `ocultar`) as a small form, each with its help text.
  CX.configuracion = function (el, E, opciones) {
    opciones = opciones || {};
    // Drawn again only when what it shows changed: every save passes here,
    // and a form built anew repaints the whole panel.
    var firma = JSON.stringify([E.id, E.config, E.man, opciones]);
    if (el.cxFirma === firma && el.firstChild) return;
    el.cxFirma = firma;
    var ocultar = opciones.ocultar || [];
    var ayudas = CX.ayudas(E.man);
    var claves = Object.keys(ayudas).filter(function (k) { return ocultar.indexOf(k) < 0; });
    Object.keys(E.config || {}).forEach(function (k) {
      if (claves.indexOf(k) < 0 && ocultar.indexOf(k) < 0 && (opciones.todas)) claves.push(k);
    });
    el.textContent = '';
    claves.forEach(function (k) {
      var id = 'cfg-' + k;
      var nombre = (opciones.nombres && opciones.nombres[k]) || k;
      var ayuda = ayudas[k] ? ayudas[k].ayuda : '';
      // The kind comes from the manifest; without one, a value whose default
      // is a number is a number. Numbers are stored in the program's form,
      // with a point, so that the workbook's formulas can use them.
      var defecto = ayudas[k] ? ayudas[k].defecto : null;
      var tipo = ayudas[k] && ayudas[k].tipo;
      if (!tipo) tipo = (typeof defecto === 'number' || /^-?\d+(\.\d+)?$/.test(String(defecto == null ? '' : defecto))) ? 'numero' : 'texto';
      var campo = CX.campo(id, tipo, E.config[k], { clave: k });
      var entrada = campo.entrada;
      entrada.setAttribute('data-cx-dato', '');
      var guardar = function () {
        var r = campo.leer();
        if (!r.ok) {
          CX.aviso('«' + nombre + '»: ' + r.error, 'error');
          entrada.focus();
          return;
        }
        var v = r.valor == null ? '' : r.valor;
        if (typeof v === 'number') {
          var dec = tipo === 'tasa' ? ['', '0000'] : /\.(\d+)$/.exec(String(defecto));
          v = dec ? v.toFixed(dec[1].length) : String(v);
        }
        // What the field shows now is saved (or the same as saved): it is no
        // longer typed and unsaved, unless the call fails.
        var antes = entrada.defaultValue;
        entrada.defaultValue = entrada.value;
        if (v === String(E.config[k] == null ? '' : E.config[k])) return;
        CX.cambiar(CX.api.guardar_config(E.id, k, v)).then(CX.hecho('Guardé «' + nombre + '».'), function () {
          if (entrada.defaultValue === entrada.value) entrada.defaultValue = antes;
        });
      };
      entrada.addEventListener('change', guardar);
      entrada.addEventListener('keydown', function (ev) { if (ev.key === 'Enter') entrada.blur(); });
      el.appendChild(CX.el('div', { clase: 'campo' }, [
        CX.el('label', { for: id, texto: nombre }),
        campo.nodo,
        ayuda ? CX.el('small', { clase: 'ayuda', texto: ayuda }) : null
      ]));
    });
  };

  // A form for one row, in a dialog. campos: [{k, etiqueta, tipo, opciones,
  // requerido, soloLectura, ayuda}], tipo being texto|fecha|bs|usd|num|entero|opciones.
  // Resolves with the row to save, or null when cancelled.
  CX.editor = function (titulo, campos, fila, validar) {
    fila = fila || {};
    return new Promise(function (resolver) {
      var previo = document.activeElement;
      var entradas = {}, lectores = {}, nodos = {};
      var error = CX.el('p', { clase: 'cx-form-error', role: 'alert' });
      var form = CX.el('form', { clase: 'cx-form', novalidate: true });
      campos.forEach(function (c, i) {
        var id = 'ed-' + c.k;
        var v = fila[c.k];
        var entrada;
        if (c.tipo === 'opciones') {
          entrada = CX.el('select', { id: id, name: c.k }, c.opciones.map(function (o) {
            return CX.el('option', { value: o, texto: o, selected: String(v) === o });
          }));
        } else {
          var campo = CX.campo(id, c.tipo, v, { name: c.k, soloLectura: c.soloLectura, ejemplo: c.ejemplo,
                                              sugerencias: c.lista });
          entrada = campo.entrada;
          lectores[c.k] = campo.leer;
          nodos[c.k] = campo.nodo;
        }
        entradas[c.k] = entrada;
        form.appendChild(CX.el('div', { clase: 'campo' + (c.ancho ? ' ancho' : '') }, [
          CX.el('label', { for: id, texto: c.etiqueta + (c.requerido ? ' *' : '') }),
          nodos[c.k] || entrada,
          c.ayuda ? CX.el('small', { clase: 'ayuda', texto: c.ayuda }) : null
        ]));
        if (i === 0) entrada.setAttribute('data-primero', '');
      });
      var cancelar = CX.el('button', { type: 'button', clase: 'btn', texto: 'Cancelar' });
      var guardar = CX.el('button', { type: 'submit', clase: 'btn btn-pri cx-guardar', texto: 'Guardar' });
      form.appendChild(error);
      form.appendChild(CX.el('div', { clase: 'cx-modal-botones' }, [cancelar, guardar]));
      var fondo = CX.el('div', { clase: 'cx-modal-fondo' }, CX.el('div', {
        clase: 'cx-modal cx-modal-ancho', role: 'dialog', 'aria-modal': 'true', 'aria-label': titulo
      }, [CX.el('h2', { texto: titulo }), form]));
      var capa = null, preguntando = false;
      function fin(v) {
        quitarCapa(capa);
        fondo.remove();
        if (previo && previo.focus) previo.focus();
        resolver(v);
      }
      // Escape closes the form at once only when nothing was typed in it: a
      // second Escape meant for a list that already closed must not throw
      // away what was typed.
      function escapar() {
        if (preguntando) return;
        if (!aMedias(form)) return fin(null);
        preguntando = true;
        CX.confirmar('Lo que escribiste en este formulario todavía no está guardado.',
          { titulo: '¿Descartar lo que escribiste?', si: 'Sí, descartar', no: 'No, seguir escribiendo', peligro: true })
          .then(function (si) { preguntando = false; if (si) fin(null); });
      }
      cancelar.addEventListener('click', function () { fin(null); });
      form.addEventListener('submit', function (ev) {
        ev.preventDefault();
        var r = {};
        for (var i = 0; i < campos.length; i++) {
          var c = campos[i], t = entradas[c.k].value.trim();
          if (c.requerido && !t) { return mal(c, 'Falta «' + c.etiqueta + '».'); }
          if (NUMERICOS.test(c.tipo)) {
            var leido = lectores[c.k]();
            if (!leido.ok) return mal(c, '«' + c.etiqueta + '»: ' + leido.error);
            var n = leido.valor == null ? 0 : leido.valor;
            if (c.minimo != null && n < c.minimo) return mal(c, '«' + c.etiqueta + '» no puede ser menor que ' + c.minimo + '.');
            r[c.k] = n;
          } else if (c.tipo === 'fecha') {
            var fecha = lectores[c.k]();
            if (!fecha.ok) return mal(c, '«' + c.etiqueta + '»: ' + fecha.error);
            r[c.k] = fecha.valor;
          } else {
            r[c.k] = t;
          }
        }
        var problema = validar ? validar(r) : null;
        if (problema) return mal(null, problema);
        fin(r);
      });
      function mal(c, texto) {
        error.textContent = texto;
        if (c) entradas[c.k].focus();
      }
      document.body.appendChild(fondo);
      capa = abrirCapa(escapar, fondo, true);
      var primero = form.querySelector('input:not([readonly]), select');
      if (primero) primero.focus();
    });
  };

  /* ---------- large tables ---------- */

  // Texts compared without case or accents: "Ácido" sorts and is found with "acido".
  // Plain ASCII (most texts) needs no decomposition, which is the slow part.
  function plano(t) {
    var s = String(t == null ? '' : t).toLowerCase();
    for (var i = 0; i < s.length; i++)
      if (s.charCodeAt(i) > 127) return s.normalize('NFD').replace(/[\u0300-\u036f]/g, '');
    return s;
  }
  CX.plano = plano;

  // A table that draws only the rows in sight, so that a sheet of 100.000 rows
  // opens at once; a heading's click sorts by that column (again: the other
  // way), and a search box filters.
  //   op.tabla      the <table> (inside a .tabla-caja, which scrolls)
  //   op.fila(f)    the <tr> of one row
  //   op.columnas   one entry per heading: {orden: f -> value to sort by} or null
  //   op.ordenClave the order when no heading was chosen, as a key per row
  //                 (number or text) worked out once per row,
  //   op.orden      or as a comparison (a, b) -> number
  //   op.buscador   a search <input>; op.texto(f) the text it looks in
  //   op.vacia      the sentence shown when there is no row
  //   op.firma()    optional: a text that changes whenever something besides
  //                 the row itself changes how op.fila draws it (the rate,
  //                 today's date); with it, a row whose content has not
  //                 changed keeps its <tr> from one drawing to the next
  // Gives {poner(lista), filas()}: poner draws a new list (the view's own filters
  // applied); filas() the rows in their shown order.
  // The list is sorted when it arrives or a heading is chosen; typing in the
  // search box only filters the sorted rows. Keeping the rows that did not
  // change means a save repaints one row instead of the whole table, which
  // is most of what a save costs on a slow display.
  var TABLAS = [];
  CX.tabla = function (op) {
    var tabla = op.tabla, cuerpo = tabla.tBodies[0], caja = tabla.closest('.tabla-caja') || tabla.parentNode;
    var columnas = op.columnas || [];
    var base = [], orden = [], ordenadas = [], vistas = [], alto = 38, desde = -1, hasta = -1, elegida = -1, alReves = false;
    // The searched text of each row of base (by its place), made at the first
    // search after the list arrives.
    var textos = null;
    var TODAS = 200;  // up to this many rows are all drawn
    var pie = CX.el('p', { clase: 'cx-tabla-pie', 'aria-live': 'polite' });
    caja.parentNode.insertBefore(pie, caja.nextSibling);

    var ths = tabla.tHead ? tabla.tHead.rows[0].cells : [];
    Array.prototype.forEach.call(ths, function (th, i) {
      var c = columnas[i];
      if (!c || !c.orden) return;
      var b = CX.el('button', { type: 'button', clase: 'cx-orden', texto: th.textContent });
      th.textContent = '';
      th.appendChild(b);
      th.setAttribute('aria-sort', 'none');
      b.addEventListener('click', function () {
        alReves = elegida === i ? !alReves : false;
        elegida = i;
        Array.prototype.forEach.call(ths, function (x, j) {
          if (x.hasAttribute('aria-sort')) x.setAttribute('aria-sort', j === i ? (alReves ? 'descending' : 'ascending') : 'none');
        });
        ordenar();
        caja.scrollTop = 0;
        dibujar(true);
      });
    });

    function ordenar() {
      var clave = null, signo = alReves ? -1 : 1, n = base.length, i;
      if (elegida >= 0) {
        var deColumna = columnas[elegida].orden;
        clave = function (f) { var v = deColumna(f); return typeof v === 'number' ? v : plano(v); };
      } else if (op.ordenClave) {
        clave = op.ordenClave;
        signo = 1;
      }
      orden = new Array(n);
      if (clave) {
        // The key of each row worked out once, not at every comparison; equal
        // keys keep the rows' own order.
        var pares = new Array(n);
        for (i = 0; i < n; i++) pares[i] = { v: clave(base[i]), i: i };
        pares.sort(function (a, b) { return a.v < b.v ? -signo : a.v > b.v ? signo : a.i - b.i; });
        for (i = 0; i < n; i++) orden[i] = pares[i].i;
      } else {
        for (i = 0; i < n; i++) orden[i] = i;
        if (op.orden) orden.sort(function (a, b) { return op.orden(base[a], base[b]) || a - b; });
      }
      ordenadas = new Array(n);
      for (i = 0; i < n; i++) ordenadas[i] = base[orden[i]];
      filtrar();
    }
    function filtrar() {
      var q = op.buscador ? plano(op.buscador.value.trim()) : '';
      if (!q) { vistas = ordenadas; return; }
      var n = base.length, i;
      if (!textos) {
        textos = new Array(n);
        for (i = 0; i < n; i++) textos[i] = plano(op.texto ? op.texto(base[i]) : '');
      }
      vistas = [];
      for (i = 0; i < n; i++) if (textos[orden[i]].indexOf(q) >= 0) vistas.push(base[orden[i]]);
    }
    // The spacers above and below the drawn rows keep the scroll bar true to
    // the whole list; they are the same two elements at every drawing.
    function hueco() {
      return CX.el('tr', { clase: 'cx-hueco', 'aria-hidden': 'true' },
        CX.el('td', { colspan: String(ths.length || 1), style: 'padding:0!important;border:0' }));
    }
    var huecoArriba = hueco(), huecoAbajo = hueco();
    function alturaHueco(tr, px) {
      var v = px + 'px';
      if (tr.firstChild.style.height !== v) tr.firstChild.style.height = v;
    }
    // The drawn rows by their content (JSON), when op.firma allows keeping them.
    var dibujadas = null, firmaDibujada = null;
    // The <tr> of each drawn row; and, when the row that held the focus went
    // away in a drawing, the place of the focused control in it.
    var trDe = new Map(), focoPerdido = -1;
    function enfocables(tr) { return tr.querySelectorAll('button, a[href], input, select, textarea, [tabindex]'); }
    // arriba: the scroll position to draw for, when it is about to be set.
    function dibujar(siempre, arriba) {
      var n = vistas.length;
      var d = 0, h = n;
      if (n > TODAS) {
        var visto = caja.clientHeight || 560;
        d = Math.max(0, Math.floor((arriba == null ? caja.scrollTop : arriba) / alto) - 15);
        h = Math.min(n, d + Math.ceil(visto / alto) + 30);
      }
      if (!siempre && d === desde && h === hasta) return;
      desde = d; hasta = h;
      primera = ultima = abajo = null;
      trDe = new Map();
      var firma = op.firma ? String(op.firma()) : null;
      var viejas = firma !== null && firma === firmaDibujada ? dibujadas : null;
      var quiero = [], i;
      dibujadas = null;
      if (!n) {
        quiero.push(CX.el('tr', { clase: 'vacia' }, CX.el('td', { colspan: String(ths.length || 1), texto: op.vacia || 'No hay filas.' })));
      } else {
        if (firma !== null) { dibujadas = new Map(); firmaDibujada = firma; }
        if (d > 0) { alturaHueco(huecoArriba, d * alto); quiero.push(huecoArriba); }
        for (i = d; i < h; i++) {
          var f = vistas[i], tr = null, clave = null;
          if (dibujadas) {
            clave = JSON.stringify(f);
            var iguales = viejas && viejas.get(clave);
            if (iguales && iguales.length) tr = iguales.pop();
          }
          if (!tr) tr = op.fila(f);
          if (dibujadas) {
            var lista = dibujadas.get(clave);
            if (lista) lista.push(tr); else dibujadas.set(clave, [tr]);
          }
          quiero.push(tr);
          trDe.set(f, tr);
          ultima = tr;
          if (!primera) primera = tr;
        }
        if (h < n) { alturaHueco(huecoAbajo, (n - h) * alto); quiero.push(abajo = huecoAbajo); }
      }
      // The body is brought to the wanted rows in place: what is no longer
      // wanted goes, what stays is not moved, the rest is put where it goes.
      var queda = new Set(quiero), hijo = cuerpo.firstChild, sigue;
      var activo = document.activeElement, filaActiva = activo && cuerpo.contains(activo) ? activo.closest('tr') : null;
      if (filaActiva && !queda.has(filaActiva))
        focoPerdido = Array.prototype.indexOf.call(enfocables(filaActiva), activo);
      while (hijo) { sigue = hijo.nextSibling; if (!queda.has(hijo)) cuerpo.removeChild(hijo); hijo = sigue; }
      hijo = cuerpo.firstChild;
      for (i = 0; i < quiero.length; i++) {
        if (hijo === quiero[i]) hijo = hijo.nextSibling;
        else cuerpo.insertBefore(quiero[i], hijo);
      }
      if (n > TODAS) pedirMedida();
      var pieTexto = base.length > TODAS || vistas.length !== base.length
        ? (vistas.length === base.length ? CX.entero(base.length) + ' filas'
          : CX.entero(vistas.length) + ' de ' + CX.entero(base.length) + ' filas')
        : '';
      if (pie.textContent !== pieTexto) pie.textContent = pieTexto;
    }
    // The real height of a row, for the spacers. It is read in the next
    // frame, when the page is laid out anyway, rather than forcing a layout
    // of its own at every drawing. When the guess was wrong: at the top only
    // the spacer below changes; further down the rows are drawn again.
    var primera = null, ultima = null, abajo = null, medidaPedida = false;
    function pedirMedida() {
      if (medidaPedida) return;
      medidaPedida = true;
      requestAnimationFrame(function () {
        medidaPedida = false;
        if (!primera || !primera.isConnected || hasta <= desde) return;
        var medido = (ultima.getBoundingClientRect().bottom - primera.getBoundingClientRect().top) / (hasta - desde);
        if (!(medido > 10) || Math.abs(medido - alto) <= 0.5) return;
        if (desde === 0) {
          alto = medido;
          if (abajo) alturaHueco(abajo, (vistas.length - hasta) * alto);
          return;
        }
        // Further down, the row at the top stays at the top (and the end
        // stays the end) while the spacers take the new height.
        var alFinal = caja.scrollTop + caja.clientHeight >= caja.scrollHeight - 2;
        var destino = alFinal ? vistas.length * medido : caja.scrollTop / alto * medido;
        alto = medido;
        dibujar(true, destino);
        caja.scrollTop = destino;
      });
    }
    // The engine sends scroll events while it prepares a frame, so the rows
    // drawn here show in that same frame.
    caja.addEventListener('scroll', function () {
      if (vistas.length > TODAS) dibujar(false);
    }, { passive: true });
    if (op.buscador) {
      op.buscador.addEventListener('input', function () { filtrar(); caja.scrollTop = 0; dibujar(true); });
      op.buscador.setAttribute('data-cx-buscar', '');
    }

    // Brings the row `fila` (an element of the list given to poner) into
    // sight, in the table's box and in the window, without moving what is in
    // sight already; a control of it gets back the focus that a drawing took
    // away. Gives the row's <tr>, or null when the row is not shown (filtered out).
    function mostrar(fila) {
      var i = vistas.indexOf(fila);
      if (i < 0 || !tabla.isConnected) { focoPerdido = -1; return null; }
      if (!trDe.has(fila)) {
        // Not drawn: the rows around it are drawn, with it in the middle.
        var destino = Math.max(0, i * alto - ((caja.clientHeight || 560) - alto) / 2);
        dibujar(true, destino);
        caja.scrollTop = destino;
      }
      var tr = trDe.get(fila);
      if (!tr) return null;
      var r = tr.getBoundingClientRect(), c = caja.getBoundingClientRect();
      var arriba = c.top + caja.clientTop + (tabla.tHead ? tabla.tHead.getBoundingClientRect().height : 0);
      var abajo = c.top + caja.clientTop + caja.clientHeight;
      if (r.top < arriba) caja.scrollTop -= arriba - r.top;
      else if (r.bottom > abajo) caja.scrollTop += Math.min(r.bottom - abajo, r.top - arriba);
      // The window: under the tab bar, which stays on top.
      r = tr.getBoundingClientRect();
      var barra = document.querySelector('.cx-barra'), tope = barra ? Math.max(0, barra.getBoundingClientRect().bottom) : 0;
      if (r.top < tope) window.scrollBy(0, r.top - tope - 8);
      else if (r.bottom > window.innerHeight) window.scrollBy(0, Math.min(r.bottom - window.innerHeight + 8, r.top - tope - 8));
      var activo = document.activeElement;
      if (focoPerdido >= 0 && (!activo || activo === document.body)) {
        var destinoFoco = enfocables(tr)[focoPerdido];
        if (destinoFoco) destinoFoco.focus({ preventScroll: true });
      }
      focoPerdido = -1;
      return tr;
    }
    var hecha = {
      poner: function (lista) { base = lista || []; textos = null; focoPerdido = -1; ordenar(); dibujar(true); },
      filas: function () { return vistas; },
      mostrar: mostrar
    };
    TABLAS.push(hecha);
    return hecha;
  };

  // Ctrl+F goes to the page's search box: the first shown element marked
  // data-cx-buscar (CX.tabla marks its own), with its text selected. Not while
  // a form or a question is open over the page; an open list closes first.
  // A setting being typed in is saved as the focus leaves it, as always.
  document.addEventListener('keydown', function (ev) {
    if (ev.defaultPrevented || !ev.ctrlKey || ev.altKey || ev.metaKey || ev.shiftKey) return;
    var nombre = ev.key && ev.key !== 'Unidentified' ? ev.key : String(ev.code).replace(/^Key/, '');
    if (nombre.toLowerCase() !== 'f') return;
    ev.preventDefault();
    if (hayDialogo()) return;
    var buscador = Array.prototype.filter.call(document.querySelectorAll('[data-cx-buscar]'), function (e) {
      return !e.disabled && e.getClientRects().length > 0;
    })[0];
    if (!buscador) return;
    for (var capa = capaArriba(); capa; capa = capaArriba()) {
      quitarCapa(capa);
      capa.cerrar();
    }
    buscador.focus();
    if (buscador.select) buscador.select();
  });

  // The usual buttons of a view: export a sheet, open the workbook, start over.
  CX.acciones = function (el, pid, hoja) {
    var exportar = CX.el('button', { type: 'button', clase: 'btn', 'data-accion': 'exportar', texto: '⇩ Exportar CSV' });
    var libro = CX.el('button', { type: 'button', clase: 'btn', 'data-accion': 'libro', texto: '▦ Abrir en Excel' });
    var reinicio = CX.el('button', { type: 'button', clase: 'btn btn-peligro-suave', 'data-accion': 'reiniciar', texto: '↺ Empezar de nuevo' });
    exportar.addEventListener('click', function () {
      CX.api.exportar_csv(pid, hoja).then(function (r) {
        if (!r.ok) return CX.aviso('No pude guardar el archivo CSV. Revisa que haya espacio en el disco y vuelve a intentarlo.', 'error', null, r.error || '');
        var abrir = CX.el('button', { type: 'button', clase: 'btn btn-chico', texto: 'Abrir carpeta' });
        abrir.addEventListener('click', function () {
          CX.api.abrir_carpeta().then(function (x) { if (x && x.ok === false) CX.aviso(x.error, 'error'); }, CX.fallo);
        });
        CX.aviso('Listo: guardé el archivo ' + r.ruta.replace(/^.*[\\/]/, '') + '.', 'ok', abrir);
      }, CX.fallo);
    });
    libro.addEventListener('click', function () {
      CX.api.abrir_libro(pid).then(function (r) {
        if (r.ok) CX.aviso('Abriendo el Excel… Si cambias datos allí, ciérralo antes de seguir aquí.', 'info');
        else CX.aviso('No pude abrir el Excel. Ábrelo tú desde la carpeta de la plantilla.', 'error', null, r.error || '');
      }, CX.fallo);
    });
    reinicio.addEventListener('click', function () {
      CX.confirmar('Se borra todo lo que anotaste en esta plantilla y vuelven los datos de ejemplo. ' +
        'Si quieres guardar una copia, usa antes «Exportar CSV».', { titulo: '¿Empezar de nuevo?', si: 'Sí, borrar todo', no: 'No, dejarlo así', peligro: true })
        .then(function (si) {
          if (!si) return;
          CX.cambiar(CX.api.reiniciar(pid)).then(CX.hecho('Listo: volvieron los datos de ejemplo.'), function () {});
        });
    });
    el.textContent = '';
    el.appendChild(exportar);
    el.appendChild(libro);
    el.appendChild(reinicio);
  };

  // A failure of the rate's request in plain words. The reply's error starts
  // with its kind ("DNS: …", "Tiempo: …", "HTTP 503", …); that text stays as
  // the small print.
  CX.falloTasa = function (error) {
    var e = String(error || ''), queda = ' La tasa no se cambió.';
    if (/^DNS\b/.test(e)) return 'No hay conexión a internet.' + queda;
    if (/^Tiempo\b/.test(e)) return 'La página de la tasa tardó demasiado en responder. Prueba de nuevo en un rato.' + queda;
    if (/^TLS\b/.test(e)) return 'No pude comprobar que la página de la tasa es la verdadera, así que no la usé.' + queda;
    if (/^HTTP\b/.test(e)) return 'La página de la tasa no está atendiendo ahora. Prueba más tarde.' + queda;
    if (/^(JSON|UTF-8|Tasa)\b/.test(e) || /tasa valida/.test(e)) return 'La página de la tasa respondió algo que no entiendo.' + queda;
    if (/^Plantilla\b/.test(e)) return 'Traje la tasa pero no pude anotarla en la plantilla.' + queda;
    if (/^Conexion\b/.test(e)) return 'No pude conectarme con la página de la tasa. Revisa tu conexión a internet.' + queda;
    return 'No pude traer la tasa.' + queda;
  };

  function quitarAvisosTasa() {
    document.querySelectorAll('.cx-aviso.tasa-mal').forEach(function (a) { if (a.quitar) a.quitar(); });
  }
  // Fetches the official rate into the template's tasa_bcv and redraws. The
  // button says that it is working while the request lasts (up to 12 s).
  CX.traerTasa = function (pid, boton) {
    var rotulo = boton ? boton.textContent : '';
    if (boton) {
      boton.disabled = true;
      boton.setAttribute('aria-busy', 'true');
      boton.classList.add('cx-trabajando');
      boton.textContent = 'Trayendo la tasa…';
    }
    function fin() {
      if (!boton) return;
      boton.disabled = false;
      boton.removeAttribute('aria-busy');
      boton.classList.remove('cx-trabajando');
      boton.textContent = rotulo;
    }
    return CX.api.traer_tasa(pid).then(function (r) {
      quitarAvisosTasa();
      if (!r.ok) {
        var a = CX.aviso(CX.falloTasa(r.error), 'error', null, r.error || '');
        if (a) a.classList.add('tasa-mal');
        return;
      }
      CX.aviso('Tasa oficial del ' + CX.fecha(r.fecha) + ': ' + CX.bs(r.tasa) + ' por dólar.', 'ok');
      return CX.cambiar(CX.api.estado(pid));
    }, CX.fallo).then(fin, fin);
  };

  // Gives the page the template's two colours as --pri and --acc.
  CX.colores = function (man) {
    var c = man && man.color;
    if (Array.isArray(c) && c.length === 2) {
      raiz.style.setProperty('--pri', c[0]);
      raiz.style.setProperty('--acc', c[1]);
    }
  };
})();
