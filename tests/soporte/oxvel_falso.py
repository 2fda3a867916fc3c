#!/usr/bin/env python3
"""A stand-in for the AI service, for tests: listens on 127.0.0.1 only.

Vectors: every maximal run of letters and digits, lower-cased, adds 1 at FNV-1a-64 of its
UTF-8 bytes modulo 512, then the vector is scaled to unit length (no words: []). An image's
text is its file name without extension, a blank and its context text.

--puerto 0 picks a free port and prints "puerto N" once listening. --clave K answers 401 to a
POST whose X-API-Key differs. --bandera DIR: while DIR/.oxvel_ocupada exists, /embed/* answer
503 with a reason and /health says ocupada_manual true. Each reply is HTTP/1.0 and closes.
"""
import argparse
import http.server
import json
import math
import os
import re
import sys

DIMENSION = 512
PALABRA = re.compile(r"[^\W_]+", re.UNICODE)


def fnv1a64(datos):
    h = 0xCBF29CE484222325
    for b in datos:
        h ^= b
        h = (h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def vector_de(texto):
    v = [0.0] * DIMENSION
    palabras = PALABRA.findall(texto)
    if not palabras:
        return []
    for p in palabras:
        v[fnv1a64(p.lower().encode("utf-8")) % DIMENSION] += 1.0
    n = math.sqrt(sum(x * x for x in v))
    return [x / n for x in v]


def texto_de_imagen(ruta, contexto):
    return os.path.splitext(os.path.basename(ruta))[0] + " " + contexto


class Manejador(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def responder(self, estado, cuerpo):
        datos = json.dumps(cuerpo, ensure_ascii=False).encode("utf-8")
        self.send_response(estado)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(datos)))
        self.end_headers()
        self.wfile.write(datos)

    def ocupada(self):
        b = self.server.bandera
        return b is not None and os.path.lexists(os.path.join(b, ".oxvel_ocupada"))

    def do_GET(self):
        if self.path != "/health":
            self.responder(404, {"motivo": "ruta"})
            return
        self.responder(200, {"procesando": False, "ocupada_manual": self.ocupada(), "vram_libre_gb": 7.5,
                             "motivo": ""})

    def do_POST(self):
        n = int(self.headers.get("Content-Length") or 0)
        cuerpo = self.rfile.read(n)
        if self.server.clave is not None and self.headers.get("X-API-Key") != self.server.clave:
            self.responder(401, {"motivo": "clave"})
            return
        try:
            pedido = json.loads(cuerpo.decode("utf-8"))
        except ValueError:
            self.responder(400, {"motivo": "json"})
            return
        if self.path not in ("/embed/text", "/embed/image"):
            self.responder(404, {"motivo": "ruta"})
            return
        if self.ocupada():
            self.responder(503, {"motivo": "Modo ocupado manual"})
            return
        if self.path == "/embed/text":
            self.responder(200, {"vector": vector_de(pedido.get("texto", ""))})
            return
        ruta = pedido.get("ruta_imagen", "")
        if not os.path.isfile(ruta):
            self.responder(422, {"motivo": "imagen no encontrada"})
            return
        self.responder(200, {"vector": vector_de(texto_de_imagen(ruta, pedido.get("texto_contexto", "")))})


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--puerto", type=int, default=0)
    a.add_argument("--clave")
    a.add_argument("--bandera")
    op = a.parse_args()
    s = http.server.ThreadingHTTPServer(("127.0.0.1", op.puerto), Manejador)
    s.daemon_threads = True
    s.clave = op.clave
    s.bandera = op.bandera
    print("puerto %d" % s.server_address[1], flush=True)
    s.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
