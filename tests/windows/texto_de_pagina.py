#!/usr/bin/env python3
"""Opens an address in headless Chromium and prints the page's text once it
holds every expected string (or fails after the deadline). Chromium is driven
over its debugging pipe (fds 3 and 4, messages ended by NUL), so that the
test needs no network port and no library beyond Python's own.

    texto_de_pagina.py <address> <profile folder> <seconds> <expected>...
"""
import json
import os
import subprocess
import sys
import time


def main():
    direccion, perfil, segundos = sys.argv[1], sys.argv[2], float(sys.argv[3])
    esperados = sys.argv[4:]
    a_chromium_r, a_chromium_w = os.pipe()
    de_chromium_r, de_chromium_w = os.pipe()

    # The pipes' ends go to 3 and 4 through free descriptors (a pipe may sit at
    # 3 or 4 already), and are left open across exec.
    def tubos():
        r, w = os.dup(a_chromium_r), os.dup(de_chromium_w)
        os.dup2(r, 3)
        os.dup2(w, 4)
        os.set_inheritable(3, True)
        os.set_inheritable(4, True)

    proceso = subprocess.Popen(
        ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
         "--no-first-run", "--disable-background-networking", "--disable-component-update",
         "--disable-sync", "--remote-debugging-pipe", "--user-data-dir=" + perfil, direccion],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        preexec_fn=tubos, close_fds=False)
    os.close(a_chromium_r)
    os.close(de_chromium_w)
    escribir = os.fdopen(a_chromium_w, "wb", buffering=0)
    leer = os.fdopen(de_chromium_r, "rb", buffering=0)
    pendiente = b""
    numero = [0]

    def pedir(metodo, params=None, sesion=None):
        nonlocal pendiente
        numero[0] += 1
        mensaje = {"id": numero[0], "method": metodo, "params": params or {}}
        if sesion:
            mensaje["sessionId"] = sesion
        escribir.write(json.dumps(mensaje).encode() + b"\0")
        while True:
            while b"\0" not in pendiente:
                trozo = leer.read(65536)
                if not trozo:
                    raise RuntimeError("Chromium cerró su tubo")
                pendiente += trozo
            linea, pendiente = pendiente.split(b"\0", 1)
            respuesta = json.loads(linea)
            if respuesta.get("id") == numero[0]:
                if "error" in respuesta:
                    raise RuntimeError(f"{metodo}: {respuesta['error']}")
                return respuesta["result"]

    texto = ""
    try:
        limite = time.monotonic() + segundos
        sesion = None
        while time.monotonic() < limite:
            if sesion is None:
                paginas = [t for t in pedir("Target.getTargets")["targetInfos"] if t["type"] == "page"]
                if paginas:
                    sesion = pedir("Target.attachToTarget",
                                   {"targetId": paginas[0]["targetId"], "flatten": True})["sessionId"]
            if sesion is not None:
                try:
                    r = pedir("Runtime.evaluate", {"expression": "document.body ? document.body.innerText : ''",
                                                   "returnByValue": True}, sesion)
                    texto = r.get("result", {}).get("value", "") or ""
                except RuntimeError:
                    sesion = None  # the page went to another document: attach again
            if texto and all(e in texto for e in esperados):
                print(texto)
                return 0
            time.sleep(0.25)
        print(texto)
        print("FALLO: la página no mostró a tiempo: " + ", ".join(e for e in esperados if e not in texto),
              file=sys.stderr)
        return 1
    finally:
        proceso.kill()
        proceso.wait()


if __name__ == "__main__":
    sys.exit(main())
