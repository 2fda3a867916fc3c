// Steps 8 and 10 detail (sharpness module), 9 optics and atmosphere (aura module),
// 10b vignette (sharpness module, canvas coordinate).
// Parameters (neutral): uOptica sharpening 0..1.5 (0), edge mask 0..1, vignette -0.5..1 (0);
// uOptica2 clarity, texture -1..1 (0); uAura.w aura 0..1 (0); uRayos1.x rays 0..1 (0);
// uNeblina halation, fog 0..1 (0); uRayos3.z scope 0 global, 1 mask, 2 inverted mask.

vec3 promedioCruz(vec2 uv, vec2 d, bool sujetar) {
  vec2 a = uv + vec2(d.x, 0.0), b = uv - vec2(d.x, 0.0), c = uv + vec2(0.0, d.y), e = uv - vec2(0.0, d.y);
  if (sujetar) { a = clamp(a, 0.0, 1.0); b = clamp(b, 0.0, 1.0); c = clamp(c, 0.0, 1.0); e = clamp(e, 0.0, 1.0); }
  return (muestraLin(a) + muestraLin(b) + muestraLin(c) + muestraLin(e)) * 0.25;
}

vec3 promedioDiagonal(vec2 uv, vec2 d) {
  return (muestraLin(clamp(uv + vec2(d.x, d.y), 0.0, 1.0)) + muestraLin(clamp(uv + vec2(-d.x, d.y), 0.0, 1.0)) +
          muestraLin(clamp(uv + vec2(d.x, -d.y), 0.0, 1.0)) + muestraLin(clamp(uv + vec2(-d.x, -d.y), 0.0, 1.0))) * 0.25;
}

vec3 pasoDetalle(vec3 rgb, vec2 uv) {
  vec2 px = unPixel();
  float ganancia = exp2(evGlobal());
  vec3 detalle = rgb - promedioCruz(uv, px, false) * ganancia;
  if (uOptica.x > 0.001) {
    float m = uOptica.y;
    float mascara = smoothstep(0.04 * m, 0.04 * m + 0.03, length(detalle));
    rgb = max(rgb + 1.8 * uOptica.x * mascara * detalle, vec3(0.0));
  }
  if (abs(uOptica2.y) > 0.001) rgb = max(rgb + 1.35 * uOptica2.y * detalle, vec3(0.0));
  if (abs(uOptica2.x) > 0.001) {
    vec3 blurC = promedioDiagonal(uv, 5.0 * px) * ganancia;
    float y = lumaLin(rgb);
    float midW = smoothstep(0.02, 0.20, y) * (1.0 - smoothstep(0.70, 0.98, y));
    rgb = max(rgb + 0.75 * uOptica2.x * (0.35 + 0.65 * midW) * (rgb - blurC), vec3(0.0));
  }
  return rgb;
}

// Effect scope of step 9: 1 everywhere, or the painted mask, or its inverse.
float mascaraEfectos() {
  if (uRayos3.z <= 0.5) return 1.0;
  float mv = texture(uMaskTex, vUv).a;
  if (uMaskMeta.y > 0.5) mv = 1.0 - mv;
  return uRayos3.z < 1.5 ? mv : 1.0 - mv;
}

vec3 muestraFx(vec2 p, float evFx) { return muestraLin(clamp(p, 0.0, 1.0)) * evFx; }

