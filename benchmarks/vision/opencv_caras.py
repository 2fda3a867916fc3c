#!/usr/bin/env python3
# The classical peer of the face analysis: decode the same JPEG bytes, grey, Haar cascade.
# Prints, like bench_vision medir: the median of N timed runs (ms) after a first run, and the
# resident peak of that first run above the idle process with OpenCV loaded (MB).
import sys
import time

import cv2
import numpy as np


def kb(clave):
    with open("/proc/self/status") as f:
        for linea in f:
            if linea.startswith(clave):
                return int(linea.split()[1])
    return 0


def main():
    archivo, n = sys.argv[1], int(sys.argv[2])
    cascada = cv2.CascadeClassifier("/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml")
    if cascada.empty():
        sys.exit("opencv_caras: no se pudo leer la cascada")
    base = kb("VmRSS")

    def correr():
        t0 = time.perf_counter()
        with open(archivo, "rb") as f:
            datos = np.frombuffer(f.read(), dtype=np.uint8)
        img = cv2.imdecode(datos, cv2.IMREAD_COLOR)
        gris = cv2.cvtColor(img, cv2.COLOR_BGR2GRAY)
        s = min(gris.shape) // 15
        cascada.detectMultiScale(gris, scaleFactor=1.1, minNeighbors=5, minSize=(s, s))
        return (time.perf_counter() - t0) * 1000

    correr()
    pico = kb("VmHWM")
    t = sorted(correr() for _ in range(n))
    print("%.3f %.1f" % (t[len(t) // 2], (pico - base) / 1024.0))


main()
