// Revelado16Bit: one invocation develops one pixel of the RAW frame for the 16-bit export.
// The grid is two-dimensional (8 x 8 = 64 invocations per group) so frames of any size are
// covered in one dispatch; the pixel count comes exactly from the frame's width and height.
#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(std140, binding = 0) uniform Uniforms {
  vec4 luz1;    // ev, luces, sombras, contraste
  vec4 luz2;    // blancos, negros, temp, matiz
  vec4 color1;  // sat_oklch, vibrance, bn (1/0), pixel count
  vec4 dims;    // width, height, 0, 0
} u;
layout(std430, binding = 1) readonly buffer Src { vec4 src[]; };
layout(std430, binding = 2) buffer Dst { vec4 dst[]; };

float Y(vec3 c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }
float P(float y) { return pow(max(y, 0.0), 0.41666666); }
float mezcla(float a, float b, float t) { return a + (b - a) * t; }
vec3 mezcla3(float a, vec3 b, float t) { return vec3(a) + (b - vec3(a)) * t; }
float suave(float a, float b, float x) {
  float t = clamp((x - a) / (b - a), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}
float lin_to_srgb_ch(float x) {
  float v = clamp(x, 0.0, 1.0);
  return v <= 0.0031308 ? 12.92 * v : 1.055 * pow(v, 0.41666666) - 0.055;
}

void main() {
  uint ancho = uint(u.dims.x);
  uint alto = uint(u.dims.y);
  uint x = gl_GlobalInvocationID.x;
  uint y = gl_GlobalInvocationID.y;
  if (x >= ancho || y >= alto) return;
  uint idx = y * ancho + x;

  float E = u.luz1.x, H = u.luz1.y, Sh = u.luz1.z, C = u.luz1.w;
  float W = u.luz2.x, K = u.luz2.y, T = u.luz2.z, M = u.luz2.w;
  float S = u.color1.x, V = u.color1.y, BW = u.color1.z;

  vec3 rgb = max(src[idx].rgb, vec3(0.0));
  // 1. Exposición lineal EV
  rgb = rgb * exp2(E);
  // 2. Temperatura y Matiz
  rgb.r = rgb.r * (1.0 + 0.25 * T);
  rgb.b = rgb.b * (1.0 - 0.25 * T);
  rgb.g = rgb.g * (1.0 - 0.20 * M);

  // 3. Recuperación de altas luces + sombras/negros/blancos/contraste + L_base/L_detalle
  float lum = Y(rgb);
  float lum_base = lum;
  int ancho_i = int(u.dims.x);
  int alto_i = int(u.dims.y);
  bool tono = abs(Sh) > 0.001 || abs(H) > 0.001;
  if (tono && ancho_i > 16 && alto_i > 16) {
    int cx = int(x);
    int cy = int(y);
    float ev_m = exp2(E);
    float s_w = 1.0;
    float s_l = lum;
    const ivec2 offs[8] = ivec2[8](ivec2(3, 0), ivec2(-3, 0), ivec2(0, 3), ivec2(0, -3),
                                   ivec2(7, 7), ivec2(-7, 7), ivec2(7, -7), ivec2(-7, -7));
    for (int k = 0; k < 8; ++k) {
      int nx = clamp(cx + offs[k].x, 0, ancho_i - 1);
      int ny = clamp(cy + offs[k].y, 0, alto_i - 1);
      vec3 n = max(src[ny * ancho_i + nx].rgb, vec3(0.0)) * ev_m;
      float l_n = Y(n);
      float bw = exp(-abs(l_n - lum) * 7.5);
      s_l += l_n * bw;
      s_w += bw;
    }
    lum_base = s_l / s_w;
  }
  float lum_det = lum - lum_base;
  float mx_h = max(rgb.r, max(rgb.g, rgb.b));
  if (H < -0.001 && mx_h > 0.85) {
    float rec_h = -H;
    float comp = 1.0 / (1.0 + rec_h * 1.55 * max(mx_h - 0.85, 0.0));
    rgb = rgb * mezcla(1.0, comp, suave(0.85, 4.5, mx_h));
  }
  float lp_base = P(lum_base);
  float w_som = suave(0.02, 0.18, lp_base) * (1.0 - suave(0.32, 0.56, lp_base));
  rgb = rgb * exp2(Sh * 1.45 * w_som);
  float w_luc = suave(0.44, 0.62, lp_base) * (1.0 - suave(0.80, 0.98, lp_base));
  if (H < 0.0) w_luc = max(w_luc, suave(0.60, 0.95, lp_base) * 0.85);
  rgb = rgb * exp2(H * 1.25 * w_luc);
  if (lum > 0.00001 && tono) {
    float det_boost = 1.0 + abs(Sh) * 0.25 * w_som + abs(H) * 0.22 * w_luc;
    float lum_after = Y(rgb);
    float target_lum = max(0.0, lum_after + lum_det * (det_boost - 1.0));
    rgb = rgb * (target_lum / max(lum_after, 0.00001));
  }
  float lp_neg = P(Y(rgb));
  if (K >= 0.0) {
    rgb = rgb + vec3((1.0 - suave(0.0, 0.24, lp_neg)) * K * 0.055);
  } else {
    rgb = rgb * mezcla(1.0, suave(0.0, 0.24, lp_neg), clamp(-K * 0.88, 0.0, 0.96));
  }
  float lp_post = P(Y(rgb));
  float w_bla = suave(0.72, 0.98, lp_post);
  rgb = rgb * exp2(W * 0.95 * w_bla);
  float lum_c = Y(rgb);
  if (lum_c > 0.00001 && abs(C) > 0.0001) {
    float lp_c = pow(lum_c, 0.41666666);
    if (lp_c < 1.0) {
      float lp_new = clamp(lp_c - C * 0.135 * sin(6.2831853 * lp_c), 0.0, 1.0);
      rgb = rgb * (pow(lp_new, 2.4) / lum_c);
    }
  }
  rgb = max(rgb, vec3(0.0));

  // 4. Saturación / Vibrance o B&N
  if (BW > 0.5) {
    float lbn = 0.299 * rgb.r + 0.587 * rgb.g + 0.114 * rgb.b;
    rgb = vec3(lbn);
  } else {
    float lnow = Y(rgb);
    float sat = max(0.0, S + V * 0.35);
    rgb = max(mezcla3(lnow, rgb, sat), vec3(0.0));
  }

  // 5. Gamut mapping suave preservando matiz + codificación sRGB [0..1] para 16-bit u16
  float max_g = max(rgb.r, max(rgb.g, rgb.b));
  if (max_g > 1.0) {
    float lum_g = Y(rgb);
    float lum_s = min(lum_g / (1.0 + max(lum_g - 0.85, 0.0) * 0.45), 0.999);
    float denom = max(max_g - lum_g, 0.0001);
    float ratio = clamp((1.0 - lum_s) / denom, 0.0, 1.0);
    rgb = max(mezcla3(lum_s, rgb, ratio), vec3(0.0));
  }
  dst[idx] = vec4(lin_to_srgb_ch(rgb.r), lin_to_srgb_ch(rgb.g), lin_to_srgb_ch(rgb.b), 1.0);
}
