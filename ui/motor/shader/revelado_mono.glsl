// Step 11.8 monochrome atelier and step 11.9 monochrome colour layer (no module switch).
// Parameters (neutral): uQuill1.x monochrome on (0); uQuill2.z toning 0..1 (0);
// uMonoColor.a colour layer opacity 0..1 (0); uMonoColor2.a mode + 10 x blend.

vec3 pasoAtelierMono(vec3 rgb, vec2 uv) {
  float wR = uQuill1.y + 0.45 * uQuill2.x;
  float wG = uQuill1.z + 0.35 * uQuill2.x;
  float wB = uQuill1.w;
  float lumRGB = (wR * rgb.r + wG * rgb.g + wB * rgb.b) / max(wR + wG + wB, 0.001);
  vec3 lab = linToCieLab(max(rgb, vec3(0.0)));
  float y = mix(lumRGB, labLToLinY(lab.x), uQuillLab1.x);
  y = max(y + 0.35 * lab.y * uQuillLab1.y + 0.35 * lab.z * uQuillLab1.z, 0.0);
  if (uQuillLab1.w > 0.001) y = mix(y, clamp(y * (0.52 + 0.78 * rgb.r), 0.0, 1.5), uQuillLab1.w);
  if (uQuillLab2.z > 0.001) {
    vec2 d = 2.0 * unPixel();
    float l0 = lumaLin(muestraLin(uv));
    float l1 = lumaLin(muestraLin(clamp(uv + vec2(d.x, 0.0), 0.0, 1.0)));
    float l2 = lumaLin(muestraLin(clamp(uv - vec2(d.x, 0.0), 0.0, 1.0)));
    float l3 = lumaLin(muestraLin(clamp(uv + vec2(0.0, d.y), 0.0, 1.0)));
    float l4 = lumaLin(muestraLin(clamp(uv - vec2(0.0, d.y), 0.0, 1.0)));
    float det = (l0 - (l1 + l2 + l3 + l4) / 4.0) * exp2(evGlobal());
    y = max(y + 1.15 * uQuillLab2.z * det, 0.0);
  }
  float g00 = uQuillLab2.x;
  if (g00 > 0.001) {
    float suave = y / (1.0 + 0.55 * g00 * max(y - 0.35, 0.0));
    y = mix(y, suave, smoothstep(0.35, 0.95, y));
  }
  float g5 = uQuillLab2.y;
  if (g5 > 0.001) y = mix(y, 2.1 * y * y, 0.80 * g5 * (1.0 - smoothstep(0.0, 0.38, y)));
  y = max((y - 0.18) * (1.0 + 1.1 * uQuill2.y) + 0.18, 0.0);
  vec3 res = vec3(y);
  float k = uQuill2.z;
  if (k > 0.001) {
    vec3 tinte = srgbToLin(uQuillTint);
    float wT = smoothstep(0.02, 0.45, y) * (1.0 - 0.6 * smoothstep(0.75, 1.0, y));
    res = mix(vec3(y), vec3(y) * mix(vec3(1.0), 1.45 * tinte, wT), k);
  }
  return res;
}

vec3 pasoCapaMonocromo(vec3 rgb) {
  float y = max(lumaLin(rgb), 0.0);
  float yc = clamp(y, 0.0, 1.0);
  vec3 c1 = srgbToLin(uMonoColor.rgb);
  vec3 c2 = srgbToLin(uMonoColor2.rgb);
  int empacado = entero(uMonoColor2.a);
  int modo = empacado - (empacado / 10) * 10;
  int mezcla = empacado / 10;
  vec3 mono;
  if (modo == 0) {
    float cl = max(lumaLin(c1), 0.04);
    vec3 n = c1 / mix(1.0, cl, 0.55);
    mono = mix(n * y, vec3(y), 0.35 * smoothstep(0.75, 1.25, y));
  } else if (modo == 1 || modo == 2) {
    mono = mix(c1, c2, pow(yc, 0.85));
    if (y > 1.0) mono += 0.65 * (y - 1.0);
  } else {
    float sab = 1.0 - abs(2.0 * yc - 1.0);
    mono = mix(c2 * (0.12 + 0.88 * yc), 1.45 * c1, pow(sab, 0.85));
  }
  float opacidad = uMonoColor.a;
  if (mezcla == 0) return mix(rgb, mono, opacidad);
  vec3 sal = w3cBlend(linToSrgb(max(rgb, vec3(0.0))), linToSrgb(max(mono, vec3(0.0))), mezcla);
  return mix(rgb, srgbToLin(sal), opacidad);
}
