#!/usr/bin/env python3
"""Writes the HTTP head fuzz seeds into fuzz/corpus/http/: the requests the interface sends
and the refusals the server must make (foreign host or origin, no session, wrong type)."""
import pathlib

SALIDA = pathlib.Path(__file__).resolve().parents[1] / "corpus" / "http"
H = "Host: 127.0.0.1:41234\r\n"

SEMILLAS = {
    "documento_con_k": "GET /?k=t0k3n HTTP/1.1\r\n" + H + "\r\n",
    "documento_con_cookie": "GET / HTTP/1.1\r\n" + H + "Cookie: a=1; quillmere_sesion=t0k3n\r\n\r\n",
    "comando": "POST /api HTTP/1.1\r\n" + H + "Origin: http://127.0.0.1:41234\r\n"
               "Content-Type: application/json; charset=utf-8\r\nContent-Length: 17\r\n"
               "Cookie: quillmere_sesion=t0k3n\r\n\r\n{\"cmd\":\"estado\"}",
    "comando_sin_tipo": "POST /api HTTP/1.1\r\n" + H + "Cookie: quillmere_sesion=t0k3n\r\n\r\n",
    "frame": "GET /api/raw14_frame?serie=3&k=t0k3n#x HTTP/1.1\r\nHost: localhost:41234\r\n\r\n",
    "host_ajeno": "GET /?k=t0k3n HTTP/1.1\r\nHost: ejemplo.com\r\n\r\n",
    "origen_ajeno": "POST /api HTTP/1.1\r\nOrigin: http://ejemplo.com\r\n\r\n",
    "sin_sesion": "GET /indice HTTP/1.1\r\n" + H + "\r\n",
    "longitudes": "POST /api HTTP/1.1\r\ncontent-length: +12\r\nCONTENT-LENGTH:   \r\n"
                  "Content-Length: 99999999999999999999999\r\nContent-Length: 1x\r\n\r\n",
    "cookies_repetidas": "GET / HTTP/1.1\r\nCookie: x=1\r\nCookie:  quillmere_sesion = t0k3n ;y\r\n\r\n",
    "blancos_unicode": "\u3000GET\u00a0/?k=t0k3n\u2028HTTP/1.1\r\n\u00a0Host: 127.0.0.1:41234\u0085\r\n\r\n",
    "solo_lf": "GET /?a&k&k=t0k3n\nHost: 127.0.0.1:41234\n\n",
    "vacia": "\r\n",
}


def main():
    SALIDA.mkdir(parents=True, exist_ok=True)
    for nombre, texto in SEMILLAS.items():
        datos = texto.encode("utf-8")
        (SALIDA / nombre).write_bytes(datos)
    (SALIDA / "utf8_roto").write_bytes(b"GET /\xc2 HTTP/1.1\r\nHost:\xe3\x80\r\n\r\n")


if __name__ == "__main__":
    main()
