// 2D fragment program of the OpenGL ES 2 back end (GLSL ES 1.00).  The
// sprite modes arrive as three stages of a small texture combiner
// ("dmp_TexEnv"); the subset implemented here, and what the driver writes
// for each mode, picture for picture the OpenGL 2D program's "uRatio":
//
// stage 0, the texel:  combineRgb GL_MODULATE (0x2100) colour * texel,
//                      GL_REPLACE (0x1E01) the colour alone (alpha
//                      textures); combineAlpha GL_MODULATE colour alpha *
//                      texel alpha, GL_REPLACE the colour's alpha (an
//                      opaque draw that ignores the texel's alpha, the
//                      ratio flag).
// stage 1, grey:       combineRgb GL_DOT3_RGB (0x86AE) the weighted sum
//                      dot(rgb, constRgba.rgb) in every channel (mono,
//                      weights 0.299, 0.587, 0.114), GL_REPLACE passes;
//                      then scaleRgb (1, or 2 and 4 for the doubled and
//                      quadrupled additive modes).
// stage 2, subtract:   combineRgb GL_SUBTRACT (0x84E7) rgb - constRgba.rgb
//                      (the sprite's subtract value), GL_REPLACE passes.
//
// Without a texture ("uUseTexture" 0) the colour is drawn as it is.
// "uUseRenderTexture" flips v: a render target's rows run bottom-up.  The
// alpha test of "dmp_FragOperation" drops alpha below its reference.
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif

struct TexEnv {
  int combineRgb;
  int combineAlpha;
  vec4 constRgba;
  float scaleRgb;
};
struct FragOperation {
  bool enableAlphaTest;
  int alphaTestFunc;
  float alphaRefValue;
};
uniform TexEnv dmp_TexEnv[3];
uniform FragOperation dmp_FragOperation;

uniform int uUseTexture;
uniform sampler2D uTextureUnit;
uniform int uAlphaTest;
uniform float uAlphaValue;
uniform int uUseRenderTexture;

varying vec4 vColour;
varying vec2 vTex;

void main() {
  vec4 c = vColour;
  if (uUseTexture != 0) {
    vec2 uv = vTex;
    if (uUseRenderTexture != 0) uv.y = 1.0 - uv.y;
    vec4 t = texture2D(uTextureUnit, uv);
    if (dmp_TexEnv[0].combineRgb == 0x2100) c.rgb *= t.rgb;
    if (dmp_TexEnv[0].combineAlpha == 0x2100) c.a *= t.a;
    if (dmp_TexEnv[1].combineRgb == 0x86AE) c.rgb = vec3(dot(c.rgb, dmp_TexEnv[1].constRgba.rgb));
    c.rgb *= dmp_TexEnv[1].scaleRgb;
    if (dmp_TexEnv[2].combineRgb == 0x84E7) c.rgb -= dmp_TexEnv[2].constRgba.rgb;
  }
  if (uAlphaTest != 0 && c.a < uAlphaValue) discard;
  if (dmp_FragOperation.enableAlphaTest && c.a < dmp_FragOperation.alphaRefValue) discard;
  gl_FragColor = c;
}
