#!/usr/bin/env python3
"""Writes the edit history scanner fuzz seeds into fuzz/corpus/historial/: entries in object
and array form, escaped keys, nested states, an empty history and a cut one."""
import json
import pathlib

SALIDA = pathlib.Path(__file__).resolve().parents[1] / "corpus" / "historial"
SALIDA.mkdir(parents=True, exist_ok=True)
objeto = {"/f/a.nef": {"ruta": "/f/a.nef", "actualizado_seg": 1700000000,
                       "estado": {"ev": 0.5, "capas": [{"t": "x", "v": [1, 2, 3]}]},
                       "versiones": [{"n": "v1", "estado": {"ev": 1}}]}}
arreglo = {"/f/b.jpg": ["/f/b.jpg", 5, None, []]}
(SALIDA / "objeto").write_text(json.dumps(objeto))
(SALIDA / "arreglo").write_text(json.dumps(arreglo))
(SALIDA / "escapes").write_text('{"\\u00e9/f/\\"c\\".nef": {"ruta": "\\u00e9", "actualizado_seg": 0, "estado": "\\ud83d\\ude00", "versiones": []}}')
(SALIDA / "vacio").write_text("{}")
(SALIDA / "cortado").write_text(json.dumps(objeto)[:70])
