#!/usr/bin/env python3
"""A stand-in for the AI service's folder indexer, for tests: writes the folder's embedding
cache for its JPEG files with the fake service's vectors (through a temporary file and a
rename, so a reader never sees half of it)."""
import json
import os
import sys

sys.dont_write_bytecode = True  # nothing left behind in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import oxvel_falso  # noqa: E402


def main():
    carpeta = sys.argv[1]
    cache = {}
    for nombre in sorted(os.listdir(carpeta)):
        ruta = os.path.join(carpeta, nombre)
        if nombre.lower().endswith((".jpg", ".jpeg")) and os.path.isfile(ruta):
            cache[ruta] = oxvel_falso.vector_de(oxvel_falso.texto_de_imagen(ruta, ""))
    temporal = os.path.join(carpeta, ".indexando.tmp")
    with open(temporal, "w", encoding="utf-8") as f:
        json.dump(cache, f, separators=(",", ":"), ensure_ascii=False)
    os.replace(temporal, os.path.join(carpeta, ".qmv_oxvel_idx.json"))


if __name__ == "__main__":
    main()
