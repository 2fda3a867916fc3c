#!/usr/bin/env python3
"""Writes the RAW fuzz seeds into fuzz/corpus/raw/: the first 16 KiB of each RAW (and TIFF)
camera file of the shared fixtures (their headers, which is what LibRaw's open reads), and two small TIFF
containers, one with a strip that points past the end of the file."""
import pathlib
import struct

RAIZ = pathlib.Path(__file__).resolve().parents[2]
SALIDA = RAIZ / "fuzz" / "corpus" / "raw"
CAMARAS = RAIZ.parent / "shared" / "fixtures" / "camaras"
SALIDA.mkdir(parents=True, exist_ok=True)
for f in sorted(CAMARAS.glob("*")):
    if f.is_file() and f.suffix.lower() in {".cr2", ".cr3", ".dng", ".nef", ".arw", ".raf", ".orf", ".rw2", ".pef", ".tif"}:
        (SALIDA / ("cabeza_" + f.name)).write_bytes(f.read_bytes()[:16384])


def tiff(entradas, extra=b""):
    cuerpo = struct.pack("<2sHI", b"II", 42, 8) + struct.pack("<H", len(entradas))
    for etiqueta, tipo, cuenta, valor in entradas:
        cuerpo += struct.pack("<HHII", etiqueta, tipo, cuenta, valor)
    return cuerpo + struct.pack("<I", 0) + extra


base = [(256, 4, 1, 16), (257, 4, 1, 16), (258, 3, 1, 16), (259, 3, 1, 1), (262, 3, 1, 32803),
        (277, 3, 1, 1), (273, 4, 1, 200), (279, 4, 1, 512), (50706, 1, 4, 0x00000401)]
(SALIDA / "tiff_cfa").write_bytes(tiff(base, b"\x00" * 700))
(SALIDA / "tiff_tira_fuera").write_bytes(tiff([(e[0], e[1], e[2], 1 << 30) if e[0] == 273 else e for e in base]))
