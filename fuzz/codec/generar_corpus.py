#!/usr/bin/env python3
"""Writes the image decoder fuzz seeds into fuzz/corpus/codec/: small PNGs of every colour
type and TIFFs of the layouts the decoder reads itself (written here by hand), three tiny
WebPs (lossy, lossless, with alpha), the camera JPEGs of ../shared/fixtures/camaras and a
cut-short copy of a real photograph (a damaged but decodable JPEG), and the inputs
the fuzzer found."""
import base64
import pathlib
import struct
import zlib

RAIZ = pathlib.Path(__file__).resolve().parents[2]
FIXTURES = RAIZ.parent / "shared" / "fixtures"
SALIDA = RAIZ / "fuzz" / "corpus" / "codec"


def png(ancho, alto, bits, tipo, filas, extra=b"", entrelazado=0):
    def trozo(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
    ihdr = struct.pack(">IIBBBBB", ancho, alto, bits, tipo, 0, 0, entrelazado)
    crudo = b"".join(b"\0" + f for f in filas)
    return (b"\x89PNG\r\n\x1a\n" + trozo(b"IHDR", ihdr) + extra +
            trozo(b"IDAT", zlib.compress(crudo)) + trozo(b"IEND", b""))


def chunk(t, d):
    return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))


def tiff(ancho, alto, bits, muestras, fotometrica, datos, planar=1, formato=1, alfa=None):
    """Little-endian, one strip per plane, uncompressed; `formato` is the SampleFormat (1 unsigned
    integer, 3 floating point); `alfa`: whether the last sample is alpha (default: 2 or 4 samples)."""
    planos = muestras if planar == 2 else 1
    por_plano = len(datos) // planos
    entradas = []
    fuera = b""
    base_fuera = 8  # out-of-line values, then strips, then the IFD
    def valor(tipo, cuenta, crudo):
        nonlocal fuera
        if len(crudo) <= 4:
            return crudo.ljust(4, b"\0")
        off = base_fuera + len(fuera)
        fuera += crudo + (b"\0" if len(crudo) % 2 else b"")
        return struct.pack("<I", off)
    bps = struct.pack("<" + "H" * muestras, *([bits] * muestras))
    e_bps = (258, 3, muestras, valor(3, muestras, bps))
    inicio_tiras = base_fuera + len(fuera) + 64  # room for the two offset arrays below
    offs = struct.pack("<" + "I" * planos, *[inicio_tiras + i * por_plano for i in range(planos)])
    cnts = struct.pack("<" + "I" * planos, *([por_plano] * planos))
    e_offs = (273, 4, planos, valor(4, planos, offs))
    e_cnts = (279, 4, planos, valor(4, planos, cnts))
    fuera = fuera.ljust(inicio_tiras - base_fuera, b"\0")
    cuerpo = fuera + datos
    ifd_off = base_fuera + len(cuerpo)
    ifd_off += ifd_off % 2
    entradas = [
        (256, 3, 1, struct.pack("<H", ancho).ljust(4, b"\0")),
        (257, 3, 1, struct.pack("<H", alto).ljust(4, b"\0")),
        e_bps,
        (259, 3, 1, struct.pack("<H", 1).ljust(4, b"\0")),
        (262, 3, 1, struct.pack("<H", fotometrica).ljust(4, b"\0")),
        e_offs,
        (277, 3, 1, struct.pack("<H", muestras).ljust(4, b"\0")),
        (278, 3, 1, struct.pack("<H", alto).ljust(4, b"\0")),
        e_cnts,
        (284, 3, 1, struct.pack("<H", planar).ljust(4, b"\0")),
    ]
    if muestras in (2, 4) if alfa is None else alfa:
        entradas.append((338, 3, 1, struct.pack("<H", 2).ljust(4, b"\0")))
    if formato != 1:
        entradas.append((339, 3, 1, struct.pack("<H", formato).ljust(4, b"\0")))
    ifd = struct.pack("<H", len(entradas))
    for tag, tipo, cuenta, campo in entradas:
        ifd += struct.pack("<HHI", tag, tipo, cuenta) + campo
    ifd += struct.pack("<I", 0)
    cabecera = b"II*\0" + struct.pack("<I", ifd_off)
    return (cabecera + cuerpo).ljust(ifd_off, b"\0") + ifd


def jpeg_cortado(jpeg, largo_scan):
    """The JPEG's tables, frame and scan headers (application segments dropped) and the
    first `largo_scan` bytes of its entropy-coded data, without an end marker."""
    salida, i = b"\xff\xd8", 2
    while True:
        marca = jpeg[i + 1]
        largo = int.from_bytes(jpeg[i + 2:i + 4], "big")
        if not 0xE0 <= marca <= 0xEF:
            salida += jpeg[i:i + 2 + largo]
        i += 2 + largo
        if marca == 0xDA:
            return salida + jpeg[i:i + largo_scan]


# Tiny public WebP test pictures (1x1 lossy, 1x1 lossless, 1x1 lossy with alpha).
WEBP = {
    "webp_con_perdida": "UklGRiIAAABXRUJQVlA4IBYAAAAwAQCdASoBAAEADsD+JaQAA3AAAAAA",
    "webp_sin_perdida": "UklGRhoAAABXRUJQVlA4TA0AAAAvAAAAEAcQERGIiP4HAA==",
    "webp_alfa": "UklGRkoAAABXRUJQVlA4WAoAAAAQAAAAAAAAAAAAQUxQSAwAAAARBxAR/Q9ERP8DAABWUDggGAAAABQBAJ0BKgEAAQAAAP4AAA3AAP7mtQAAAA==",
}

