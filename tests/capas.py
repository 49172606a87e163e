#!/usr/bin/env python3
"""Each room of src/ includes only itself and the rooms below it; the platform
interface and its front ends include only comun. Prints every include that
goes up or sideways and fails when there is one."""
import os
import re
import sys

ABAJO = {
    "app": {"prueba", "puente", "servicios", "registro", "instalador", "libro", "comun", "plataforma"},
    "prueba": {"puente", "servicios", "registro", "instalador", "libro", "comun", "plataforma"},
    "puente": {"servicios", "registro", "instalador", "libro", "comun", "plataforma"},
    "servicios": {"registro", "instalador", "libro", "comun", "plataforma"},
    "instalador": {"registro", "libro", "comun"},
    "registro": {"libro", "comun"},
    "libro": {"comun"},
    "comun": set(),
    "plataforma": {"comun"},
}

src = sys.argv[1]
malas = []
for carpeta, _, archivos in os.walk(src):
    for nombre in archivos:
        ruta = os.path.join(carpeta, nombre)
        sala = os.path.relpath(ruta, src).split(os.sep)[0]
        if sala not in ABAJO:
            malas.append(f"{ruta}: sala desconocida")
            continue
        with open(ruta, encoding="utf-8") as f:
            for n, linea in enumerate(f, 1):
                m = re.match(r'\s*#\s*include\s+"([^"/]+)/', linea)
                if m and m.group(1) != sala and m.group(1) not in ABAJO[sala]:
                    malas.append(f"{ruta}:{n}: {sala} incluye {m.group(1)}")
for m in malas:
    print(m)
sys.exit(1 if malas else 0)
