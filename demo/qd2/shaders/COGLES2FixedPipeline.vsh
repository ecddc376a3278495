// Fixed-pipeline vertex program of the OpenGL ES 2 back end (GLSL ES 1.00),
// compiled from this text where the platform takes no shader binaries.
//
// As the OpenGL program, with these differences: the world matrix arrives as
// three vec4 rows (the first 12 stored floats; translation in .w) and is
// applied like one joint of the palette; "uSkinMesh", "uNoTransform",
// "uLighting" and "uNormalize" are floats (above 0.5 means on); and
// "uVertexColor" is one float that turns the vertex colour OFF when 1.0
// (the driver writes the inverse of the scene's vertex-colour flag).
// Whether texture 0 modulates the colour is the fragment program's
// "uUseTexture[0]".
// View ("uMvpMatrix") and projection are mat4 in the engine's storage, so a
// position is multiplied from the left: v * M.  The colour attribute is 4
// unnormalised bytes in memory order B, G, R, A.

attribute vec3 inVertexPosition;
attribute vec3 inVertexNormal;
attribute vec4 inVertexColor;
attribute vec2 inTexCoord0;
attribute vec2 inTexCoord1;
attribute vec2 inIndex;
attribute float inWeight;
attribute vec3 inVertexTangent;
attribute vec3 inVertexBinormal;

uniform float uVertexColor;
uniform float uSkinMesh;
uniform float uNoTransform;
uniform vec4 uMatrixPalette[60];
uniform bool uRenderMode;
uniform float uAlpha;
uniform mat4 uMvpMatrix;
uniform vec4 uWorldMatrix[3];
uniform mat4 uProjectionMatrix;
uniform float uNormalize;
uniform vec4 uEyePos;
uniform bool uUseLight;
uniform vec4 uLightPosition;
uniform vec4 uLightAmbient;
uniform vec4 uLightDiffuse;
uniform vec4 uLightSpecular;
uniform vec4 uLightDirection;
uniform vec4 uLightAttenuation;
uniform float uLightExponent;
uniform float uLightCutoff;
uniform vec4 uAmbientColor;
uniform float uLighting;
uniform vec4 uMaterialAmbient;
uniform vec4 uMaterialEmission;
uniform vec4 uMaterialDiffuse;
uniform vec4 uMaterialSpecular;
uniform float uMaterialShininess;
uniform int uColorMaterial;
uniform mat4 uTextureMatrix[4];
uniform vec2 uTextureOffset;
uniform int uUseTexMatrix[4];

// The scene's lights, fog and clip planes (the driver's state; world space,
// taken into view space here).  A light gives what a fixed-function light
// gives a vertex: its ambient times the material's ambient, its diffuse by
// the angle, its specular by the half vector (only with a shininess), each
// weakened by distance (point and spot) and by the spot's cone.
uniform int uDynLightCount;
uniform vec4 uDynLightPosition[8];
uniform vec4 uDynLightSpot[8];
uniform vec4 uDynLightAttenuation[8];
uniform vec4 uDynLightDiffuse[8];
uniform vec4 uDynLightAmbient[8];
uniform vec4 uDynLightSpecular[8];
uniform vec4 uDynMaterialSpecular;
uniform mediump int uDynFogMode;
uniform mediump vec4 uDynFogParams;

vec3 sceneLights(vec3 eye, vec3 n, vec3 diffuse, vec3 ambient) {
  vec3 sum = vec3(0.0);
  vec3 toEye = normalize(-eye);
  for (int i = 0; i < 8; ++i) {
    if (i >= uDynLightCount) break;
    vec4 lp = uDynLightPosition[i] * uMvpMatrix;
    vec3 l = normalize(lp.xyz);
    float weight = 1.0;
    if (uDynLightPosition[i].w != 0.0) {
      vec3 d = lp.xyz - eye;
      float dist = length(d);
      l = d / max(dist, 1e-6);
      vec3 a = uDynLightAttenuation[i].xyz;
      weight = 1.0 / max(a.x + a.y * dist + a.z * dist * dist, 1e-6);
      if (uDynLightAttenuation[i].w > -1.5) {
        vec3 s = normalize((vec4(uDynLightSpot[i].xyz, 0.0) * uMvpMatrix).xyz);
        float c = dot(-l, s);
        weight *= c < uDynLightAttenuation[i].w ? 0.0
                  : (uDynLightSpot[i].w > 0.0 ? pow(max(c, 1e-6), uDynLightSpot[i].w) : 1.0);
      }
    }
    float nl = max(dot(n, l), 0.0);
    vec3 c = uDynLightAmbient[i].rgb * ambient + nl * uDynLightDiffuse[i].rgb * diffuse;
    if (nl > 0.0 && uDynMaterialSpecular.w > 0.0)
      c += pow(max(dot(n, normalize(l + toEye)), 1e-6), uDynMaterialSpecular.w) * uDynLightSpecular[i].rgb *
           uDynMaterialSpecular.rgb;
    sum += weight * c;
  }
  return sum;
}

