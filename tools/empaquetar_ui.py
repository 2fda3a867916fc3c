#!/usr/bin/env python3
"""Joins the interface sources under ui/ into the one document the program embeds.

ui/paquete.txt lists, in order, lines of the forms
    html FILE                 the markup; must hold the markers /*@ESTILOS@*/ and /*@SCRIPT@*/
    css FILE                  appended to the one style sheet
    js FILE                   appended to the one script
    jsext PATH                a script from outside ui/ (a Debian package's file, its licence
                              comment kept), appended like js; its source-map line is dropped
    shader ID TYPE FILE...    a <script type="TYPE" id="ID"> block; the files are joined with
                              "#line 1 N" markers (N = 1-based file index) after the first file
Blank lines and lines starting with '#' are ignored.
"""
import sys, pathlib

def main():
    lista, salida = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    raiz = lista.parent
    html, css, js, shaders = None, [], [], []
    for n, linea in enumerate(lista.read_text(encoding="utf-8").splitlines(), 1):
        linea = linea.strip()
        if not linea or linea.startswith("#"):
            continue
        partes = linea.split()
        tipo = partes[0]
        if tipo == "html":
            html = (raiz / partes[1]).read_text(encoding="utf-8")
        elif tipo == "css":
            css.append((raiz / partes[1]).read_text(encoding="utf-8"))
        elif tipo == "js":
            texto = (raiz / partes[1]).read_text(encoding="utf-8")
            js.append(f"/* {partes[1]} */\n{texto}")
        elif tipo == "jsext":
            ruta = pathlib.Path(partes[1])
            if not ruta.is_file():
                sys.exit(f"{lista}:{n}: falta {ruta} (instalalo con tools/instalar.sh)")
            lineas = [l for l in ruta.read_text(encoding="utf-8").splitlines()
                      if not l.startswith("//# sourceMappingURL=")]
            js.append(f"/* {ruta.name} */\n" + "\n".join(lineas) + "\n")
        elif tipo == "shader":
            ident, mime, archivos = partes[1], partes[2], partes[3:]
            trozos = []
            for i, a in enumerate(archivos):
                texto = (raiz / a).read_text(encoding="utf-8")
                if i > 0:
                    trozos.append(f"#line 1 {i + 1}\n")
                trozos.append(texto if texto.endswith("\n") else texto + "\n")
            shaders.append(f'<script type="{mime}" id="{ident}">\n{"".join(trozos)}</script>')
        else:
            sys.exit(f"{lista}:{n}: tipo desconocido {tipo!r}")
    if html is None:
        sys.exit(f"{lista}: falta la línea html")
    for marca in ("/*@ESTILOS@*/", "/*@SCRIPT@*/"):
        if html.count(marca) != 1:
            sys.exit(f"{lista}: el marcado debe tener {marca} exactamente una vez")
    script = "\n".join(js)
    if "</script" in script.lower():
        sys.exit("un script contiene '</script': escapalo como '<\\/script'")
    doc = html.replace("/*@ESTILOS@*/", "\n".join(css)).replace("/*@SCRIPT@*/", script)
    doc = doc.replace("<!--@SHADERS@-->", "\n".join(shaders))
    salida.parent.mkdir(parents=True, exist_ok=True)
    salida.write_text(doc, encoding="utf-8")

if __name__ == "__main__":
    main()
