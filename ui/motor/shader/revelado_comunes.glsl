// Shared functions: transfer curves, photo sampling, W3C blend modes, CIELAB, OKLab/OKLCH,
// skin weight, noise and the depth proxy.

vec3 srgbToLin(vec3 c) {
  vec3 bajo = c / 12.92;
  vec3 alto = pow((c + 0.055) / 1.055, vec3(2.4));
  return mix(alto, bajo, lessThan(c, vec3(0.04045)));  // select, so pow's NaN below 0 never leaks
}

vec3 linToSrgb(vec3 c) {
  c = clamp(c, 0.0, 1.0);
  vec3 bajo = 12.92 * c;
  vec3 alto = 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055;
  return mix(alto, bajo, lessThan(c, vec3(0.0031308)));
}

float lumaLin(vec3 c) { return dot(c, LUMA); }

// The photo at p, decoded to linear light: RAW frames are already linear (clamped at 0 below).
vec3 muestraLin(vec2 p) {
  vec3 s = texture(uTex, p).rgb;
  if (uQuill2.w > 0.5) return max(s, vec3(0.0));
  return srgbToLin(s);
}

float w3cLum(vec3 c) { return dot(c, vec3(0.30, 0.59, 0.11)); }

vec3 w3cClipColor(vec3 c) {
  float l = w3cLum(c);
  float n = min(min(c.r, c.g), c.b);
  float x = max(max(c.r, c.g), c.b);
  if (n < 0.0) c = l + (c - l) * l / max(l - n, 1e-4);
  if (x > 1.0) c = l + (c - l) * (1.0 - l) / max(x - l, 1e-4);
  return clamp(c, 0.0, 1.0);
}

vec3 w3cSetLum(vec3 c, float l) { return w3cClipColor(c + (l - w3cLum(c))); }

float luzSuave1(float cb, float cs) {
  float d = cb < 0.25 ? ((16.0 * cb - 12.0) * cb + 4.0) * cb : sqrt(max(cb, 0.0));
  return cs < 0.5 ? cb - (1.0 - 2.0 * cs) * cb * (1.0 - cb) : cb + (2.0 * cs - 1.0) * (d - cb);
}

float superponer1(float cb, float cs) {
  return cb < 0.5 ? 2.0 * cb * cs : 1.0 - 2.0 * (1.0 - cb) * (1.0 - cs);
}

// W3C Compositing and Blending Level 1 on sRGB-encoded values: backdrop cb, source cs.
vec3 w3cBlend(vec3 cb, vec3 cs, int modo) {
  if (modo == 1) return cb * cs;
  if (modo == 2) return 1.0 - (1.0 - cb) * (1.0 - cs);
  if (modo == 3) return vec3(luzSuave1(cb.r, cs.r), luzSuave1(cb.g, cs.g), luzSuave1(cb.b, cs.b));
  if (modo == 4) return vec3(superponer1(cb.r, cs.r), superponer1(cb.g, cs.g), superponer1(cb.b, cs.b));
  if (modo == 5) return w3cSetLum(cs, w3cLum(cb));
  if (modo == 6) return clamp(cb + 2.0 * cs - 1.0, 0.0, 1.0);
  if (modo == 7) return w3cSetLum(cb, w3cLum(cs));
  if (modo == 8) return vec3(superponer1(cs.r, cb.r), superponer1(cs.g, cb.g), superponer1(cs.b, cb.b));
  return cs;
}

float fLab(float t) { return t > 0.008856 ? pow(t, 1.0 / 3.0) : 7.787 * t + 16.0 / 116.0; }

// Linear sRGB to CIELAB (D65): L in 0..1, a and b scaled by 1/128.
vec3 linToCieLab(vec3 c) {
  float x = dot(c, vec3(0.4124564, 0.3575761, 0.1804375)) / 0.95047;
  float y = dot(c, vec3(0.2126729, 0.7151522, 0.0721750));
  float z = dot(c, vec3(0.0193339, 0.1191920, 0.9503041)) / 1.08883;
  float fx = fLab(x), fy = fLab(y), fz = fLab(z);
  return vec3(max((116.0 * fy - 16.0) / 100.0, 0.0), 500.0 * (fx - fy) / 128.0, 200.0 * (fy - fz) / 128.0);
}

float labLToLinY(float l) {
  float l100 = max(100.0 * l, 0.0);
  if (l100 <= 8.0) return l100 / 903.3;
  float f = (l100 + 16.0) / 116.0;
  return f * f * f;
}

// OKLab (published matrices); returns (L, C, h) with h in -pi..pi, 0 when a and b are both 0.
vec3 linToOklch(vec3 c) {
  c = max(c, vec3(0.0));
  float l = 0.4122214708 * c.r + 0.5363325363 * c.g + 0.0514459929 * c.b;
  float m = 0.2119034982 * c.r + 0.6806995451 * c.g + 0.1073969566 * c.b;
  float s = 0.0883024619 * c.r + 0.2817188376 * c.g + 0.6299787005 * c.b;
  l = pow(l, 1.0 / 3.0); m = pow(m, 1.0 / 3.0); s = pow(s, 1.0 / 3.0);
  float L = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
  float a = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
  float b = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;
  // atan(0, 0) is undefined in GLSL.
  float h = (a == 0.0 && b == 0.0) ? 0.0 : atan(b, a);
  return vec3(L, sqrt(a * a + b * b), h);
}

vec3 oklchToLin(vec3 lch) {
  float a = lch.y * cos(lch.z), b = lch.y * sin(lch.z);
  float l = lch.x + 0.3963377774 * a + 0.2158037573 * b;
  float m = lch.x - 0.1055613458 * a - 0.0638541728 * b;
  float s = lch.x - 0.0894841775 * a - 1.2914855480 * b;
  l = l * l * l; m = m * m * m; s = s * s * s;
  vec3 rgb = vec3(
     4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
    -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
    -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s);
  return max(rgb, vec3(0.0));
}

float pesoPiel(float h, float c) {
  float d = abs(h - 0.88);
  return exp(-d * d / 0.14) * smoothstep(0.015, 0.06, c) * (1.0 - smoothstep(0.18, 0.28, c));
}

float interleavedNoise(vec2 p) {
  return fract(52.9829189 * fract(dot(p, vec2(0.06711056, 0.00583715))));
}

float hash12(vec2 p) {
  vec3 p3 = fract(vec3(p.x, p.y, p.x) * 0.1031);
  p3 += dot(p3, p3.yzx + 33.33);
  return fract((p3.x + p3.y) * p3.z);
}

// 0 for a foreground object, 1 for a bright smooth background or sky.
float calcDepthProxy(vec2 uv, vec3 rgb, float evScale) {
  vec2 d = 3.0 / max(uTexSize, vec2(1.0));
  float l0 = lumaLin(rgb);
  float l1 = lumaLin(muestraLin(clamp(uv + vec2(d.x, 0.0), 0.0, 1.0))) * evScale;
  float l2 = lumaLin(muestraLin(clamp(uv - vec2(d.x, 0.0), 0.0, 1.0))) * evScale;
  float l3 = lumaLin(muestraLin(clamp(uv + vec2(0.0, d.y), 0.0, 1.0))) * evScale;
  float l4 = lumaLin(muestraLin(clamp(uv - vec2(0.0, d.y), 0.0, 1.0))) * evScale;
  float grad = abs(l1 - l2) + abs(l3 - l4);
  return clamp(0.65 * smoothstep(0.08, 0.78, l0) + 0.35 * (1.0 - smoothstep(0.03, 0.28, grad)), 0.0, 1.0);
}
