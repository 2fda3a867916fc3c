#!/usr/bin/env python3
"""Writes the recipe reader fuzz seeds into fuzz/corpus/receta/: the default recipe in
pretty object form and in array form, and the variants a sidecar may hold (no
process_version, unknown keys, repeated or missing fields, wrong types, huge numbers)."""
import copy
import json
import pathlib

SALIDA = pathlib.Path(__file__).resolve().parents[1] / "corpus" / "receta"

SATURACION = {
    "saturacion_oklch": 1.0, "vibrance": 0.0, "luminancia_piel": 0.0, "proteccion_piel": 0.65,
    "bandas_hsl_sat": [0.0] * 8, "tinte_sombras": [0.0] * 3, "tinte_luces": [0.0] * 3,
}
DEFECTO = {
    "schema": "quillmere.receta.v1", "process_version": "2026.2", "exposicion_ev": 0.0,
    "recuperacion_luces": 0.0, "sombras": 0.0, "temperatura_norm": 0.0, "matiz_norm": 0.0,
    "saturacion": SATURACION, "aura_intensidad": 0.0, "aura_color_srgb": [0.96, 0.82, 0.54],
    "reduccion_ruido_luma": 0.15, "reduccion_ruido_croma": 0.25,
}


def en_arreglo(d):
    return [en_arreglo(v) if isinstance(v, dict) else v for v in d.values()]


def variante(**cambios):
    d = copy.deepcopy(DEFECTO)
    for k, v in cambios.items():
        if v is None:
            del d[k]
        else:
            d[k] = v
    return json.dumps(d, indent=2)


def main():
    SALIDA.mkdir(parents=True, exist_ok=True)
    semillas = {
        "defecto": json.dumps(DEFECTO, indent=2),
        "arreglo": json.dumps(en_arreglo(DEFECTO)),
        "arreglo_sin_version": json.dumps([v for k, v in zip(DEFECTO, en_arreglo(DEFECTO)) if k != "process_version"]),
        "sin_version": variante(process_version=None),
        "sin_sombras": variante(sombras=None),
        "clave_ajena": variante(extra={"x": [1, {"y": None}]}),
        "tipo_erroneo": variante(exposicion_ev="1.0"),
        "enorme": variante(exposicion_ev=1e39, sombras=-3.5e38),
        "color_corto": variante(aura_color_srgb=[1.0, 0.5]),
        "saturacion_arreglo": variante(saturacion=en_arreglo(SATURACION)),
        "repetida": json.dumps(DEFECTO, indent=2)[:-2] + ',\n  "sombras": 1.0\n}',
    }
    for nombre, texto in semillas.items():
        (SALIDA / nombre).write_text(texto)


if __name__ == "__main__":
    main()