vec3 rayosDeLuz(vec2 uv, float evFx, float zDepth, float fxMask) {
  float a = uRayos1.x;
  int estilo = entero(uRayos1.y);
  float rango = uRayos1.z;
  float ext = max(0.04, uRayos1.w);
  float suave = mix(0.04, 0.35, uRayos2.z);
  float occl = uRayos2.w;
  float dir = uRayos2.y;
  float jit = interleavedNoise(gl_FragCoord.xy);
  vec3 calido = mix(vec3(0.72, 0.86, 1.15), vec3(1.18, 0.92, 0.62), 0.5 * uRayos2.x + 0.5);
  vec3 acc = vec3(0.0);
  if (estilo == 1 || estilo == 2) {
    vec2 paso, perp = vec2(0.0);
    float apertura = uRayos3.w;
    if (estilo == 1) {
      vec2 fwd = vec2(cos(dir), -sin(dir));
      perp = vec2(-fwd.y, fwd.x);
      float lat = dot(uv - 0.5, perp);
      paso = normalize(fwd - perp * 1.45 * lat * apertura) * 0.28 * ext;
    } else {
      paso = (uRayos3.xy - uv) * 0.65 * ext;
    }
    float occ = 1.0, wSum = 0.0;
    for (int s = 0; s < 18; s++) {
      float t = (float(s) + jit) / 18.0;
      float abre = (estilo == 1 && apertura > 0.0) ? (jit - 0.5) * t * apertura * 0.025 : 0.0;
      vec3 m = muestraFx(uv + t * paso + abre * perp, evFx);
      float lm = lumaLin(m);
      float bloqueo = smoothstep(0.04, 0.42, lm);
      occ *= mix(1.0, 0.82 + 0.18 * bloqueo, 0.35 * occl);
      float decae = exp(-2.1 * t) * occ;
      acc += m * smoothstep(rango - suave, rango + suave, lm) * decae;
      wSum += decae;
    }
    vec3 brillo = acc / max(wSum, 0.001) * calido;
    float objWrap = mix(1.0, 0.45 + 0.55 * zDepth, 0.6 * occl);
    return 1.15 * a * objWrap * fxMask * brillo;
  }
  if (estilo == 0) {
    vec2 radio = 0.045 * ext * vec2(1.0, uTexSize.x / max(uTexSize.y, 1.0));
    for (int k = 0; k < 8; k++) {
      float ang = 0.785398 * float(k) + 0.4 * jit;
      vec3 m = muestraFx(uv + vec2(cos(ang), sin(ang)) * radio, evFx);
      acc += m * smoothstep(rango - suave, rango + suave, lumaLin(m));
    }
    return 0.85 * a * fxMask * (acc / 8.0 * calido);
  }
  for (int j = 0; j < 3; j++) {
    float ang = dir + 1.0471975 * float(j);
    vec2 d = vec2(cos(ang), -sin(ang)) * 0.11 * ext;
    for (int st = -4; st <= 4; st++) {
      if (st == 0) continue;
      float f = float(st) / 4.0;
      vec3 m = muestraFx(uv + f * d, evFx);
      acc += m * smoothstep(max(0.55, rango), 1.05, lumaLin(m)) * (1.0 - 0.75 * abs(f));
    }
  }
  return 1.35 * a * fxMask * (acc / 24.0 * calido);
}

vec3 pasoOptica(vec3 rgb, vec2 uv) {
  float fxMask = mascaraEfectos();
  if (fxMask <= 0.002) return rgb;
  float evFx = exp2(evGlobal());
  float zDepth = calcDepthProxy(uv, rgb, evFx);
  if (uAura.w > 0.001) rgb += 0.32 * uAura.w * fxMask * smoothstep(0.48, 1.0, lumaLin(rgb)) * uAura.rgb;
  if (uRayos1.x > 0.001) rgb += rayosDeLuz(uv, evFx, zDepth, fxMask);
  if (uNeblina.x > 0.001) {
    vec3 sH = promedioCruz(uv, 4.5 * unPixel(), true) * evFx;
    float borde = smoothstep(0.62, 1.0, lumaLin(sH)) * (1.0 - smoothstep(0.45, 0.95, lumaLin(rgb)));
    rgb += 0.95 * uNeblina.x * fxMask * borde * vec3(1.0, 0.24, 0.06);
  }
  if (uNeblina.y > 0.001) {
    float niebla = uNeblina.y * (1.0 - exp(-2.2 * pow(max(zDepth, 0.0001), max(0.35, 1.65 - uNeblina.z))));
    vec3 colNiebla = mix(vec3(0.45, 0.56, 0.72), vec3(0.78, 0.68, 0.52), 0.5 * uNeblina.w + 0.5);
    rgb = mix(rgb, max(0.35 * rgb + 0.65 * colNiebla, 0.55 * colNiebla), clamp(niebla, 0.0, 0.85) * fxMask);
  }
  return rgb;
}

vec3 pasoVineteo(vec3 rgb) {
  vec2 v = (vUv - 0.5) * 2.0;
  float rho = uVig2.y;
  float asp = uTexSize.x / max(uTexSize.y, 1.0);
  v.x *= mix(1.0, asp, max(0.0, rho));
  v.y *= mix(1.0, 1.0 / max(asp, 0.5), max(0.0, -rho));
  float dist = 0.7071 * length(v);
  float mid = mix(0.25, 0.85, uVig2.x);
  float fea = max(0.08, 0.65 * uVig2.z);
  float vig = smoothstep(mid - 0.5 * fea, mid + fea, dist);
  float conserva = mix(1.0, 1.0 - 0.75 * smoothstep(0.55, 1.0, lumaLin(rgb)), uVig2.w);
  return rgb * max(1.0 - 0.82 * vig * uOptica.w * conserva, 0.04);
}
