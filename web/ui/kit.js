/* Cuadrix page kit: the global CX that every page of the program has.
 *
 *   CX.api.<operacion>(...)   the program's bridge; every call returns a Promise
 *   CX.aplicarTema(nombre)    paints the page 'claro' or 'oscuro' at once (<html data-tema>)
 *   CX.tema, CX.piel          stored preference and skin, read from the address (#tema=…&piel=…)
 *   CX.pid()                  the shown template's id: <html data-plantilla>, else the catalogue
 *   CX.bs(n) CX.usd(n) CX.num(n) CX.entero(n) CX.leerNumero(t)   money and numbers, Venezuelan style
 *   CX.fecha(iso) CX.hoyISO() CX.moverDias(iso, n)               dates
 *   CX.aviso(texto, tipo) CX.confirmar(texto, opciones)          short messages and confirmations
 *   CX.guardado(el, pid, g)   the save-status line, with "Reintentar" when the write failed
 *   CX.el(tag, attrs, hijos)  a small element builder
 *   CX.iniciar(fn)            loads the view's snapshot into the global E and calls fn(E)
 *   CX.editor(...) CX.configuracion(...) CX.acciones(...)        building blocks for views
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
    try { return Promise.resolve(puente[op].apply(puente, args)); }
    catch (e) { return Promise.reject(e); }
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
      else e.setAttribute(k, v === true ? '' : v);
    });
    [].concat(hijos == null ? [] : hijos).forEach(function (h) {
      if (h == null || h === false) return;
      e.appendChild(typeof h === 'object' ? h : document.createTextNode(String(h)));
    });
    return e;
  };
  CX.listo = function (fn) {
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', fn, { once: true });
    else fn();
  };

  /* ---------- short messages ---------- */

  var caja = null;
  CX.aviso = function (texto, tipo, extra) {
    if (!document.body) { CX.listo(function () { CX.aviso(texto, tipo, extra); }); return; }
    if (!caja || !caja.isConnected) {
      caja = CX.el('div', { clase: 'cx-avisos', 'aria-live': 'polite' });
      document.body.appendChild(caja);
    }
    var cerrar = CX.el('button', { clase: 'cx-aviso-x', type: 'button', 'aria-label': 'Cerrar aviso', texto: '×' });
    var a = CX.el('div', { clase: 'cx-aviso ' + (tipo || 'info'), role: tipo === 'error' ? 'alert' : 'status' },
      [CX.el('span', { clase: 'cx-aviso-txt', texto: texto }), extra || null, cerrar]);
    function quitar() { if (a.parentNode) a.parentNode.removeChild(a); }
    cerrar.addEventListener('click', quitar);
    caja.appendChild(a);
    // Errors stay until closed; the rest go by themselves.
    if (tipo !== 'error') setTimeout(quitar, extra ? 12000 : 5000);
    return a;
  };
  CX.fallo = function (e) { CX.aviso(CX.textoError(e), 'error'); };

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
      function fin(v) {
        document.removeEventListener('keydown', tecla, true);
        fondo.remove();
        if (previo && previo.focus) previo.focus();
        resolver(v);
      }
      function tecla(ev) { if (ev.key === 'Escape') { ev.preventDefault(); fin(false); } }
      no.addEventListener('click', function () { fin(false); });
      si.addEventListener('click', function () { fin(true); });
      fondo.addEventListener('click', function (ev) { if (ev.target === fondo) fin(false); });
      document.addEventListener('keydown', tecla, true);
      document.body.appendChild(fondo);
      (op.peligro ? no : si).focus();
    });
  };

  /* ---------- save status ---------- */

  // Draws the save status g ({ok, msg}) into el: "guardado" quietly, or the
  // writer's message with a "Reintentar" button that writes again.
  CX.guardado = function (el, pid, g, alCambiar) {
    if (!el) return;
    el.classList.add('cx-guardado');
    el.textContent = '';
    g = g || { ok: true, msg: '' };
    el.classList.toggle('mal', !g.ok);
    if (g.ok) {
      el.appendChild(CX.el('span', { texto: g.msg ? '✓ ' + g.msg : '' }));
      return;
    }
    var boton = CX.el('button', { type: 'button', clase: 'btn btn-chico', texto: 'Reintentar' });
    boton.addEventListener('click', function () {
      boton.disabled = true;
      CX.api.guardar_ahora(pid).then(function (nuevo) {
        CX.guardado(el, pid, nuevo, alCambiar);
        if (alCambiar) alCambiar(nuevo);
      }, function (e) { boton.disabled = false; CX.fallo(e); });
    });
    el.appendChild(CX.el('span', { clase: 'cx-guardado-msg', role: 'alert', texto: '⚠ ' + (g.msg || 'No se pudo guardar.') }));
    el.appendChild(boton);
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
  // Takes a fresh snapshot: stores it in E and redraws the view.
  CX.poner = function (snap) {
    window.E = snap;
    if (alDibujar) alDibujar(snap);
    var linea = document.querySelector('[data-cx-guardado]');
    if (linea) CX.guardado(linea, snap.id, snap.guardado, function (g) { window.E.guardado = g; });
    return snap;
  };
  // Runs a bridge call that answers with a snapshot, and draws it. When the
  // workbook could not be written the change stays in memory, and the person
  // is told at once.
  CX.cambiar = function (promesa) {
    return promesa.then(function (snap) {
      CX.poner(snap);
      if (snap && snap.guardado && snap.guardado.ok === false)
        CX.aviso('Lo anoté, pero no pude guardarlo en el Excel: ' + (snap.guardado.msg || '') +
          ' Pulsa «Reintentar» cuando lo cierres.', 'error');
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

  // The configuration entries of a manifest as {clave: {defecto, ayuda}}.
  CX.ayudas = function (man) {
    var r = {};
    ((man && man.config) || []).forEach(function (c) {
      if (Array.isArray(c) && c.length >= 2) r[c[0]] = { defecto: c[1], ayuda: c[2] || '' };
    });
    return r;
  };
  // Config values (not those in `ocultar`) as a small form, each with its help text.
  CX.configuracion = function (el, E, opciones) {
    opciones = opciones || {};
    var ocultar = opciones.ocultar || [];
    var ayudas = CX.ayudas(E.man);
    var claves = Object.keys(ayudas).filter(function (k) { return ocultar.indexOf(k) < 0; });
    Object.keys(E.config || {}).forEach(function (k) {
      if (claves.indexOf(k) < 0 && ocultar.indexOf(k) < 0 && (opciones.todas)) claves.push(k);
    });
    el.textContent = '';
    claves.forEach(function (k) {
      var id = 'cfg-' + k;
      var entrada = CX.el('input', { id: id, type: 'text', value: E.config[k] == null ? '' : String(E.config[k]), 'data-clave': k });
      var ayuda = ayudas[k] ? ayudas[k].ayuda : '';
      // A value whose default is a number is kept as one, written with a
      // point, so that the workbook's formulas can use it.
      var defecto = ayudas[k] ? ayudas[k].defecto : null;
      var numerico = typeof defecto === 'number' || /^-?\d+(\.\d+)?$/.test(String(defecto == null ? '' : defecto));
      var guardar = function () {
        var v = entrada.value.trim();
        if (numerico && v !== '') {
          var n = CX.leerNumero(v);
          if (n === null) {
            CX.aviso('«' + ((opciones.nombres && opciones.nombres[k]) || k) + '» tiene que ser un número, por ejemplo 36,50.', 'error');
            entrada.focus();
            return;
          }
          var dec = /\.(\d+)$/.exec(String(defecto));
          v = dec ? n.toFixed(dec[1].length) : String(n);
          entrada.value = v;
        }
        if (v === String(E.config[k] == null ? '' : E.config[k])) return;
        CX.cambiar(CX.api.guardar_config(E.id, k, v))
          .then(CX.hecho('Guardé «' + (opciones.nombres && opciones.nombres[k] || k) + '».'), function () {});
      };
      entrada.addEventListener('change', guardar);
      entrada.addEventListener('keydown', function (ev) { if (ev.key === 'Enter') entrada.blur(); });
      el.appendChild(CX.el('div', { clase: 'campo' }, [
        CX.el('label', { for: id, texto: (opciones.nombres && opciones.nombres[k]) || k }),
        entrada,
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
      var entradas = {};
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
          var numero = /^(bs|usd|num|entero)$/.test(c.tipo);
          var valor = v == null ? '' : (numero ? (v === '' ? '' : String(CX.aNumero(v)).replace('.', ',')) : String(v));
          entrada = CX.el('input', {
            id: id, name: c.k, value: valor,
            type: c.tipo === 'fecha' ? 'date' : 'text',
            inputmode: numero ? (c.tipo === 'entero' ? 'numeric' : 'decimal') : null,
            list: c.lista ? id + '-lista' : null,
            readonly: !!c.soloLectura, autocomplete: 'off',
            placeholder: c.ejemplo || (c.tipo === 'bs' ? 'Ej: 1234,50' : c.tipo === 'usd' ? 'Ej: 25,00' : null)
          });
        }
        entradas[c.k] = entrada;
        form.appendChild(CX.el('div', { clase: 'campo' + (c.ancho ? ' ancho' : '') }, [
          CX.el('label', { for: id, texto: c.etiqueta + (c.requerido ? ' *' : '') }),
          entrada,
          c.lista ? CX.el('datalist', { id: id + '-lista' }, c.lista.map(function (o) { return CX.el('option', { value: o }); })) : null,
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
      function fin(v) {
        document.removeEventListener('keydown', tecla, true);
        fondo.remove();
        if (previo && previo.focus) previo.focus();
        resolver(v);
      }
      function tecla(ev) { if (ev.key === 'Escape') { ev.preventDefault(); fin(null); } }
      cancelar.addEventListener('click', function () { fin(null); });
      form.addEventListener('submit', function (ev) {
        ev.preventDefault();
        var r = {};
        for (var i = 0; i < campos.length; i++) {
          var c = campos[i], t = entradas[c.k].value.trim();
          if (c.requerido && !t) { return mal(c, 'Falta «' + c.etiqueta + '».'); }
          if (/^(bs|usd|num|entero)$/.test(c.tipo)) {
            var n = t === '' ? 0 : CX.leerNumero(t);
            if (n === null) return mal(c, '«' + c.etiqueta + '» tiene que ser un número, por ejemplo 1234,50.');
            if (c.tipo === 'entero') {
              if (n !== Math.trunc(n)) return mal(c, '«' + c.etiqueta + '» tiene que ser un número entero.');
              n = Math.trunc(n);
            }
            if (c.minimo != null && n < c.minimo) return mal(c, '«' + c.etiqueta + '» no puede ser menor que ' + c.minimo + '.');
            r[c.k] = n;
          } else if (c.tipo === 'fecha') {
            if (t && !/^\d{4}-\d{2}-\d{2}$/.test(t)) return mal(c, '«' + c.etiqueta + '» tiene que ser una fecha (AAAA-MM-DD).');
            r[c.k] = t;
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
      document.addEventListener('keydown', tecla, true);
      document.body.appendChild(fondo);
      var primero = form.querySelector('input:not([readonly]), select');
      if (primero) primero.focus();
    });
  };

  // The usual buttons of a view: export a sheet, open the workbook, start over.
  CX.acciones = function (el, pid, hoja) {
    var exportar = CX.el('button', { type: 'button', clase: 'btn', 'data-accion': 'exportar', texto: '⇩ Exportar CSV' });
    var libro = CX.el('button', { type: 'button', clase: 'btn', 'data-accion': 'libro', texto: '▦ Abrir en Excel' });
    var reinicio = CX.el('button', { type: 'button', clase: 'btn btn-peligro-suave', 'data-accion': 'reiniciar', texto: '↺ Empezar de nuevo' });
    exportar.addEventListener('click', function () {
      CX.api.exportar_csv(pid, hoja).then(function (r) {
        if (!r.ok) return CX.aviso(r.error || 'No pude exportar.', 'error');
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
        else CX.aviso('No pude abrir el Excel: ' + (r.error || ''), 'error');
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

  // Fetches the official rate into the template's tasa_bcv and redraws.
  CX.traerTasa = function (pid, boton) {
    if (boton) { boton.disabled = true; boton.setAttribute('aria-busy', 'true'); }
    return CX.api.traer_tasa(pid).then(function (r) {
      if (!r.ok) { CX.aviso('No pude traer la tasa. ' + (r.error || ''), 'error'); return; }
      CX.aviso('Tasa oficial del ' + CX.fecha(r.fecha) + ': ' + CX.bs(r.tasa) + ' por dólar.', 'ok');
      return CX.cambiar(CX.api.estado(pid));
    }, CX.fallo).then(function () {
      if (boton) { boton.disabled = false; boton.removeAttribute('aria-busy'); }
    }, function () {
      if (boton) { boton.disabled = false; boton.removeAttribute('aria-busy'); }
    });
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
