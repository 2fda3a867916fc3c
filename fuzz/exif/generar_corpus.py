#!/usr/bin/env python3
"""Writes the EXIF fuzz seeds into fuzz/corpus/exif/: prefixes of the real camera files
(../shared/fixtures/camaras) and a few synthetic blocks that reach every tag handler."""
import pathlib
import struct

RAIZ = pathlib.Path(__file__).resolve().parents[2]
CAMARAS = RAIZ.parent / "shared" / "fixtures" / "camaras"
SALIDA = RAIZ / "fuzz" / "corpus" / "exif"

# (file, bytes kept): enough to hold IFD0, the Exif sub-IFD and the maker note.
PREFIJOS = [
    ("Nikon.nef", 6188), ("NikonD70.jpg", 3661), ("Nikon.jpg", 1703), ("Pentax.jpg", 2721), ("Sony.jpg", 600),
    ("CanonRaw.cr2", 2048), ("DNG.dng", 4096), ("ExifTool.tif", 1024), ("Apple.jpg", 2355),
    ("CanonRaw.cr3", 256),
]


def ifd(orden, entradas, base):
    """One IFD at offset `base`: entries (tag, type, count, bytes), out-of-line data after it."""
    e = "<" if orden == "II" else ">"
    cabeza = struct.pack(e + "H", len(entradas))
    datos = b""
    fin = base + 2 + 12 * len(entradas) + 4
    for tag, tipo, cuenta, valor in entradas:
        if len(valor) <= 4:
            campo = valor.ljust(4, b"\0")
        else:
            campo = struct.pack(e + "I", fin + len(datos))
            datos += valor + (b"\0" if len(valor) % 2 else b"")
        cabeza += struct.pack(e + "HHI", tag, tipo, cuenta) + campo
    return cabeza + struct.pack(e + "I", 0) + datos


def tiff(orden, ifd0, exif):
    e = "<" if orden == "II" else ">"
    cabecera = orden.encode() + struct.pack(e + "HI", 42, 8)
    # IFD0 gets the Exif pointer as its last entry; the sub-IFD follows IFD0.
    primero = ifd(orden, ifd0 + [(34665, 4, 1, b"\0\0\0\0")], 8)
    sub = 8 + len(primero)
    primero = ifd(orden, ifd0 + [(34665, 4, 1, struct.pack(e + "I", sub))], 8)
    return cabecera + primero + ifd(orden, exif, sub)


def racional(orden, n, d):
    return struct.pack(("<" if orden == "II" else ">") + "II", n, d)


def nikon(orden_interior):
    e = "<" if orden_interior == "II" else ">"
    interior = orden_interior.encode() + struct.pack(e + "HI", 42, 8)
    interior += ifd(orden_interior, [(0x00A7, 4, 1, struct.pack(e + "I", 4242))], 8)
    return b"Nikon\0\x02\x10\0\0" + interior


def sintetico(orden, orden_nikon):
    e = "<" if orden == "II" else ">"
    ascii_ = lambda s: s.encode() + b"\0"
    ifd0 = [(271, 2, 6, ascii_("NIKON")), (272, 2, 11, ascii_("NIKON D850")),
            (274, 3, 1, struct.pack(e + "H", 6)), (306, 2, 20, ascii_("2024:01:01 00:00:00"))]
    nota = nikon(orden_nikon)
    exif = [(33434, 5, 1, racional(orden, 1, 250)), (33437, 5, 1, racional(orden, 71, 25)),
            (34855, 3, 1, struct.pack(e + "H", 800)), (36867, 2, 20, ascii_("2024:05:06 07:08:09")),
            (37386, 10, 1, racional(orden, 245, 10)), (37500, 7, len(nota), nota),
            (42036, 2, 19, ascii_("AF-S 24-70mm f/2.8"))]
    return tiff(orden, ifd0, exif)


def segmento(marcador, carga):
    return bytes([0xFF, marcador]) + struct.pack(">H", len(carga) + 2) + carga


def main():
    SALIDA.mkdir(parents=True, exist_ok=True)
    for nombre, n in PREFIJOS:
        (SALIDA / ("prefijo_" + nombre.replace(".", "_"))).write_bytes((CAMARAS / nombre).read_bytes()[:n])
    (SALIDA / "tiff_mm_nikon_ii").write_bytes(sintetico("MM", "II"))
    (SALIDA / "tiff_ii_nikon_mm").write_bytes(sintetico("II", "MM"))
    xmp = segmento(0xE1, b"http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>")
    exif = segmento(0xE1, b"Exif\0\0" + sintetico("II", "II"))
    (SALIDA / "jpeg_xmp_y_exif").write_bytes(b"\xFF\xD8" + xmp + exif + segmento(0xDA, b"\1" * 10) + b"\xFF\xD9")


if __name__ == "__main__":
    main()
