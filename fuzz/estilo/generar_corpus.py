#!/usr/bin/env python3
"""Writes the style reader fuzz seeds into fuzz/corpus/estilo/: a whole style with the
default recipe, one without modules, one whose recipe is an array, and a broken one."""
import json
import pathlib

RAIZ = pathlib.Path(__file__).resolve().parents[1] / "corpus"
SALIDA = RAIZ / "estilo"
SALIDA.mkdir(parents=True, exist_ok=True)
receta = json.loads((RAIZ / "receta" / "defecto").read_text())
estilo = {
    "schema": "quillmere.style.v1", "nombre": "Mate", "categoria": "Usuario", "modo_exposicion": "relativo",
    "adaptacion_iso_parametrica": True,
    "modulos": {"balance_blancos": True, "exposicion_luz": True, "saturacion_oklch": True, "atmosfera_aura": False},
    "receta": receta,
}
(SALIDA / "completo").write_text(json.dumps(estilo, indent=2, ensure_ascii=False))
sin_modulos = dict(estilo)
del sin_modulos["modulos"]
(SALIDA / "sin_modulos").write_text(json.dumps(sin_modulos))
(SALIDA / "receta_arreglo").write_text(json.dumps(dict(estilo, receta=list(receta.values()))))
(SALIDA / "roto").write_text(json.dumps(estilo)[:200])
