// Step 11.10 layer stack with combinable sub-masks (8 layers, 16 shared sub-mask slots)
// and step 12 film grain (aura module).
// Parameters (neutral): uNumCapas 0..8 (0); uExtra.x grain 0..1 (0), uOptica2.z grain size
// 0.35..2.5, uOptica2.w roughness 0..1.

float valorSubMascara(int k, float yc) {
  vec4 M = uSubM[k];
  vec4 G = uSubG[k];
  int tipo = entero(M.x);
  float f = clamp(M.w, 0.02, 1.0);
  float v = 1.0;
  if (tipo == 1) {
    v = smoothstep(mix(0.45, 0.15, f), 0.92, yc);
  } else if (tipo == 2) {
    v = 1.0 - smoothstep(0.05, mix(0.35, 0.72, f), yc);
  } else if (tipo == 3) {
    float rot = uSubR[k];
    float c = cos(rot), s = sin(rot);
    vec2 p = vUv - G.xy;
    vec2 q = vec2(p.x * c + p.y * s, -p.x * s + p.y * c);
    float d = length(q / max(G.zw, vec2(0.02)));
    v = 1.0 - smoothstep(clamp(1.0 - f, 0.0, 0.96), 1.0 + 0.25 * f, d);
  } else if (tipo == 4) {
    vec2 ab = G.zw - G.xy;
    float t = dot(vUv - G.xy, ab) / max(dot(ab, ab), 0.0004);
    float h = max(0.02, 0.65 * f);
    v = 1.0 - smoothstep(0.5 - h, 0.5 + h, t);
  } else if (tipo == 5) {
    v = texture(uMaskTex, vUv).a;
  }
  if (M.z > 0.5) v = 1.0 - v;
  return v;
}

float mascaraCapa(vec4 C, float yc) {
  int n = entero(C.y);
  if (n == 0) return 1.0;
  int inicio = entero(C.x);
  float m = 0.0;
  for (int k = 0; k < 16; k++) {
    if (k < inicio) continue;
    if (k >= inicio + n) break;
    float v = valorSubMascara(k, yc);
    int op = entero(uSubM[k].y);
    if (k == inicio) m = op == 1 ? 1.0 - v : v;
    else if (op == 0) m = max(m, v);
    else if (op == 1) m = m * (1.0 - v);
    else m = m * v;
  }
  return m;
}

vec3 pasoCapas(vec3 rgb) {
  for (int i = 0; i < 8; i++) {
    if (i >= uNumCapas) break;
    vec4 A = uCapasA[i], B = uCapasB[i], C = uCapasC[i];
    if (A.a <= 0.001) continue;
    float y = max(lumaLin(rgb), 0.0);
    float yc = clamp(y, 0.0, 1.0);
    float m = mascaraCapa(C, yc);
    if (C.z > 0.5) m = 1.0 - m;
    float alfa = clamp(A.a * m, 0.0, 1.0);
    if (alfa <= 0.001) continue;
    vec3 cLin = srgbToLin(A.rgb);
    int tipo = entero(B.x);
    vec3 res;
    if (tipo == 0) res = cLin;
    else if (tipo == 1) res = max((rgb * exp2(B.z) - 0.18) * (1.0 + B.w) + 0.18, vec3(0.0));
    else if (tipo == 2) res = max(1.0 - clamp(rgb, 0.0, 1.0), vec3(0.0));
    else res = mix(cLin, vec3(1.0), pow(yc, 0.85));
    int mezcla = entero(B.y);
    if (mezcla == 0) {
      rgb = mix(rgb, res, alfa);
    } else {
      vec3 fuente = tipo == 0 ? clamp(A.rgb, 0.0, 1.0) : linToSrgb(max(res, vec3(0.0)));
      rgb = mix(rgb, srgbToLin(w3cBlend(linToSrgb(max(rgb, vec3(0.0))), fuente, mezcla)), alfa);
    }
  }
  return rgb;
}

vec3 pasoGrano(vec3 rgb) {
  float g = uExtra.x;
  float tam = max(0.35, uOptica2.z);
  vec2 celda = floor(gl_FragCoord.xy / tam);
  float g1 = hash12(celda) - 0.5;
  float g2 = hash12(floor(0.5 * celda) + 17.3) - 0.5;
  float mixG = mix(g1, 0.55 * g1 + 0.45 * g2, uOptica2.w);
  float l = lumaLin(rgb);
  float plata = smoothstep(0.02, 0.22, l) * (1.0 - 0.65 * smoothstep(0.75, 1.0, l));
  return max(rgb + 0.16 * g * mixG * (0.4 + 0.6 * plata), vec3(0.0));
}
