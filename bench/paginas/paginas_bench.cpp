// How fast the example views draw large sheets, in the program's real window
// (run it under Xvfb: xvfb-run -a bench/paginas/bench_paginas). For each view
// and sheet size, the page gets a snapshot as the bridge's reply text and the
// times are taken in the page, from that text to the next painted frame:
//   primeras   the reply parsed and the first rows drawn
//   guardar    the fresh snapshot after a new row was saved, drawn
//   al_final   a scroll to the end until the last row is drawn
//   buscar     a search typed until its one match is drawn
//   js         the page's own work in primeras, guardar and buscar (until the
//              call returns, before the frame), the part the page controls
//   quieta     after the first rows, how long the engine goes on painting
//              (frames slower than the display's) before the page is quiet
// A step ends when the frame that shows its rows has been drawn: a task
// queued from that frame's callbacks runs after its rendering. Each step
// starts on a quiet page, as a person's save, scroll or search does: right
// after a large change the engine spends a while painting the rest of the
// table (under Xvfb, through software GL, each of those frames takes about
// 100 ms), and a step started then would wait for those frames too.
// Each figure is the median of five rounds, in milliseconds.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include <algorithm>

#include "puente/api.h"
#include "app/arranque.h"
#include "plataforma/plataforma.h"
#include "carpeta_prueba.h"
#include "paginas/ventana_de_ejemplos.h"
#include "comun/json.h"
#include "registro/ajustes.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"

namespace fs = std::filesystem;

namespace {

json js(const std::string& g) { return plataforma::evaluar(g, 60000); }

bool esperar(const std::string& expr, int ms) {
  auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < fin) {
    try {
      json r = js("!!(" + expr + ")");
      if (r == true) return true;
    } catch (const std::exception&) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The measuring script: builds N rows like the sample ones, each with a unique
// key and a unique searchable text, then times the four steps.
const char* MEDIR = R"JS((function (n, clave, buscable) {
  window.__medido = null;
  var hoja = Object.keys(E.hojas)[0], muestra = E.hojas[hoja], filas = new Array(n);
  for (var i = 0; i < n; i++) {
    var f = Object.assign({}, muestra[i % muestra.length]);
    f[clave] = clave === 'id' ? i + 1 : 'K-' + (i + 1);
    f[buscable] = 'Fila ' + (i + 1) + 'z';
    filas[i] = f;
  }
  var snap = JSON.parse(JSON.stringify(E));
  snap.hojas[hoja] = filas;
  var texto = JSON.stringify(snap);
  var original = window.__original || (window.__original = E);
  var r = {};
  // cuadro: fn once the next frame has been drawn (a task queued from a frame
  // callback runs after that frame's rendering). hasta: fn at the end of the
  // first frame after which cond holds, so the frame that drew the rows is the
  // one counted, not one or two more.
  function cuadro(fn) { requestAnimationFrame(function () { setTimeout(fn, 0); }); }
  function hasta(cond, fn) { (function mirar() { cuadro(function () { if (cond()) fn(); else mirar(); }); })(); }
  // calma: fn once the page is quiet, when three frames in a row came at the
  // display's pace (60 Hz), or after 10 s; fn gets the time it waited.
  function calma(fn) {
    var t0 = performance.now(), t = t0, seguidos = 0;
    (function mirar() {
      cuadro(function () {
        var a = performance.now();
        seguidos = a - t < 25 ? seguidos + 1 : 0;
        t = a;
        if (seguidos >= 3 || a - t0 > 10000) fn(a - t0); else mirar();
      });
    })();
  }
  calma(function () {
  var t0 = performance.now();
  CX.poner(JSON.parse(texto));
  r.js_primeras = performance.now() - t0;
  cuadro(function () {
    r.primeras = performance.now() - t0;
    calma(function (espera) {
    r.quieta = espera;
    // The saved row is a new one, a copy of the row drawn first, so that it
    // lands next to it and every row drawn below it moves down one place.
    var otra = JSON.parse(texto), lista = otra.hojas[hoja];
    var arriba = document.querySelector('#tabla tbody tr[data-id]').dataset.id, nueva = null;
    for (var k = 0; k < lista.length && !nueva; k++) if (String(lista[k][clave]) === arriba) nueva = Object.assign({}, lista[k]);
    nueva[clave] = clave === 'id' ? n + 1 : 'K-nueva';
    nueva[buscable] = 'Nueva';
    lista.push(nueva);
    var textoOtra = JSON.stringify(otra);
    var t1 = performance.now();
    CX.poner(JSON.parse(textoOtra));
    r.js_guardar = performance.now() - t1;
    cuadro(function () {
      r.guardar = performance.now() - t1;
      calma(function () {
      var caja = document.querySelector('.tabla-caja'), ultimo = null;
      var t2 = performance.now();
      caja.scrollTop = caja.scrollHeight;
      hasta(function () {
        var tr = document.querySelectorAll('#tabla tbody tr:not(.cx-hueco)');
        return tr.length && tr[tr.length - 1].getBoundingClientRect().top < caja.getBoundingClientRect().bottom &&
               caja.scrollTop > 0 && tr[tr.length - 1].nextElementSibling === null;
      }, function () {
        r.al_final = performance.now() - t2;
        calma(function () {
        var b = document.getElementById('buscar');
        var t3 = performance.now();
        b.value = 'fila ' + n + 'z';
        b.dispatchEvent(new Event('input', { bubbles: true }));
        r.js_buscar = performance.now() - t3;
        hasta(function () { return document.querySelectorAll('#tabla tbody tr:not(.cx-hueco)').length === 1; }, function () {
          r.buscar = performance.now() - t3;
          b.value = '';
          b.dispatchEvent(new Event('input', { bubbles: true }));
          CX.poner(original);
          cuadro(function () { window.__medido = r; });
        });
        });
      });
      });
    });
    });
  });
  });
  return true;
}))JS";

