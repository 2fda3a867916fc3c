// Steps 6 and 7: OKLCH colour (skin, hue bands, vibrance, saturation) and shadow/highlight grading.
// Parameters (neutral): uColor1 saturation 0..2.2 (1), vibrance -1..1 (0), skin lightness
// -0.3..0.3 (0), skin protection 0..1; uHsl[8] -1..1 (0); uGradeS, uGradeH linear offsets (0).

vec3 pasoColorOklch(vec3 rgb) {
  vec3 lch = linToOklch(rgb);
  float wPiel = pesoPiel(lch.z, lch.y);
  lch.x = clamp(lch.x + 0.26 * uColor1.z * wPiel, 0.0, 1.2);
  float hDeg = mod(degrees(lch.z) + 360.0, 360.0);
  int banda = int(floor(hDeg / 45.0)) & 7;
  float hslBoost = 0.65 * uHsl[banda];
  float vibBoost = uColor1.y * (1.0 - smoothstep(0.05, 0.22, lch.y)) * (1.0 - wPiel * uColor1.w);
  lch.y = max(0.0, lch.y * max(0.0, uColor1.x + vibBoost + hslBoost));
  rgb = oklchToLin(lch);
  float lAhora = lumaLin(rgb);
  rgb = max(rgb + 0.18 * uGradeS * (1.0 - smoothstep(0.0, 0.45, lAhora)), vec3(0.0));
  rgb = max(rgb + 0.18 * uGradeH * smoothstep(0.50, 1.0, lAhora), vec3(0.0));
  return rgb;
}
