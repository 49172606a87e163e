#!/usr/bin/env python3
"""The rate's HTTPS server for the Windows tests, which run under wine and
cannot start a Linux program themselves: CTest starts it before them and stops
it after them.

  servidor_tasa_windows.py iniciar <carpeta> <servidor_tasa.h>
  servidor_tasa_windows.py parar <carpeta>

The server is the one of tests/servidor_tasa.h (its script is taken from
there), with a certificate for the name "localhost" only (wine's WinHTTP
matches names, not addresses), and a second certificate, otro.pem, that the
server does not use. Its port is in <carpeta>/puerto.
"""
import os
import signal
import subprocess
import sys
import time


def iniciar(carpeta, cabecera):
    parar(carpeta)
    os.makedirs(carpeta, exist_ok=True)
    for nombre in ("puerto", "pedidos.txt"):
        if os.path.exists(os.path.join(carpeta, nombre)):
            os.remove(os.path.join(carpeta, nombre))
    for clave, cert in (("clave.pem", "cert.pem"), ("otra-clave.pem", "otro.pem")):
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-days", "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost",
                        "-keyout", os.path.join(carpeta, clave), "-out", os.path.join(carpeta, cert)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    texto = open(cabecera, encoding="utf-8").read()
    guion = texto[texto.index('R"(') + 3:texto.index(')";')]
    with open(os.path.join(carpeta, "servidor.py"), "w", encoding="utf-8") as f:
        f.write(guion)
    with open(os.path.join(carpeta, "respuesta"), "w", encoding="utf-8") as f:
        f.write('200\n{"promedio": 36.5}')
    p = subprocess.Popen([sys.executable, os.path.join(carpeta, "servidor.py"), carpeta],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    with open(os.path.join(carpeta, "pid"), "w") as f:
        f.write(str(p.pid))
    limite = time.monotonic() + 30
    while not os.path.exists(os.path.join(carpeta, "puerto")):
        if p.poll() is not None or time.monotonic() > limite:
            sys.exit("el servidor HTTPS no arranco")
        time.sleep(0.05)


def parar(carpeta):
    try:
        pid = int(open(os.path.join(carpeta, "pid")).read())
        os.kill(pid, signal.SIGTERM)
    except (OSError, ValueError):
        pass


if __name__ == "__main__":
    if sys.argv[1] == "iniciar":
        iniciar(sys.argv[2], sys.argv[3])
    else:
        parar(sys.argv[2])
