"""The peer: numpy brute force over the same raw float32 rows (matrix-vector product over the
norms, stable best 40). Prints its best time in seconds and writes the 40 row numbers."""
import sys
import time

import numpy as np

carpeta, salida = sys.argv[1], sys.argv[2]
filas = np.fromfile(carpeta + "/vectores.f32", dtype=np.float32).reshape(-1, 512)
q = np.fromfile(carpeta + "/consulta.f32", dtype=np.float32)
mejor = float("inf")
for _ in range(5):
    t0 = time.perf_counter()
    puntos = (filas @ q) / (np.linalg.norm(filas, axis=1) * np.linalg.norm(q))
    top = np.argsort(-puntos, kind="stable")[:40]
    mejor = min(mejor, time.perf_counter() - t0)
with open(salida, "w") as f:
    f.write("\n".join(str(int(i)) for i in top) + "\n")
print(mejor)
