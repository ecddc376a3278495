#version 120
// 2D fragment program.
// "uRatio": x 1 draws in grey; y scales the colour (1, or 2 and 4 for the
// doubled and quadrupled additive modes); z is subtracted from the colour;
// w 1 keeps the texel's alpha; 0 takes it as 1.  The driver sets w for a draw
// that uses the texture's alpha channel while the display object leaves its
// ratio flag set (the default), so an opaque draw ignores the texel's alpha.
// "uUseTextureColor" 0 is an alpha texture: the colour comes from the
// vertex colour and "uColor", the coverage from the texel's alpha.
// "uUseRenderTexture" flips v: a render target's rows run bottom-up.
// The alpha test of "dmp_FragOperation" drops alpha below its reference.

struct FragOperation {
  bool enableAlphaTest;
  int alphaTestFunc;
  float alphaRefValue;
};
uniform FragOperation dmp_FragOperation;

uniform int uUseTexture;
uniform sampler2D uTextureUnit;
uniform int uAlphaTest;
uniform float uAlphaValue;
uniform int uUseRenderTexture;
uniform vec4 uRatio;
uniform int uUseTextureColor;

varying vec4 vColour;
varying vec2 vTex;

void main() {
  vec4 c = vColour;
  if (uUseTexture != 0) {
    vec2 uv = vTex;
    if (uUseRenderTexture != 0) uv.y = 1.0 - uv.y;
    vec4 t = texture2D(uTextureUnit, uv);
    if (uRatio.w < 0.5) t.a = 1.0;
    if (uUseTextureColor != 0) c *= t; else c.a *= t.a;
    if (uRatio.x > 0.5) c.rgb = vec3(dot(c.rgb, vec3(0.299, 0.587, 0.114)));
    c.rgb = c.rgb * uRatio.y - vec3(uRatio.z);
  }
  if (uAlphaTest != 0 && c.a < uAlphaValue) discard;
  if (dmp_FragOperation.enableAlphaTest && c.a < dmp_FragOperation.alphaRefValue) discard;
  gl_FragColor = c;
}
