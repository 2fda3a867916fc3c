// Gamut mapping, output encoding and the view aids; main() runs the steps in their fixed order.

vec3 mapeoGamut(vec3 rgb) {
  float mx = max(max(rgb.r, rgb.g), rgb.b);
  if (mx <= 1.0) return rgb;
  float y = lumaLin(rgb);
  float ys = min(y / (1.0 + 0.45 * max(y - 0.85, 0.0)), 0.999);
  float razon = clamp((1.0 - ys) / max(mx - y, 1e-4), 0.0, 1.0);
  return max(mix(vec3(ys), rgb, razon), vec3(0.0));
}

vec3 ayudasVista(vec3 o) {
  if (uMaskMeta.x > 0.5) {
    float v = texture(uMaskTex, vUv).a;
    if (uMaskMeta.y > 0.5) v = 1.0 - v;
    o = mix(o, vec3(0.92, 0.16, 0.22), 0.42 * v);
  }
  if (uFlags.z > 0.5) {
    float z = floor(10.0 * dot(o, LUMA)) / 9.0;
    o = mix(o, vec3(z), 0.72);
  }
  int bits = entero(uFlags.y);
  if (bits != 0) {
    if ((bits & 1) != 0 && max(max(o.r, o.g), o.b) >= 0.992) o = vec3(1.0, 0.16, 0.12);
    else if ((bits & 2) != 0 && min(min(o.r, o.g), o.b) <= 0.008) o = vec3(0.12, 0.52, 1.0);
  }
  return o;
}

void main() {
  vec2 uv = geometria(vUv);
  vec3 rgb = muestraLin(uv);
  if (!(uSplit.x > 0.5 && ladoAntes())) {
    if (uMod1.x > 0.5) {
      rgb = pasoLuzTono(rgb, uv);
      if (uNormCol0.w > 0.001) rgb = pasoNormalizador(rgb);
    }
    if (uMod2.x > 0.5 && abs(uOptica.z) > 0.001) rgb = pasoDehaze(rgb);
    if (uMod1.y > 0.5) rgb = pasoColorOklch(rgb);
    if (uMod1.w > 0.5 && (uOptica.x > 0.001 || abs(uOptica2.x) > 0.001 || abs(uOptica2.y) > 0.001))
      rgb = pasoDetalle(rgb, uv);
    if (uMod2.x > 0.5) rgb = pasoOptica(rgb, uv);
    if (uMod1.w > 0.5 && abs(uOptica.w) > 0.001) rgb = pasoVineteo(rgb);
    if (uMod1.z > 0.5) rgb = pasoCurvas(rgb);
    rgb = pasoMascaraPincel(rgb, uv);
    if (uQuill1.x > 0.5) rgb = pasoAtelierMono(rgb, uv);
    if (uMonoColor.a > 0.001) rgb = pasoCapaMonocromo(rgb);
    rgb = pasoCapas(rgb);
    if (uMod2.x > 0.5 && uExtra.x > 0.001) rgb = pasoGrano(rgb);
  }
  rgb = mapeoGamut(rgb);
  fragColor = vec4(ayudasVista(linToSrgb(rgb)), 1.0);
}
