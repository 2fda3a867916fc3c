// Steps 1-4 light and tone (exposure module), 4.5 dual normaliser, 5 dehaze (aura module).
// Parameters (neutral): uLuz1 ev -4..4 (0), highlights, shadows, contrast -1..1 (0);
// uLuz2 whites, blacks, temperature, tint -1..1 (0); uNormCol0.w strength 0..1 (0);
// uNormCol1.w channel independence 0..1; uOptica.z dehaze -0.5..1 (0).

float lpDe(float y) { return pow(max(y, 0.0), 1.0 / 2.4); }

vec3 pasoLuzTono(vec3 rgb, vec2 uv) {
  float ev = uLuz1.x, luces = uLuz1.y, sombras = uLuz1.z, contraste = uLuz1.w;
  float blancos = uLuz2.x, negros = uLuz2.y, temp = uLuz2.z, matiz = uLuz2.w;
  rgb *= exp2(ev);
  rgb.r *= 1.0 + 0.22 * temp;
  rgb.b *= 1.0 - 0.22 * temp;
  rgb.g *= 1.0 - 0.16 * matiz;

  float mx = max(max(rgb.r, rgb.g), rgb.b);
  if (mx > 0.85 && luces < -0.001) {
    float recH = -luces;
    float techo = uQuill2.w > 0.5 ? 4.5 : 1.40;
    float roll = smoothstep(0.85, techo, mx);
    float lumH = lumaLin(rgb);
    vec3 comp = rgb / (1.0 + max(rgb - 0.85, vec3(0.0)) * recH * 1.55);
    rgb = mix(rgb, mix(comp, vec3(min(lumH / (1.0 + 0.4 * lumH), 1.0)), 0.45 * roll), recH);
  }

  float lum = lumaLin(rgb);
  bool tonal = abs(sombras) > 0.001 || abs(luces) > 0.001;
  float lumBase = lum;
  if (tonal) {
    vec2 t = unPixel();
    float sL = lum, sW = 1.0;
    float ganancia = exp2(ev);
    vec2 offs[8] = vec2[8](vec2(3.0, 0.0), vec2(-3.0, 0.0), vec2(0.0, 3.0), vec2(0.0, -3.0),
                           vec2(7.0, 7.0), vec2(-7.0, 7.0), vec2(7.0, -7.0), vec2(-7.0, -7.0));
    for (int i = 0; i < 8; i++) {
      float lN = lumaLin(muestraLin(clamp(uv + offs[i] * t, 0.0, 1.0))) * ganancia;
      float w = exp(-7.5 * abs(lN - lum));
      sL += w * lN;
      sW += w;
    }
    lumBase = sL / sW;
  }
  float lumDet = lum - lumBase;
  float lpBase = lpDe(lumBase);

  float wSom = smoothstep(0.02, 0.18, lpBase) * (1.0 - smoothstep(0.32, 0.56, lpBase));
  rgb *= exp2(1.45 * sombras * wSom);
  float wLuc = smoothstep(0.44, 0.62, lpBase) * (1.0 - smoothstep(0.80, 0.98, lpBase));
  if (luces < 0.0) wLuc = max(wLuc, 0.85 * smoothstep(0.60, 0.95, lpBase));
  rgb *= exp2(1.25 * luces * wLuc);

  if (lum > 1e-5 && tonal) {
    float boost = 1.0 + 0.25 * abs(sombras) * wSom + 0.22 * abs(luces) * wLuc;
    float la = lumaLin(rgb);
    float objetivo = max(0.0, la + lumDet * (boost - 1.0));
    rgb *= objetivo / max(la, 1e-5);
  }

  float lpN = lpDe(lumaLin(rgb));
  float wNeg = 1.0 - smoothstep(0.0, 0.24, lpN);
  if (negros >= 0.0) rgb += 0.055 * negros * wNeg;
  else rgb *= mix(1.0, smoothstep(0.0, 0.24, lpN), clamp(-0.88 * negros, 0.0, 0.96));

  float lpW = lpDe(lumaLin(rgb));
  rgb *= exp2(0.95 * blancos * smoothstep(0.72, 0.98, lpW));

  float y = lumaLin(rgb);
  if (y > 1e-5 && abs(contraste) > 1e-4 && lpDe(y) < 1.0) {
    float lp = lpDe(y);
    float lpNuevo = clamp(lp - 0.135 * contraste * sin(6.2831853 * lp), 0.0, 1.0);
    rgb *= pow(lpNuevo, 2.4) / y;
  }
  return max(rgb, vec3(0.0));
}

vec3 pasoNormalizador(vec3 rgb) {
  vec3 s = linToSrgb(rgb);
  vec3 enlazado = clamp((s - uNormMin.w) / max(0.02, uNormMax.w - uNormMin.w), 0.0, 1.0);
  vec3 independiente = clamp((s - uNormMin.rgb) / max(vec3(0.02), uNormMax.rgb - uNormMin.rgb), 0.0, 1.0);
  vec3 t = mix(enlazado, independiente, uNormCol1.w);
  vec3 color = mix(uNormCol0.rgb, uNormCol1.rgb, t);
  return mix(rgb, srgbToLin(color), uNormCol0.w);
}

vec3 pasoDehaze(vec3 rgb) {
  float dehaze = uOptica.z;
  float oscuro = min(min(rgb.r, rgb.g), rgb.b);
  return max((rgb - 0.35 * dehaze * oscuro) / max(1.0 - 0.25 * dehaze, 0.35), vec3(0.0));
}
