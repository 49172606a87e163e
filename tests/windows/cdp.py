"""Linux's Chromium driven over its debugging pipe (fds 3 and 4, messages
ended by NUL), so that a test needs no network port and no library beyond
Python's own. One page, attached again whenever it goes to another document.

    navegador = Chromium(direccion, perfil, visible=False)
    navegador.evaluar(expresion)           the value of an expression (a Promise is awaited)
    navegador.esperar(expresion, que, mal) polls until the expression is truthy; Falla after the
                                           deadline, or at once when `mal` gives a text
    navegador.clic(selector)               a mouse click in the middle of an element, as a person's
    navegador.escribir(selector, texto)    focuses a field, selects what it holds and types over it
    navegador.recargar()                   reloads the page, as F5 does
    navegador.cerrar()                     ends Chromium (also on leaving a `with` block)

Every wait has a deadline (`PLAZO` seconds, generous for a busy machine) and
polls: nothing waits for a fixed time.
"""
import json
import os
import select
import subprocess
import time

PLAZO = 120.0


class Falla(Exception):
    """A condition that did not come true in time, or a page that failed."""


class Chromium:
    def __init__(self, direccion, perfil, visible=False, ancho=1420, alto=940):
        a_chromium_r, a_chromium_w = os.pipe()
        de_chromium_r, de_chromium_w = os.pipe()

        # The pipes' ends go to 3 and 4 through free descriptors (a pipe may
        # sit at 3 or 4 already), and are left open across exec.
        def tubos():
            r, w = os.dup(a_chromium_r), os.dup(de_chromium_w)
            os.dup2(r, 3)
            os.dup2(w, 4)
            os.set_inheritable(3, True)
            os.set_inheritable(4, True)

        orden = ["chromium", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-features=Translate", "--test-type", "--remote-debugging-pipe", "--user-data-dir=" + perfil,
                 "--window-size=%d,%d" % (ancho, alto)]
        orden += ["--window-position=0,0", "--app=" + direccion] if visible else ["--headless", direccion]
        self._proceso = subprocess.Popen(orden, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL, preexec_fn=tubos, close_fds=False)
        os.close(a_chromium_r)
        os.close(de_chromium_w)
        self._escribir = a_chromium_w
        self._leer = de_chromium_r
        self._pendiente = b""
        self._numero = 0
        self._sesion = None

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.cerrar()

    def cerrar(self):
        if self._proceso.poll() is None:
            self._proceso.kill()
        self._proceso.wait()
        for fd in (self._escribir, self._leer):
            try:
                os.close(fd)
            except OSError:
                pass

    # ---------- the protocol ----------

    def _pedir(self, metodo, params=None, sesion=None, segundos=60.0):
        self._numero += 1
        numero = self._numero
        mensaje = {"id": numero, "method": metodo, "params": params or {}}
        if sesion:
            mensaje["sessionId"] = sesion
        os.write(self._escribir, json.dumps(mensaje).encode() + b"\0")
        limite = time.monotonic() + segundos
        while True:
            while b"\0" not in self._pendiente:
                falta = limite - time.monotonic()
                if falta <= 0:
                    raise Falla(f"Chromium no respondió a {metodo} en {segundos:.0f} s")
                listo, _, _ = select.select([self._leer], [], [], falta)
                if not listo:
                    continue
                trozo = os.read(self._leer, 1 << 16)
                if not trozo:
                    raise Falla("Chromium cerró su tubo")
                self._pendiente += trozo
            linea, self._pendiente = self._pendiente.split(b"\0", 1)
            respuesta = json.loads(linea)
            if respuesta.get("id") == numero:  # events and late answers are skipped
                if "error" in respuesta:
                    raise RuntimeError(f"{metodo}: {respuesta['error'].get('message', respuesta['error'])}")
                return respuesta["result"]

    def _en_pagina(self, metodo, params=None):
        """A command for the page, attaching to it first when needed."""
        if self._sesion is None:
            paginas = [t for t in self._pedir("Target.getTargets")["targetInfos"] if t["type"] == "page"]
            if not paginas:
                raise RuntimeError("todavía no hay página")
            self._sesion = self._pedir("Target.attachToTarget",
                                       {"targetId": paginas[0]["targetId"], "flatten": True})["sessionId"]
        try:
            return self._pedir(metodo, params, self._sesion)
        except RuntimeError:
            self._sesion = None  # the page may have gone to another document: attach again next time
            raise

    # ---------- what a test uses ----------

    def evaluar(self, expresion):
        """The value of `expresion` in the page (a Promise is awaited); RuntimeError when it throws."""
        r = self._en_pagina("Runtime.evaluate", {"expression": expresion, "returnByValue": True,
                                                 "awaitPromise": True, "userGesture": True})
        if "exceptionDetails" in r:
            d = r["exceptionDetails"]
            raise RuntimeError(d.get("exception", {}).get("description") or d.get("text", "error en la página"))
        return r.get("result", {}).get("value")

    def texto(self):
        """The page's visible text, or "" while it has none."""
        try:
            return self.evaluar("document.body ? document.body.innerText : ''") or ""
        except (RuntimeError, Falla):
            return ""

    def esperar(self, expresion, que, segundos=PLAZO, mal=None):
        """Polls until `expresion` is truthy in the page and returns its value; a
        page between documents only makes it poll again. Falla names `que`,
        at once when the expression `mal` gives a text (what went wrong)."""
        limite = time.monotonic() + segundos
        ultimo = ""
        while True:
            try:
                if mal:
                    error = self.evaluar(mal)
                    if error:
                        raise Falla(f"{que}: la página dice «{error}»")
                v = self.evaluar(expresion)
                # Truthy as in the page: an object or an array is, even empty.
                if v or isinstance(v, (dict, list)):
                    return v
            except RuntimeError as e:
                ultimo = str(e)
            if time.monotonic() > limite:
                raise Falla(f"{que}: no pasó en {segundos:.0f} s" + (f" ({ultimo})" if ultimo else "") +
                            f"\n--- la página dice:\n{self.texto()[:1500]}")
            time.sleep(0.1)

    def clic(self, selector):
        """Clicks the middle of the element, brought into sight, with the mouse."""
        caja = self.esperar("(function(){var e=document.querySelector(%s);if(!e)return null;"
                            "e.scrollIntoView({block:'center'});var r=e.getBoundingClientRect();"
                            "return r.width&&r.height?{x:r.left+r.width/2,y:r.top+r.height/2}:null})()"
                            % json.dumps(selector), "ver " + selector)
        for tipo in ("mouseMoved", "mousePressed", "mouseReleased"):
            self._en_pagina("Input.dispatchMouseEvent", {"type": tipo, "x": caja["x"], "y": caja["y"],
                                                         "button": "left", "clickCount": 1})

    def escribir(self, selector, texto):
        """Types `texto` into the field over whatever it held, as from the keyboard."""
        self.esperar("(function(){var e=document.querySelector(%s);if(!e)return false;e.focus();e.select();"
                     "return document.activeElement===e})()" % json.dumps(selector), "enfocar " + selector)
        if texto:
            self._en_pagina("Input.insertText", {"text": texto})
        else:
            self._en_pagina("Input.dispatchKeyEvent", {"type": "keyDown", "key": "Delete", "code": "Delete",
                                                       "windowsVirtualKeyCode": 46})
            self._en_pagina("Input.dispatchKeyEvent", {"type": "keyUp", "key": "Delete", "code": "Delete",
                                                       "windowsVirtualKeyCode": 46})
        valor = self.evaluar("document.querySelector(%s).value" % json.dumps(selector))
        if valor != texto:
            raise Falla(f"{selector} quedó con «{valor}» en lugar de «{texto}»")

    def elegir(self, selector, opcion):
        """Picks `opcion` in a <select>, with the change event a person's pick sends."""
        if not self.evaluar("(function(){var e=document.querySelector(%s);if(!e)return false;e.value=%s;"
                            "e.dispatchEvent(new Event('change',{bubbles:true}));return e.value===%s})()"
                            % (json.dumps(selector), json.dumps(opcion), json.dumps(opcion))):
            raise Falla(f"{selector} no tiene la opción «{opcion}»")

    def recargar(self):
        self._en_pagina("Page.reload", {"ignoreCache": True})
