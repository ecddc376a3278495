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

varying vec4 vColour;
varying vec2 vTex0;
varying vec2 vTex1;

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
  // As the OpenGL program: lighting adds the scene's diffuse light, the
  // emission and the ambient light on top of the material colour.
  vec4 colour = uMaterialDiffuse;
  if (uLighting > 0.5) {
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

  vec4 t = vec4(inTexCoord0 + uTextureOffset, 1.0, 0.0);
  if (uUseTexMatrix[0] != 0) t = uTextureMatrix[0] * t;
  vTex0 = t.xy;
  vec4 t1 = vec4(inTexCoord1, 1.0, 0.0);
  if (uUseTexMatrix[1] != 0) t1 = uTextureMatrix[1] * t1;
  if (uUseTexMatrix[2] != 0) t1 = uTextureMatrix[2] * t1;
  if (uUseTexMatrix[3] != 0) t1 = uTextureMatrix[3] * t1;
  vTex1 = t1.xy;
}