# Inputs the fuzzer found, kept as seeds. (The TIFF whose RGBA read reported success over
# missing strips is a codec test instead: it announces 1.9 GB, which the sanitizer build's
# allocator spends seconds on.)
REGRESIONES = {
    # 234 bytes: a 512 x 2 RGBA TIFF with tiles of 59906 x 16642, whose tile buffer was a
    # zero-filled 4 GB.
    "regresion_tiff_tesela_enorme": "SUkqAGAAAAAIAAgACAAIAFAAAABUAAAAWAAAAFwAAAD//18wAANR6gQAAAAEAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAD/wAAAAAAAAQIDBAUGBwgJChsMDQ4PCwAAAQMAAQAAAAACAAABAQMAAQAAAAIAAAACAQMABAAAAAgAAAAKAQMAAQAAAAEAAAAGAQMAAQAAAAIAAAARAQQABAAAABAAAAAVAQMAAQAAAAQAAAAWAQMAAQAAAAJBAAAXAQQABAAAACAAAAABAwEAABwAAAIAAABCAQMAAQAAAAKbAAAAAAAA",
    # The same with tiles of 27134 x 16642: a 1.8 GB tile buffer, allowed, whose per-byte
    # construction loops took the sanitised build past the time limit.
    "regresion_tiff_tesela_ancha": "SUkqAGAAAAAIAAgACAAIAFAAAABUAAAAWAAAAFwAAAD//18wAANR6gQAAAAEAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAD/wAAAAAAAAQIDBAUGBwgJChsMDQ4PCwAAAQMAAQAAAAACAAABAQMAAQAAAAIAAAACAQMABAAAAAgAAAAKAQMAAQAAAAEAAAAGAQMAAQAAAAIAAAARAQQABAAAABAAAAAVAQMAAQAAAAQAAAAWAQMAAQAAAAJBAAAXAQQABAAAACAAAAABAwEAABwAAAIAAABCAQMAAQAAAP5pAAAAAAAA",
}

CAMARAS = ["ExifTool.jpg", "Canon.jpg", "Panasonic.jpg", "NikonD70.jpg", "FujiFilm.jpg", "Olympus.jpg"]


def main():
    SALIDA.mkdir(parents=True, exist_ok=True)
    rampa = bytes(range(0, 256, 16))
    semillas = {
        "png_gris8": png(16, 2, 8, 0, [rampa, rampa[::-1]]),
        "png_gris1": png(16, 2, 1, 0, [b"\xa5\x5a", b"\xff\x00"]),
        "png_rgb8": png(4, 2, 8, 2, [rampa[:12], rampa[4:16]]),
        "png_rgba16": png(2, 2, 16, 6, [bytes(16), bytes(range(16))]),
        "png_gris_alfa8": png(3, 1, 8, 4, [bytes(range(6))]),
        "png_paleta_trns": png(4, 1, 2, 3, [b"\x1b"],
                               chunk(b"PLTE", bytes(range(12))) + chunk(b"tRNS", b"\x00\x80")),
        # Adam7 passes of a 3x3 picture: 1, 1, 2, 1, 1 and 3 pixels per reduced row.
        "png_entrelazado": png(3, 3, 8, 0, [b"\x00", b"\x01", b"\x02\x03", b"\x04", b"\x05", b"\x06\x07\x08"],
                               entrelazado=1),
        "tiff_rgb8": tiff(4, 2, 8, 3, 2, bytes(range(24))),
        "tiff_gris16": tiff(3, 2, 16, 1, 1, bytes(range(12))),
        "tiff_rgba8_planos": tiff(2, 2, 8, 4, 2, bytes(range(16)), planar=2),
        "tiff_gris_alfa8": tiff(2, 1, 8, 2, 1, b"\x10\xff\x20\x80"),
        "tiff_paleta": tiff(2, 1, 8, 1, 3, b"\x00\x01"),
        "tiff_real32_rgb": tiff(2, 1, 32, 3, 2, struct.pack("<6f", 0.0, 0.5, 1.0, 1.5, -1.0, float("nan")),
                                formato=3),
        "tiff_real16_gris": tiff(4, 1, 16, 1, 1, struct.pack("<4H", 0x0000, 0x3800, 0x3C00, 0x0200), formato=3),
        "tiff_cmyk16_alfa": tiff(2, 1, 16, 5, 5, bytes(range(20)), alfa=True),
        "tiff_cmyk16": tiff(2, 1, 16, 4, 5, bytes(range(16)), alfa=False),
    }
    for nombre, b64 in WEBP.items():
        semillas[nombre] = base64.b64decode(b64)
    for nombre, b64 in REGRESIONES.items():
        semillas[nombre] = base64.b64decode(b64)
    for nombre in CAMARAS:
        semillas["jpeg_" + nombre.replace(".", "_")] = (FIXTURES / "camaras" / nombre).read_bytes()
    semillas["jpeg_foto_cortada"] = jpeg_cortado((FIXTURES / "fotos" / "bosque.jpg").read_bytes(), 6000)
    for nombre, datos in semillas.items():
        (SALIDA / nombre).write_bytes(datos)


if __name__ == "__main__":
    main()
