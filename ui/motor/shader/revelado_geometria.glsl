// Canvas coordinate to photo coordinate: RAW crop, mirror, quarter turns, fine rotation.
// Its JavaScript twin is ui/motor/js/geometria.js; change both together.

int cuartosDeGiro() { return entero(uFlags.w) & 3; }

// Aspects come from the photo texture, never from the canvas: in RAW mode the canvas is the
// cropped size, whose aspect would shear a turned crop and mis-zoom the straightening.
// The photo's own aspect: straightening turns in it.
float aspectoFoto() {
  vec2 t = vec2(textureSize(uTex, 0));
  return t.x / max(t.y, 1.0);
}

// The turned (uncropped) picture's aspect: the RAW crop turns in it.
float aspectoGirado() {
  float asp = aspectoFoto();
  if ((cuartosDeGiro() & 1) == 1) asp = 1.0 / asp;
  return asp;
}

vec2 geometria(vec2 uv) {
  if (uRawCrop.z > 0.001) {
    vec2 p = (uv - 0.5) * uRawCrop.zw;
    if (abs(uRawCropAng) > 0.0001) {
      float asp = aspectoGirado();
      float c = cos(uRawCropAng), s = sin(uRawCropAng);
      p.x *= asp;
      p = vec2(p.x * c - p.y * s, p.x * s + p.y * c);
      p.x /= asp;
    }
    uv = uRawCrop.xy + p;
  }
  if (uExtra.z > 0.5) uv.x = 1.0 - uv.x;
  if (uExtra.w > 0.5) uv.y = 1.0 - uv.y;
  int r = cuartosDeGiro();
  if (r == 1) uv = vec2(uv.y, 1.0 - uv.x);
  else if (r == 2) uv = vec2(1.0 - uv.x, 1.0 - uv.y);
  else if (r == 3) uv = vec2(1.0 - uv.y, uv.x);
  float th = uExtra.y;
  if (abs(th) > 0.0001) {
    float asp = aspectoFoto();
    float c = cos(th), s = sin(th);
    vec2 q = uv - 0.5;
    q.x *= asp;
    // The zoom keeps the turned frame inside the photo: no empty corners.
    float zoom = max(abs(c) + abs(s) / asp, abs(c) + abs(s) * asp);
    q = vec2(q.x * c - q.y * s, q.x * s + q.y * c) / zoom;
    q.x /= asp;
    uv = q + 0.5;
  }
  return uv;
}

// True on the "before" side of the curtain.
bool ladoAntes() {
  float s = uSplit.z > 0.5 ? vUv.y : vUv.x;
  return (uSplit.w > 0.5 && s > uSplit.y) || (uSplit.w <= 0.5 && s < uSplit.y);
}
