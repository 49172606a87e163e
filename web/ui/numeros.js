/* Cuadrix number reader: what a person types, read the way Venezuelans write it.
 *
 *   CXNumeros.leer(texto)   -> {ok: true, valor} or {ok: false, error}
 *   CXNumeros.guardado(v)   -> the number in a stored value ("36.5000", 7, "1.234,56"), or null
 *
 * The comma is the decimal mark. With a comma, dots are thousands marks. With no
 * comma, a dot followed by groups of exactly three digits is a thousands mark
 * (1.500 is one thousand five hundred) and a single dot followed by one, two,
 * or four or more digits is a decimal point (a numeric keypad's key). A leading
 * "Bs" or "$" and spaces between digit groups are left out. What could be read
 * two ways ("0.500": half, or five hundred?) is refused.
 *
 * It touches no page, so it also runs bare in the engine (the tests do that);
 * the program adds it to every page before the kit.
 */
(function (global) {
  'use strict';
  if (global.CXNumeros) return;

  var EJEMPLO = 'Escríbelo así: 1.234,56 (punto para los miles, coma para los céntimos).';

  function no(texto, porque) {
    return { ok: false, error: '«' + texto + '» ' + porque + ' ' + EJEMPLO };
  }

  // "1.234.567" or "1234567": the whole part, dots being thousands marks.
  function entera(t) {
    if (/^\d+$/.test(t)) return t;
    if (/^\d{1,3}(\.\d{3})+$/.test(t) && !/^0/.test(t)) return t.replace(/\./g, '');
    return null;
  }

  function leer(entrada) {
    if (typeof entrada === 'number')
      return isFinite(entrada) ? { ok: true, valor: entrada } : { ok: false, error: 'Ese número no vale. ' + EJEMPLO };
    var original = entrada == null ? '' : String(entrada).trim();
    if (!original) return { ok: false, error: 'Falta el número. ' + EJEMPLO };
    // Spaces of every kind (no-break ones too) count alike.
    var s = original.replace(/[\s\u00a0\u202f]+/g, ' ');
    var signo = 1;
    var m = /^([-+\u2212])\s*/.exec(s);
    if (m) { if (m[1] !== '+') signo = -1; s = s.slice(m[0].length); }
    s = s.replace(/^(bs\.?|\$)\s*/i, '');
    if (!m && (m = /^([-+\u2212])\s*/.exec(s))) { if (m[1] !== '+') signo = -1; s = s.slice(m[0].length); }
    // Spaces between groups of three digits are thousands marks too.
    if (/ /.test(s)) {
      if (!/^\d{1,3}( \d{3})+([.,]\d*)?$/.test(s)) return no(original, 'no es un número.');
      s = s.replace(/ /g, '');
    }
    if (!/^[\d.,]+$/.test(s) || !/\d/.test(s)) return no(original, 'no es un número.');
    var comas = s.split(',').length - 1;
    var ent, dec = '';
    if (comas > 1) return no(original, 'tiene más de una coma.');
    if (comas === 1) {
      var partes = s.split(',');
      ent = partes[0] === '' ? '0' : entera(partes[0]);
      dec = partes[1];
      if (ent === null || !/^\d+$/.test(dec)) return no(original, 'no es un número bien escrito.');
    } else if (s.indexOf('.') < 0) {
      ent = s;
    } else {
      var trozos = s.split('.');
      if (trozos.some(function (x) { return x === ''; }) && !(trozos.length === 2 && trozos[0] === ''))
        return no(original, 'no es un número bien escrito.');
      if (trozos.length === 2 && trozos[1].length !== 3) {
        // One dot and not three digits after it: a decimal point.
        ent = trozos[0] === '' ? '0' : trozos[0];
        dec = trozos[1];
      } else {
        if (trozos.length === 2 && /^0*$/.test(trozos[0])) {
          var chico = String(parseFloat('0.' + trozos[1])).replace('.', ','), grande = String(+trozos[1]);
          return { ok: false, error: '«' + original + '» se puede leer de dos maneras: ¿' + chico + ' o ' + grande +
            '? ' + EJEMPLO };
        }
        ent = entera(s);
        if (ent === null) return no(original, 'no es un número bien escrito.');
      }
    }
    var valor = signo * parseFloat(ent + (dec ? '.' + dec : ''));
    if (!isFinite(valor)) return no(original, 'no es un número.');
    return { ok: true, valor: valor === 0 ? 0 : valor };
  }

  // A stored value: numbers as they are; texts in the program's own form
  // ("36.5000", "7", "1e+16") first, else as a person wrote them in the workbook.
  function guardado(v) {
    if (typeof v === 'number') return isFinite(v) ? v : null;
    if (typeof v === 'boolean') return v ? 1 : 0;
    if (v == null) return null;
    var t = String(v).trim();
    if (/^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/.test(t)) return parseFloat(t);
    var r = leer(t);
    return r.ok ? r.valor : null;
  }

  global.CXNumeros = { leer: leer, guardado: guardado, EJEMPLO: EJEMPLO };
})(typeof window !== 'undefined' ? window : this);