struct Vista {
  const char *id, *clave, *buscable;
};

double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  prueba::Carpeta casa;
  if (!prueba::ventana_de_ejemplos(casa, argc, argv)) return 1;
  plataforma::ejecutar([&] {
    std::printf("%-20s %8s %10s %10s %10s %10s %8s   %s\n", "vista", "filas", "primeras", "guardar", "al_final",
                "buscar", "quieta", "js: primeras guardar buscar   (ms, mediana de 5)");
    for (const Vista& x : {Vista{"arqueo-caja", "id", "concepto"}, Vista{"inventario", "codigo", "producto"},
                           Vista{"cuentas-por-cobrar", "numero", "cliente"}}) {
      js("window.__viejo=true");
      app::API().abrir(x.id);
      if (!esperar("!window.__viejo && typeof E!=='undefined' && !!E && document.documentElement.dataset.plantilla===" +
                       json(x.id).dump(), 30000)) {
        std::printf("%-20s no cargó\n", x.id);
        continue;
      }
      for (int n : {10000, 100000}) {
        std::vector<double> primeras, guardar, final_, buscar, quieta, jp, jg, jb;
        for (int ronda = 0; ronda < 5; ++ronda) {
          js(std::string("(") + MEDIR + ")(" + std::to_string(n) + "," + json(x.clave).dump() + "," +
             json(x.buscable).dump() + ")");
          if (!esperar("window.__medido", 120000)) break;
          json r = json::parse(js("JSON.stringify(window.__medido)").get<std::string>());
          primeras.push_back(r["primeras"]);
          guardar.push_back(r["guardar"]);
          final_.push_back(r["al_final"]);
          buscar.push_back(r["buscar"]);
          quieta.push_back(r["quieta"]);
          jp.push_back(r["js_primeras"]);
          jg.push_back(r["js_guardar"]);
          jb.push_back(r["js_buscar"]);
        }
        if (primeras.empty()) {
          std::printf("%-20s %8d sin medida\n", x.id, n);
          continue;
        }
        std::printf("%-20s %8d %10.0f %10.0f %10.0f %10.0f %8.0f   %12.0f %7.0f %6.0f\n", x.id, n, mediana(primeras),
                    mediana(guardar), mediana(final_), mediana(buscar), mediana(quieta), mediana(jp), mediana(jg),
                    mediana(jb));
        std::fflush(stdout);
      }
    }
    plataforma::cerrar_ventana();
  });
  registro::fijar_base("");
  return 0;
}
