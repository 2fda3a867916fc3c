// Step 11 tone curves (curves module) and step 11.5 local brush mask (mask module).
// Parameters (neutral): uLut identity lookup; uMaskMeta.w curve saturation 0..2 (1);
// uMaskAdj1 brush ev -3..3 (0), saturation 0..2 (1), temperature, contrast -1..1 (0);
// uMaskAdj2.w tint 0..1 (0); uMaskMeta.z sharpening 0..1.5 (0); uMaskExtra texture, clarity (0).

vec3 pasoCurvas(vec3 rgb) {
  vec3 s = linToSrgb(rgb);
  s = vec3(texture(uLut, vec2(s.r, 0.5)).r, texture(uLut, vec2(s.g, 0.5)).g, texture(uLut, vec2(s.b, 0.5)).b);
  rgb = srgbToLin(s);
  if (abs(uMaskMeta.w - 1.0) > 0.001) {
    vec3 lch = linToOklch(rgb);
    lch.y *= uMaskMeta.w;
    rgb = oklchToLin(lch);
  }
  return rgb;
}

vec3 pasoMascaraPincel(vec3 rgb, vec2 uv) {
  float m = 0.0;
  if (uMod2.y > 0.5) {
    m = texture(uMaskTex, vUv).a;
    if (uMaskMeta.y > 0.5) m = 1.0 - m;
  }
  if (m <= 0.002) return rgb;
  vec3 loc = rgb * exp2(uMaskAdj1.x);
  loc.r *= 1.0 + 0.24 * uMaskAdj1.z;
  loc.b *= 1.0 - 0.24 * uMaskAdj1.z;
  loc = max((loc - 0.18) * (1.0 + 0.75 * uMaskAdj1.w) + 0.18, vec3(0.0));
  if (abs(uMaskAdj1.y - 1.0) > 0.001) {
    vec3 lch = linToOklch(loc);
    lch.y *= uMaskAdj1.y;
    loc = oklchToLin(lch);
  }
  vec2 px = unPixel();
  float ganancia = exp2(evGlobal() + uMaskAdj1.x);
  if (uMaskMeta.z > 0.001) {
    vec3 blurM = promedioCruz(uv, px, false) * ganancia;
    loc = max(loc + 1.9 * uMaskMeta.z * (loc - blurM), vec3(0.0));
  }
  if (abs(uMaskExtra.x) > 0.001 || abs(uMaskExtra.y) > 0.001) {
    float r = 1.0 + 3.5 * abs(uMaskExtra.y);
    vec3 blurM2 = promedioDiagonal(uv, r * px) * ganancia;
    loc = max(loc + (0.95 * uMaskExtra.x + 0.65 * uMaskExtra.y) * (loc - blurM2), vec3(0.0));
  }
  if (uMaskAdj2.w > 0.001) {
    vec3 lch = linToOklch(loc);
    vec3 tinte = linToOklch(srgbToLin(uMaskAdj2.rgb));
    lch.y = mix(lch.y, max(tinte.y, 0.10), uMaskAdj2.w);
    lch.z = mix(lch.z, tinte.z, uMaskAdj2.w);
    loc = oklchToLin(lch);
  }
  return mix(rgb, loc, m);
}