// How much of a colour the fog leaves at the view depth `z`: linear from
// start to end, exp or exp2 with the density.
float fogFactor(float z) {
  float f = uDynFogMode == 1 ? (uDynFogParams.y - z) / max(uDynFogParams.y - uDynFogParams.x, 1e-6)
          : uDynFogMode == 2 ? exp(-uDynFogParams.z * z)
                             : exp(-(uDynFogParams.z * z) * (uDynFogParams.z * z));
  return clamp(f, 0.0, 1.0);
}

varying vec4 vColour;
varying vec2 vTex0;
varying vec2 vTex1;
varying float vEyeDepth;
varying float vFog;
varying vec3 vWorld;

vec3 joint(int j, vec4 v) {
  return vec3(dot(uMatrixPalette[j], v), dot(uMatrixPalette[j + 1], v), dot(uMatrixPalette[j + 2], v));
}

vec3 world3(vec4 v) {
  return vec3(dot(uWorldMatrix[0], v), dot(uWorldMatrix[1], v), dot(uWorldMatrix[2], v));
}

void main() {
  vec4 p = vec4(inVertexPosition, 1.0);
  vec3 n = inVertexNormal;
  vec4 world;
  if (uSkinMesh > 0.5) {
    int j0 = int(inIndex.x + 0.5) * 3;
    int j1 = int(inIndex.y + 0.5) * 3;
    float w = inWeight;
    world = vec4(joint(j0, p) * w + joint(j1, p) * (1.0 - w), 1.0);
    n = joint(j0, vec4(n, 0.0)) * w + joint(j1, vec4(n, 0.0)) * (1.0 - w);
  } else if (uNoTransform > 0.5) {
    world = p;
  } else {
    world = vec4(world3(p), 1.0);
    n = world3(vec4(n, 0.0));
  }
  if (uNormalize > 0.5) n = normalize(n);
  gl_Position = (world * uMvpMatrix) * uProjectionMatrix;

  vec4 vertexColour = uVertexColor > 0.5 ? vec4(1.0) : (inVertexColor / 255.0).zyxw;
  // As the OpenGL program: without a light in the scene lighting adds the
  // scene's diffuse light, the emission and the ambient light on top of the
  // material colour; with lights, they take the place of that diffuse colour.
  vec4 eye = world * uMvpMatrix;
  vec4 colour = uMaterialDiffuse;
  if (uLighting > 0.5 && uDynLightCount > 0) {
    vec3 eyeNormal = normalize((vec4(n, 0.0) * uMvpMatrix).xyz);
    colour.rgb = min(uMaterialEmission.rgb + uMaterialAmbient.rgb * uAmbientColor.rgb +
                     uMaterialDiffuse.rgb * uLightDiffuse.rgb +
                     sceneLights(eye.xyz, eyeNormal, uMaterialDiffuse.rgb, uMaterialAmbient.rgb), vec3(1.0));
  } else if (uLighting > 0.5) {
    colour.rgb = min(uMaterialDiffuse.rgb * (vec3(1.0) + uLightDiffuse.rgb) + uMaterialEmission.rgb +
                     uMaterialAmbient.rgb * uAmbientColor.rgb, vec3(1.0));
  }
  // Inputs of the classic light model that no pass writes yet.
  if (uRenderMode || uUseLight) {
    vec3 l = normalize(uLightPosition.xyz - world.xyz + uLightDirection.xyz);
    float d = max(dot(n, l), 0.0) + uAlpha + uEyePos.w + uLightExponent + uLightCutoff + uMaterialShininess;
    colour.rgb += uLightAmbient.rgb + uLightSpecular.rgb * uMaterialSpecular.rgb * d +
                  uLightAttenuation.rgb + vec3(float(uColorMaterial)) +
                  inVertexTangent + inVertexBinormal;
  }
  vColour = colour * vertexColour;
  vWorld = world.xyz;
  vEyeDepth = abs(eye.z);
  vFog = fogFactor(vEyeDepth);

  vec4 t = vec4(inTexCoord0 + uTextureOffset, 1.0, 0.0);
  if (uUseTexMatrix[0] != 0) t = uTextureMatrix[0] * t;
  vTex0 = t.xy;
  vec4 t1 = vec4(inTexCoord1, 1.0, 0.0);
  if (uUseTexMatrix[1] != 0) t1 = uTextureMatrix[1] * t1;
  if (uUseTexMatrix[2] != 0) t1 = uTextureMatrix[2] * t1;
  if (uUseTexMatrix[3] != 0) t1 = uTextureMatrix[3] * t1;
  vTex1 = t1.xy;
}
