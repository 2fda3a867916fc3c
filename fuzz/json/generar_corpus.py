#!/usr/bin/env python3
"""Writes the JSON reader fuzz seeds into fuzz/corpus/json/: records in object and array
form, every number kind, escapes, repeated keys, nesting near the limit and broken texts."""
import pathlib

SALIDA = pathlib.Path(__file__).resolve().parents[1] / "corpus" / "json"

SEMILLAS = {
    "objeto": b'{"a": 1, "b": -2.5, "c": true, "d": "texto", "e": [0.1, 0.2, 0.3]}',
    "arreglo": b'[1, 18446744073709551615, -9223372036854775808, null, [1, 2, 3]]',
    "bonito": b'{\n  "a": {\n    "b": [\n      1.0,\n      2e-7\n    ]\n  },\n  "c": null\n}',
    "repetida": b'{"a": 1, "a": "dos", "b": {"a": [], "a": {}}}',
    "escapes": b'["\\u00e1\\ud83d\\ude00\\n\\t\\"\\\\\\/", "\xc3\xb1", ""]',
    "numeros_extremos": b'[1e400, -1e-400, 1E+2, -0, 0.0000001, 123456789012345678901234567890]',
    "anidado": b"[" * 63 + b"1" + b"]" * 63,
    "demasiado_anidado": b"[" * 65 + b"]" * 65,
    "bom": b'\xef\xbb\xbf{"a": 1}',
    "nul": b'{"a": 1}\x00',
    "sobrante": b'{"a": 1} x',
    "cortado": b'{"a": [1, 2',
    "utf8_roto": b'["\xc3"]',
    "escalar": b' "solo" \r\n\t',
}


def main():
    SALIDA.mkdir(parents=True, exist_ok=True)
    for nombre, datos in SEMILLAS.items():
        (SALIDA / nombre).write_bytes(datos)


if __name__ == "__main__":
    main()
