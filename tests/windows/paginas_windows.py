#!/usr/bin/env python3
"""The Windows program's pages, end to end under wine, as a shop clerk uses
them. cuadrix.exe, unpacked from the zip into a folder with an accent and run
with a Spanish desktop (LANG and LC_ALL es_VE.UTF-8: decimal comma), starts
the stand-in browser (navegador_falso.exe), which writes the entry address
to a file; the address, converted with winepath, is opened in Linux's
Chromium (cdp.py), so that the real pages, the program's bridge over
127.0.0.1 and its Windows saving code all take part:

1. the launcher lists the three example templates; a click on «Arqueo de
   caja» opens its page;
2. a row is typed into the page's own form as a Venezuelan clerk writes it
   (amount "1.234,56", date dd/mm/aaaa) and saved with its button, until the
   page says «Movimiento guardado.»;
3. the workbook in the unpacked folder, read with zipfile, holds the amount
   as the number 1234.56 (with a point), the date as the day typed, and its
   Panel and Config sheets; no number anywhere was written with a comma;
4. the page, reloaded, shows the row again in Spanish; a second row saved
   after it leaves both in the workbook;
5. the program ends when its browser does, cleanly, and started again it
   reads both rows back from the workbook and shows them.

    paginas_windows.py <build-win> <wine_ejecutar.sh> <version>

CX_CAPTURA=<file.png> shows Chromium's window (under xvfb-run) and saves a
screenshot of the page read back at the end.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import PLAZO, Chromium, Falla  # noqa: E402

HOJA = "Movimientos"
# The rows typed, as the clerk writes them, and as they must come back: the
# page's cells (date, type, payment, concept, Bs, $) and the workbook's
# (B to G: ISO date text, the two amounts as numbers with a point).
FILAS = [
    {"campos": {"#ed-fecha": "05/01/2026", "#ed-concepto": "Venta al mayor", "#ed-monto_bs": "1.234,56",
                "#ed-monto_usd": ""},
     "tipo": "Entrada", "metodo": "Efectivo",
     "pagina": ["05/01/2026", "Entrada", "Efectivo", "Venta al mayor", "Bs 1.234,56", "—"],
     "libro": {"B": "2026-01-05", "C": "Entrada", "D": "Efectivo", "F": "1234.56", "G": "0"}},
    {"campos": {"#ed-fecha": "28/02/2026", "#ed-concepto": "Pago de luz", "#ed-monto_bs": "987,65",
                "#ed-monto_usd": "12,5"},
     "tipo": "Salida", "metodo": "Pago móvil",
     "pagina": ["28/02/2026", "Salida", "Pago móvil", "Pago de luz", "Bs 987,65", "$ 12,50"],
     "libro": {"B": "2026-02-28", "C": "Salida", "D": "Pago móvil", "F": "987.65", "G": "12.5"}},
]


def fallo(texto):
    raise Falla(texto)


# ---------- the workbook, read as any program reads an .xlsx ----------

M = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"


def leer_libro(ruta):
    """{sheet name: {cell reference: (kind, text)}}: kind "n" for a number with
    its <v> text exactly as stored, "t" for a text (shared or inline)."""
    with zipfile.ZipFile(ruta) as z:
        libro = ET.fromstring(z.read("xl/workbook.xml"))
        destinos = {r.get("Id"): r.get("Target") for r in ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))}
        textos = []
        if "xl/sharedStrings.xml" in z.namelist():
            textos = ["".join(t.text or "" for t in si.iter(M + "t"))
                      for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall(M + "si")]
        hojas = {}
        for hoja in libro.find(M + "sheets"):
            destino = destinos[hoja.get(R + "id")]
            parte = destino.lstrip("/") if destino.startswith("/") else "xl/" + destino
            celdas = {}
            for c in ET.fromstring(z.read(parte)).iter(M + "c"):
                t, v = c.get("t", "n"), c.find(M + "v")
                if t == "s":
                    celdas[c.get("r")] = ("t", textos[int(v.text)])
                elif t == "inlineStr":
                    celdas[c.get("r")] = ("t", "".join(x.text or "" for x in c.iter(M + "t")))
                elif t in ("str", "b", "e"):
                    celdas[c.get("r")] = (t, v.text if v is not None else "")
                elif v is not None:
                    celdas[c.get("r")] = ("n", v.text)
            hojas[hoja.get("name")] = celdas
    return hojas


def comprobar_libro(ruta, filas, cuantas):
    """The workbook holds `filas` (of FILAS) among `cuantas` rows of movements,
    its Panel sheet and its Config sheet with the settings, and no number
    written with a comma."""
    hojas = leer_libro(ruta)
    for nombre in ("Panel", HOJA, "Config"):
        if nombre not in hojas:
            fallo(f"el libro perdió la hoja {nombre}: tiene {list(hojas)}")
    for nombre, celdas in hojas.items():
        for ref, (tipo, v) in celdas.items():
            if tipo == "n":
                try:
                    float(v)
                except ValueError:
                    fallo(f"{nombre}!{ref} guarda el número «{v}», que no se lee como número")
    config = {v: hojas["Config"].get("B" + ref[1:], ("", ""))[1]
              for ref, (_, v) in hojas["Config"].items() if ref[0] == "A"}
    for clave, valor in (("negocio", "Panadería La Espiga"), ("tasa_bcv", "36.5000")):
        if config.get(clave) != valor:
            fallo(f"la hoja Config dice {clave} = «{config.get(clave)}» y debía decir «{valor}»")
    mov = hojas[HOJA]
    # The rows of movements: from row 4 on, those with a number in column A.
    ids = sorted(int(ref[1:]) for ref, (tipo, _) in mov.items() if ref[0] == "A" and ref[1:].isdigit()
                 and int(ref[1:]) >= 4 and tipo == "n")
    if len(ids) != cuantas:
        fallo(f"el libro tiene {len(ids)} movimientos y debía tener {cuantas}")
    for f in filas:
        concepto = f["pagina"][3]
        dondes = [n for n in ids if mov.get(f"E{n}") == ("t", concepto)]
        if len(dondes) != 1:
            fallo(f"el libro tiene {len(dondes)} filas «{concepto}»")
        n = dondes[0]
        for col, esperado in f["libro"].items():
            tipo, v = mov.get(f"{col}{n}", ("", "<vacía>"))
            if v != esperado or tipo != ("n" if col in "FG" else "t"):
                fallo(f"{HOJA}!{col}{n} de «{concepto}» guarda {tipo} «{v}» y debía guardar «{esperado}»")
        if float(mov[f"F{n}"][1]) != float(f["libro"]["F"]):
            fallo(f"el monto de «{concepto}» no es {f['libro']['F']}")


# ---------- the program under wine ----------

def a_windows(ruta):
    return "Z:" + ruta.replace("/", "\\")


class Programa:
    """cuadrix.exe under wine, started in a process group of its own, with the
    stand-in browser as its browser."""

    def __init__(self, build, wine_ejecutar, exe, carpeta):
        self.prefijo = os.path.join(build, "wine")
        self.archivo = os.path.join(carpeta, "direccion.txt")
        self.salida = os.path.join(carpeta, "programa.txt")
        entorno = dict(os.environ, LANG="es_VE.UTF-8", LC_ALL="es_VE.UTF-8",
                       CX_DIRECCION=a_windows(self.archivo),
                       CUADRIX_NAVEGADOR=a_windows(os.path.join(build, "tests", "windows", "navegador_falso.exe")))
        with open(self.salida, "ab") as salida:
            self.proceso = subprocess.Popen([wine_ejecutar, self.prefijo, exe], env=entorno, stdin=subprocess.DEVNULL,
                                            stdout=salida, stderr=subprocess.STDOUT, start_new_session=True)

    def texto(self):
        with open(self.salida, encoding="utf-8", errors="replace") as f:
            return f.read()[-2000:]

    def direccion(self):
        """The entry page's file: address on Linux, once the program started its
        browser (it does once its server listens)."""
        limite = time.monotonic() + PLAZO
        while not os.path.exists(self.archivo) or not os.path.getsize(self.archivo):
            if self.proceso.poll() is not None:
                fallo(f"cuadrix.exe terminó ({self.proceso.returncode}) sin abrir el navegador: {self.texto()}")
            if time.monotonic() > limite:
                fallo(f"cuadrix.exe no abrió el navegador en {PLAZO:.0f} s")
            time.sleep(0.1)
        with open(self.archivo, encoding="utf-8") as f:
            direccion = f.read().splitlines()[-1]
        if not direccion.startswith("file:///"):
            fallo(f"la dirección no es un archivo: {direccion}")
        unix = subprocess.run(["winepath", "-u", direccion[len("file:///"):]], capture_output=True, text=True,
                              env=dict(os.environ, WINEPREFIX=self.prefijo, WINEDEBUG="-all"),
                              timeout=PLAZO).stdout.strip()
        if not os.path.isfile(unix):
            fallo(f"no existe la página de entrada {unix}")
        return "file://" + unix

    def terminar(self, segundos=PLAZO):
        """Ends the stand-in browser (the program then ends by itself, after its
        last write) and waits for the program; its exit code, or None when it
        had to be killed."""
        if os.path.exists(self.archivo):
            os.remove(self.archivo)
        try:
            return self.proceso.wait(segundos)
        except subprocess.TimeoutExpired:
            try:
                os.killpg(self.proceso.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proceso.wait()
            return None


# ---------- the pages ----------

def en_lanzador(nav):
    nav.esperar("document.documentElement.hasAttribute('data-lanzador') && "
                "document.querySelectorAll('.pl[data-id]').length === 3", "el lanzador con sus tres plantillas")
    texto = nav.texto()
    for nombre in ("Arqueo de caja", "Cuentas por cobrar", "Inventario"):
        if nombre not in texto:
            fallo(f"el lanzador no muestra «{nombre}»")
    if "No encuentro el programa" in texto:
        fallo("la página no encontró el puente del programa")


def en_arqueo(nav):
    """Waits until the view of «Arqueo de caja» has drawn its rows; their number."""
    return nav.esperar("document.documentElement.dataset.plantilla === 'arqueo-caja' && window.E && "
                       "E.hojas && document.querySelectorAll('#tabla tbody tr[data-id]').length === "
                       "E.hojas.Movimientos.length && E.hojas.Movimientos.length",
                       "la página de Arqueo de caja con sus movimientos")


def celdas_de(nav, concepto):
    """The texts of the table's row of `concepto` (without its buttons), or None."""
    return nav.evaluar("(function(){var r=[].filter.call(document.querySelectorAll('#tabla tbody tr[data-id]'),"
                       "function(tr){var c=tr.querySelector('.concepto');return c&&c.textContent===%s});"
                       "return r.length===1?[].slice.call(r[0].cells,1).map(function(td){return td.textContent.trim()})"
                       ":null})()" % json.dumps(concepto))


