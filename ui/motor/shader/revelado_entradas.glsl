#version 300 es
// Develop fragment shader, inputs. Colours marked sRGB arrive as encoded 0..1 components;
// switches arrive as 1/0 floats and small integers as floats read with int(x + 0.5).
precision highp float;
precision highp sampler2D;

in vec2 vUv;
out vec4 fragColor;

uniform sampler2D uTex;      // photo (unit 0): sRGB bytes, or linear RGBA float in RAW mode
uniform sampler2D uLut;      // curve lookup 256x1 (unit 1)
uniform sampler2D uMaskTex;  // painted mask 512x341 (unit 2), alpha only

uniform vec2 uTexSize;       // output canvas size in pixels
uniform vec4 uLuz1;          // ev, highlights, shadows, contrast
uniform vec4 uLuz2;          // whites, blacks, temperature, tint
uniform vec4 uColor1;        // OKLCH saturation, vibrance, skin lightness, skin protection
uniform float uHsl[8];       // saturation offset per 45-degree hue band
uniform vec4 uAura;          // aura colour (sRGB), intensity
uniform vec4 uOptica;        // sharpening, sharpening edge mask, dehaze, vignette
uniform vec4 uExtra;         // grain, fine rotation (rad), mirror h, mirror v
uniform vec4 uFlags;         // curtain, alert bits (1 whites, 2 blacks), zone view, quarter turns
uniform vec3 uGradeS;        // shadow grading offset (linear RGB)
uniform vec3 uGradeH;        // highlight grading offset (linear RGB)
uniform vec4 uMaskAdj1;      // brush ev, saturation factor, temperature, contrast
uniform vec4 uMaskAdj2;      // brush tint colour (sRGB), tint intensity
uniform vec4 uMaskMeta;      // red overlay, invert brush mask, brush sharpening, curve saturation
uniform vec4 uQuill1;        // monochrome on, red, green, blue weights
uniform vec4 uQuill2;        // orange weight, mono contrast, toning intensity, RAW mode
uniform vec3 uQuillTint;     // toning colour (sRGB)
uniform vec4 uMonoColor;     // colour layer: colour (sRGB), opacity
uniform vec4 uMonoColor2;    // second colour (sRGB), mode + 10 * blend
uniform int uNumCapas;       // layers in use, 0..8
uniform vec4 uCapasA[8];     // layer colour (sRGB), opacity
uniform vec4 uCapasB[8];     // type, blend, ev, contrast
uniform vec4 uCapasC[8];     // first sub-mask slot, sub-mask count, invert mask, 0
uniform vec4 uSubM[16];      // type, op, invert, feather
uniform vec4 uSubG[16];      // radial centre/radii or gradient start/end (canvas 0..1)
uniform float uSubR[16];     // radial rotation (rad)
uniform vec4 uRawCrop;       // RAW crop centre, width and height fractions (w 0 = none)
uniform float uRawCropAng;   // RAW crop angle (rad)
uniform vec4 uQuillLab1;     // LAB mix, a* injection, b* injection, multiplicative calc
uniform vec4 uQuillLab2;     // grade 00, grade 5, structure, 0
uniform vec4 uMod1;          // modules: exposure, saturation, curves, sharpness
uniform vec2 uMod2;          // modules: aura (optics and atmosphere), brush mask
uniform vec4 uSplit;         // curtain on, position, orientation (1 horizontal line), invert
uniform vec4 uRayos1;        // ray amount, style 0..3, range, extent
uniform vec4 uRayos2;        // warmth, direction (rad), softness, occlusion
uniform vec4 uRayos3;        // focus x, focus y, scope (0 global, 1 mask, 2 inverted), aperture
uniform vec4 uNeblina;       // halation, fog amount, fog depth reach, fog warmth
uniform vec4 uOptica2;       // clarity, texture, grain size, grain roughness
uniform vec4 uVig2;          // vignette midpoint, roundness, feather, highlight priority
uniform vec4 uNormMin;       // 0.5 % percentiles of R, G, B, luma
uniform vec4 uNormMax;       // 99.5 % percentiles of R, G, B, luma
uniform vec4 uNormCol0;      // normaliser dark colour (sRGB), strength
uniform vec4 uNormCol1;      // normaliser light colour (sRGB), channel independence
uniform vec2 uMaskExtra;     // brush texture, brush clarity

const vec3 LUMA = vec3(0.2126, 0.7152, 0.0722);

int entero(float x) { return int(x + 0.5); }
vec2 unPixel() { return 1.0 / max(uTexSize, vec2(1.0)); }
float evGlobal() { return uLuz1.x; }
