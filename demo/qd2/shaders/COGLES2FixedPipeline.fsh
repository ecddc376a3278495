// Fixed-pipeline fragment program of the OpenGL ES 2 back end (GLSL ES
// 1.00): texture 0 modulates the colour when slot 0 holds one, then the
// fragment-lighting switches, fog and the alpha test.  OpenGL ES has no
// fixed-function alpha test: "dmp_FragOperation" carries it (enable as a
// float, the function, the reference; the driver writes the material's
// reference there), and its "wScale" the scene's w scale for fog depth.
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif

struct FragOperation {
  float enableAlphaTest;
  int alphaTestFunc;
  float alphaRefValue;
  float wScale;
};
struct FragmentLighting {
  bool enabled;
  vec4 ambient;
};
struct FragmentLightSource {
  float enabled;
  vec4 position;
  vec4 ambient;
  vec4 diffuse;
};

uniform FragOperation dmp_FragOperation;
uniform FragmentLighting dmp_FragmentLighting;
uniform FragmentLightSource dmp_FragmentLightSource[4];

uniform int uUseTexture[4];
uniform sampler2D uTextureUnit0;
uniform sampler2D uTextureUnit1;
uniform bool uClip;
uniform vec4 uClipPlane;
uniform bool uAlphaTest;
uniform float uAlphaValue;
uniform bool uFog;
uniform int uFogType;
uniform vec4 uFogColor;
uniform float uFogStart;
uniform float uFogEnd;
uniform float uFogDensity;

varying vec4 vColour;
varying vec2 vTex0;
varying vec2 vTex1;

// The scene's fog (see the vertex program): per pixel from the view depth,
// or the factor of the vertices.
uniform mediump int uDynFogMode;
uniform mediump vec4 uDynFogParams;
uniform vec4 uDynFogColor;

varying float vEyeDepth;
varying float vFog;
varying vec3 vWorld;

// User clip planes: OpenGL ES 2 has none of its own.
uniform int uDynClipCount;
uniform vec4 uDynClipPlane[6];

float fogFactor(float z) {
  float f = uDynFogMode == 1 ? (uDynFogParams.y - z) / max(uDynFogParams.y - uDynFogParams.x, 1e-6)
          : uDynFogMode == 2 ? exp(-uDynFogParams.z * z)
                             : exp(-(uDynFogParams.z * z) * (uDynFogParams.z * z));
  return clamp(f, 0.0, 1.0);
}

void main() {
  for (int i = 0; i < 6; ++i) {
    if (i >= uDynClipCount) break;
    if (dot(uDynClipPlane[i].xyz, vWorld) + uDynClipPlane[i].w < 0.0) discard;
  }
  vec4 c = vColour;
  if (uUseTexture[0] != 0) c *= texture2D(uTextureUnit0, vTex0);
  if (uUseTexture[1] != 0) c *= texture2D(uTextureUnit1, vTex1);
  if (dmp_FragmentLighting.enabled) {
    vec3 light = dmp_FragmentLighting.ambient.rgb;
    for (int i = 0; i < 4; ++i)
      if (dmp_FragmentLightSource[i].enabled > 0.5)
        light += dmp_FragmentLightSource[i].ambient.rgb + dmp_FragmentLightSource[i].diffuse.rgb;
    c.rgb *= light;
  }
  if (uDynFogMode > 0) c.rgb = mix(uDynFogColor.rgb, c.rgb, uDynFogParams.w > 0.5 ? fogFactor(vEyeDepth) : vFog);
  // The fog and clip plane of the 44 names, which no pass writes.
  if (uFog) {
    float z = gl_FragCoord.z / max(gl_FragCoord.w * dmp_FragOperation.wScale, 1e-6);
    float f = uFogType == 0 ? exp(-uFogDensity * z) : clamp((uFogEnd - z) / (uFogEnd - uFogStart), 0.0, 1.0);
    c.rgb = mix(uFogColor.rgb, c.rgb, f);
  }
  if (uClip && dot(uClipPlane, vec4(vTex0, 0.0, 1.0)) < 0.0) discard;
  if (uAlphaTest && c.a < uAlphaValue) discard;
  // GL_GEQUAL (518): drop alpha below the reference; GL_GREATER (516): at
  // or below it.
  if (dmp_FragOperation.enableAlphaTest > 0.5) {
    if (dmp_FragOperation.alphaTestFunc == 516 ? c.a <= dmp_FragOperation.alphaRefValue
                                               : c.a < dmp_FragOperation.alphaRefValue)
      discard;
  }
  gl_FragColor = c;
}