def ver_fila(nav, fila):
    concepto = fila["pagina"][3]
    nav.esperar("(function(){var r=[].filter.call(document.querySelectorAll('#tabla tbody tr[data-id] .concepto'),"
                "function(c){return c.textContent===%s});return r.length===1})()" % json.dumps(concepto),
                "ver la fila «%s»" % concepto)
    celdas = celdas_de(nav, concepto)
    if celdas != fila["pagina"]:
        fallo(f"la fila se ve {celdas} y debía verse {fila['pagina']}")


# What a page shows when a form or a save went wrong, "" while nothing did: the
# form's error, a notice of an error, and a save-status line other than the
# plain "✓ guardado" (nobody else writes the workbook here).
ERROR_EN_PAGINA = """(function () {
  var l = [].map.call(document.querySelectorAll('.cx-form-error, .cx-aviso.error'),
                      function (e) { return e.textContent.trim(); }).filter(Boolean);
  var g = document.querySelector('[data-cx-guardado]'), t = g ? g.textContent.trim() : '';
  if (t && t !== '✓ guardado') l.push(t);
  return l.join(' | ');
})()"""


def anotar(nav, fila, antes):
    """Types `fila` into the form of «Anotar movimiento» and saves it with its
    button; returns once the page says it is saved."""
    nav.evaluar("document.querySelectorAll('.cx-aviso').forEach(function(a){a.remove()}), true")
    nav.clic("#nuevo")
    nav.esperar("document.querySelector('.cx-form #ed-concepto')", "el formulario de un movimiento")
    nav.elegir("#ed-tipo", fila["tipo"])
    nav.elegir("#ed-metodo", fila["metodo"])
    for selector, texto in fila["campos"].items():
        nav.escribir(selector, texto)
    nav.clic(".cx-form .cx-guardar")
    nav.esperar("!document.querySelector('.cx-form') && [].some.call(document.querySelectorAll('.cx-aviso.ok'),"
                "function(a){return a.textContent.indexOf('Movimiento guardado.')>=0}) && "
                "document.querySelector('[data-cx-guardado]').textContent === '✓ guardado' && "
                "document.querySelectorAll('#tabla tbody tr[data-id]').length === %d" % (antes + 1),
                "«Movimiento guardado.» de «%s»" % fila["pagina"][3], mal=ERROR_EN_PAGINA)


