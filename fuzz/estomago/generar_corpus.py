#!/usr/bin/env python3
"""Writes the preview-search and orientation fuzz seeds into fuzz/corpus/estomago/: the
camera files of ../shared/fixtures/camaras, RAW-like files holding JPEG runs (one with an
EXIF thumbnail nested in its APP1, one cut short, one below the size floor) and JPEGs whose
IFD0 holds Orientation entries in both byte orders."""
import pathlib
import struct

RAIZ = pathlib.Path(__file__).resolve().parents[2]
FIXTURES = RAIZ.parent / "shared" / "fixtures"
SALIDA = RAIZ / "fuzz" / "corpus" / "estomago"

CAMARAS = ["Nikon.nef", "CanonRaw.cr2", "DNG.dng", "ExifTool.jpg", "Sony.jpg", "Pentax.jpg"]


def segmento(marca, datos):
    return b"\xff" + bytes([marca]) + struct.pack(">H", len(datos) + 2) + datos


def exif_orientacion(orden, valores):
    """APP1 Exif block whose IFD0 holds one SHORT Orientation entry per value, plus a LONG one."""
    e = "<" if orden == "II" else ">"
    entradas = [struct.pack(e + "HHIH", 274, 3, 1, v) + b"\0\0" for v in valores]
    entradas.append(struct.pack(e + "HHII", 274, 4, 1, 6))
    ifd = struct.pack(e + "H", len(entradas)) + b"".join(entradas) + struct.pack(e + "I", 0)
    tiff = orden.encode() + struct.pack(e + "HI", 42, 8) + ifd
    return segmento(0xE1, b"Exif\0\0" + tiff)


def escaneo_de_foto(largo_scan):
    """Tables, frame and scan headers of a real photograph and the start of its scan data."""
    jpeg = (FIXTURES / "fotos" / "bosque.jpg").read_bytes()
    salida, i = b"", 2
    while True:
        marca = jpeg[i + 1]
        largo = int.from_bytes(jpeg[i + 2:i + 4], "big")
        if not 0xE0 <= marca <= 0xEF:
            salida += jpeg[i:i + 2 + largo]
        i += 2 + largo
        if marca == 0xDA:
            return salida + jpeg[i:i + largo_scan].replace(b"\xff\xd9", b"\xff\x00")


def main():
    SALIDA.mkdir(parents=True, exist_ok=True)
    miniatura = b"\xff\xd8" + escaneo_de_foto(200) + b"\xff\xd9"
    app1_con_miniatura = segmento(0xE1, b"Exif\0\0" + b"MM\0*\0\0\0\x08\0\0\0\0\0\0" + miniatura)
    grande = b"\xff\xd8" + exif_orientacion("II", [8]) + app1_con_miniatura + escaneo_de_foto(17000) + b"\xff\xd9"
    chica = b"\xff\xd8" + escaneo_de_foto(3000) + b"\xff\xd9"
    cabecera_raw = b"II*\0" + struct.pack("<I", 8) + bytes(64)
    semillas = {
        "raw_con_preview": cabecera_raw + chica + bytes(100) + grande + b"\0" * 50,
        "raw_preview_cortada": cabecera_raw + grande[:-2],
        "raw_solo_miniatura": cabecera_raw + chica + b"\xff\xd8\xff",
        "jpeg_orientacion_ii": b"\xff\xd8" + exif_orientacion("II", [6, 3]) + miniatura[2:],
        "jpeg_orientacion_mm": b"\xff\xd8" + segmento(0xE0, b"JFIF\0\1\1\0\0\1\0\1\0\0")
                               + exif_orientacion("MM", [8]) + miniatura[2:],
    }
    for nombre in CAMARAS:
        semillas["camara_" + nombre.replace(".", "_")] = (FIXTURES / "camaras" / nombre).read_bytes()
    for nombre, datos in semillas.items():
        (SALIDA / nombre).write_bytes(datos)


if __name__ == "__main__":
    main()
