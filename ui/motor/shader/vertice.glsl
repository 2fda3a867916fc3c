#version 300 es
// One triangle that covers the viewport; no buffers, no attributes.
// vUv is (0,0) at the canvas's top-left corner and (1,1) at its bottom-right.
precision highp float;
out vec2 vUv;
void main() {
  vec2 p = vec2(-1.0, -3.0);
  if (gl_VertexID == 1) p = vec2(-1.0, 1.0);
  else if (gl_VertexID == 2) p = vec2(3.0, 1.0);
  vUv = vec2((p.x + 1.0) * 0.5, (1.0 - p.y) * 0.5);
  gl_Position = vec4(p, 0.0, 1.0);
}
