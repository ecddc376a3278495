#version 120
// Fixed-pipeline fragment program of the OpenGL back end: texture 0
// modulated by the interpolated colour when "uVertexColor.y" says 4 and
// slot 0 holds a texture, the fragment-lighting switches and the alpha test
// of "dmp_FragOperation" (alpha below the reference is dropped).

struct FragOperation {
  bool enableAlphaTest;
  int alphaTestFunc;
  float alphaRefValue;
  float wScale;
};
struct FragmentLighting {
  bool enabled;
  vec4 ambient;
};
struct FragmentLightSource {
  bool enabled;
  vec4 position;
  vec4 ambient;
  vec4 diffuse;
};

uniform FragOperation dmp_FragOperation;
uniform FragmentLighting dmp_FragmentLighting;
uniform FragmentLightSource dmp_FragmentLightSource[4];

uniform ivec4 uUseTexture;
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
uniform int uDynFogMode;
uniform vec4 uDynFogParams;
uniform vec4 uDynFogColor;

varying float vEyeDepth;
varying float vFog;

float fogFactor(float z) {
  float f = uDynFogMode == 1 ? (uDynFogParams.y - z) / max(uDynFogParams.y - uDynFogParams.x, 1e-6)
          : uDynFogMode == 2 ? exp(-uDynFogParams.z * z)
                             : exp(-(uDynFogParams.z * z) * (uDynFogParams.z * z));
  return clamp(f, 0.0, 1.0);
}
varying float vCombine;

void main() {
  vec4 c = vColour;
  // Set 0 is vTex0, or the place on a point sprite.
  if (vCombine > 3.0 && uUseTexture.x != 0) c *= texture2D(uTextureUnit0, gl_TexCoord[0].xy);
  if (uUseTexture.y != 0) c *= texture2D(uTextureUnit1, vTex1);
  if (dmp_FragmentLighting.enabled) {
    vec3 light = dmp_FragmentLighting.ambient.rgb;
    for (int i = 0; i < 4; ++i)
      if (dmp_FragmentLightSource[i].enabled)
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
  if (dmp_FragOperation.enableAlphaTest && c.a < dmp_FragOperation.alphaRefValue) discard;
  gl_FragColor = c;
}