def main(argv):
    build, wine_ejecutar, version = argv[1:4]
    # CTest's timeout ends the test with SIGTERM: the cleanup below runs then too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    captura = os.environ.get("CX_CAPTURA", "")
    t = tempfile.mkdtemp(prefix="paginas-", dir=build)
    programa = nav = None
    bien = False
    try:
        carpeta = os.path.join(t, "Caja ñ")
        with zipfile.ZipFile(os.path.join(build, f"Cuadrix-{version}-windows.zip")) as z:
            z.extractall(carpeta)
        casa = os.path.join(carpeta, "Cuadrix")
        exe = os.path.join(casa, "cuadrix.exe")
        libro = os.path.join(casa, "Plantillas", "arqueo-caja", "datos.xlsx")

        # 1. The launcher, then the template's page by its card.
        programa = Programa(build, wine_ejecutar, exe, t)
        nav = Chromium(programa.direccion(), os.path.join(t, "perfil"))
        en_lanzador(nav)
        nav.clic('.pl[data-id="arqueo-caja"]')
        n = en_arqueo(nav)
        if not os.path.isfile(libro):
            fallo(f"abrir la plantilla no escribió su libro en la carpeta del programa ({libro})")

        # 2, 3. A row typed as the clerk writes it, saved; the workbook holds it.
        anotar(nav, FILAS[0], n)
        comprobar_libro(libro, FILAS[:1], n + 1)
        print("primera fila: guardada en el libro")

        # 4. Shown again after a reload; a second row keeps the first.
        nav.recargar()
        en_arqueo(nav)
        ver_fila(nav, FILAS[0])
        anotar(nav, FILAS[1], n + 1)
        comprobar_libro(libro, FILAS, n + 2)
        print("segunda fila: las dos en el libro")

        # 5. The program ends with its browser, and reads both rows back.
        nav.cerrar()
        nav = None
        codigo = programa.terminar()
        if codigo != 0:
            fallo(f"cuadrix.exe terminó con {codigo} al cerrarse el navegador: {programa.texto()}")
        comprobar_libro(libro, FILAS, n + 2)
        programa = Programa(build, wine_ejecutar, exe, t)
        nav = Chromium(programa.direccion(), os.path.join(t, "perfil"), visible=bool(captura))
        en_lanzador(nav)
        if nav.evaluar("document.querySelector('.pl[data-id=\"arqueo-caja\"] .etiqueta').textContent") != "● Con datos":
            fallo("el lanzador no dice que Arqueo de caja tiene datos")
        nav.clic('.pl[data-id="arqueo-caja"]')
        if en_arqueo(nav) != n + 2:
            fallo("al volver a abrir el programa la página no tiene las dos filas nuevas")
        for fila in FILAS:
            ver_fila(nav, fila)
        if captura:
            # The two rows typed (the oldest, last) in sight in the table, then two frames drawn.
            nav.evaluar("[].filter.call(document.querySelectorAll('#tabla tbody tr[data-id]'),function(tr){"
                        "return tr.querySelector('.concepto').textContent===%s})[0].scrollIntoView({block:'end'})"
                        % json.dumps(FILAS[0]["pagina"][3]))
            nav.evaluar("new Promise(function(r){requestAnimationFrame(function(){requestAnimationFrame(r)})})")
            subprocess.run(["import", "-window", "root", captura], check=True, timeout=PLAZO)
        print("vuelto a abrir: las dos filas, leídas del libro")
        bien = True
        return 0
    except Falla as e:
        print("FALLO: " + str(e), file=sys.stderr)
        if programa:
            print("--- cuadrix.exe dijo:\n" + programa.texto(), file=sys.stderr)
        return 1
    finally:
        if nav:
            nav.cerrar()
        if programa:
            programa.terminar()
        if bien:
            shutil.rmtree(t, ignore_errors=True)
        else:
            print(f"(la carpeta de la prueba queda en {t})", file=sys.stderr)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
