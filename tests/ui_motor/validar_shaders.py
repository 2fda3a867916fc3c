#!/usr/bin/env python3
"""Compiles every shader of the interface bundle with glslangValidator, without a browser.

Reads the `shader ID TYPE FILE...` lines of ui/paquete.txt, joins each shader's files the way
the bundler does (a "#line 1 N" marker before file N, so an error names file and line), and
validates the result as GLSL ES 3.00 for its stage. Usage: validar_shaders.py UI_DIR [VALIDATOR]
"""
import pathlib, subprocess, sys, tempfile

ETAPAS = {"x-shader/x-vertex": "vert", "x-shader/x-fragment": "frag"}

def unir(raiz, archivos):
    trozos = []
    for i, a in enumerate(archivos):
        texto = (raiz / a).read_text(encoding="utf-8")
        if i > 0:
            trozos.append(f"#line 1 {i + 1}\n")
        trozos.append(texto if texto.endswith("\n") else texto + "\n")
    return "".join(trozos)

def main():
    raiz = pathlib.Path(sys.argv[1])
    validador = sys.argv[2] if len(sys.argv) > 2 else "glslangValidator"
    shaders = [l.split() for l in (raiz / "paquete.txt").read_text(encoding="utf-8").splitlines()
               if l.strip().startswith("shader ")]
    if not shaders:
        sys.exit("ui/paquete.txt no declara shaders")
    fallos = 0
    with tempfile.TemporaryDirectory() as tmp:
        for _, ident, tipo, *archivos in shaders:
            etapa = ETAPAS.get(tipo)
            if not etapa:
                print(f"{ident}: tipo de shader desconocido {tipo}"); fallos += 1; continue
            ruta = pathlib.Path(tmp) / f"{ident}.{etapa}"
            ruta.write_text(unir(raiz, archivos), encoding="utf-8")
            r = subprocess.run([validador, "-S", etapa, str(ruta)], capture_output=True, text=True)
            if r.returncode != 0:
                fallos += 1
                print(f"{ident}: no compila; archivos por número:")
                for n, a in enumerate(archivos, 1):
                    print(f"  {n}: {a}")
                print(r.stdout + r.stderr)
            else:
                print(f"{ident}: ok ({len(archivos)} archivos)")
    sys.exit(1 if fallos else 0)

if __name__ == "__main__":
    main()
