#!/usr/bin/env python3
"""Writes the sidecar reader fuzz seeds into fuzz/corpus/sidecar/: a few recipe seeds of the
recipe reader (a sidecar holds one), an empty file and bytes that are not JSON."""
import pathlib
import shutil

RAIZ = pathlib.Path(__file__).resolve().parents[1] / "corpus"
SALIDA = RAIZ / "sidecar"
SALIDA.mkdir(parents=True, exist_ok=True)
for nombre in ("defecto", "arreglo", "sin_version", "repetida"):
    shutil.copy(RAIZ / "receta" / nombre, SALIDA / nombre)
(SALIDA / "vacio").write_bytes(b"")
(SALIDA / "no_json").write_bytes(b"\xff\xfeno es json\x00")
