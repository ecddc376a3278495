// Fixed-pipeline shaders of the Direct3D 9 back end ("VS_pass1", "PS_pass1"),
// the same model as COGL2FixedPipeline.vsh/.fsh.
//
// The driver writes view ("uMvpMatrix" holds the view alone), projection
// and world in the library's element order (translation in elements 12, 13
// and 14), so they multiply a row vector from the left: mul(v, M).  Texture
// matrices arrive in the engine's own order (translation in elements 2 and
// 6 of a 2D transform) and multiply a column vector: mul(M, t).  With "uSkinMesh" set the
// joint palette replaces the world matrix: each joint is three registers
// holding the four columns of its 3x4 matrix one after the other (x, y, z of
// column 0, then column 1 ...), as the driver packs them; joints
// BLENDINDICES.x and .y blend with BLENDWEIGHT.x and 1 - BLENDWEIGHT.x.
// "uVertexColor": x 1 uses the vertex colour, 0 white; y names the combine:
// 2 the colour alone, 4 the colour modulating texture 0.

struct FragOperation {
  bool enableAlphaTest;
  int alphaTestFunc;
  float alphaRefValue;
};
struct TextureSampler {
  float samplerType;
};
struct TexEnv {
  float combineRgb;
  float combineAlpha;
  float3 srcRgb;
  float3 srcAlpha;
  float4 constRgba;
  float scaleRgb;
  float scaleAlpha;
  float3 operandRgb;
};
uniform FragOperation dmp_FragOperation;
uniform TextureSampler dmp_Texture[4];
uniform TexEnv dmp_TexEnv[4];

uniform float2 uVertexColor;
uniform bool uSkinMesh;
uniform bool uNoTransform;
uniform float4 uMatrixPalette[60];
uniform bool uRenderMode;
uniform float uAlpha;
uniform float4x4 uMvpMatrix;
uniform float4x4 uWorldMatrix;
uniform float4x4 uProjectionMatrix;
uniform float uNormalize;
uniform float4 uEyePos;
uniform bool uUseLight;
uniform float4 uLightPosition;
uniform float4 uLightAmbient;
uniform float4 uLightDiffuse;
uniform float4 uLightSpecular;
uniform float4 uLightDirection;
uniform float4 uLightAttenuation;
uniform float uLightExponent;
uniform float uLightCutoff;
uniform float4 uAmbientColor;
uniform bool uLighting;
uniform float4 uMaterialAmbient;
uniform float4 uMaterialEmission;
uniform float4 uMaterialDiffuse;
uniform float4 uMaterialSpecular;
uniform float uMaterialShininess;
uniform int uColorMaterial;
uniform bool4 uUseTexture;
uniform float4x4 uTextureMatrix[4];
uniform float2 uTextureOffset;
uniform bool4 uUseTexMatrix;
// Never written by the program; floats, as the 16 bool registers are taken.
uniform float uClip;
uniform float4 uClipPlane;
uniform float uAlphaTest;
uniform float uAlphaValue;
uniform float uFog;
uniform float uFogType;
uniform float4 uFogColor;
uniform float uFogStart;
uniform float uFogEnd;
uniform float uFogDensity;
uniform sampler2D uTextureUnit0;
uniform sampler2D uTextureUnit1;

// The scene's lights, fog and clip planes (the driver's state; world space,
// taken into view space here), as the OpenGL programs take them; the counts
// and the fog mode are floats.
uniform float uDynLightCount;
uniform float4 uDynLightPosition[8];
uniform float4 uDynLightSpot[8];
uniform float4 uDynLightAttenuation[8];
uniform float4 uDynLightDiffuse[8];
uniform float4 uDynLightAmbient[8];
uniform float4 uDynLightSpecular[8];
uniform float4 uDynMaterialSpecular;
uniform float uDynFogMode;
uniform float4 uDynFogParams;
uniform float4 uDynFogColor;
uniform float uDynClipCount;
uniform float4 uDynClipPlane[6];

float3 sceneLights(float3 eye, float3 n, float3 diffuse, float3 ambient) {
  float3 sum = float3(0.0, 0.0, 0.0);
  float3 toEye = normalize(-eye);
  for (int i = 0; i < 8; ++i) {
    if (i >= (int)(uDynLightCount + 0.5)) break;
    float4 lp = mul(uDynLightPosition[i], uMvpMatrix);
    float3 l = normalize(lp.xyz);
    float weight = 1.0;
    if (uDynLightPosition[i].w != 0.0) {
      float3 d = lp.xyz - eye;
      float dist = length(d);
      l = d / max(dist, 1e-6);
      float3 a = uDynLightAttenuation[i].xyz;
      weight = 1.0 / max(a.x + a.y * dist + a.z * dist * dist, 1e-6);
      if (uDynLightAttenuation[i].w > -1.5) {
        float3 s = normalize(mul(float4(uDynLightSpot[i].xyz, 0.0), uMvpMatrix).xyz);
        float c = dot(-l, s);
        weight *= c < uDynLightAttenuation[i].w ? 0.0
                  : (uDynLightSpot[i].w > 0.0 ? pow(max(c, 1e-6), uDynLightSpot[i].w) : 1.0);
      }
    }
    float nl = max(dot(n, l), 0.0);
    float3 c3 = uDynLightAmbient[i].rgb * ambient + nl * uDynLightDiffuse[i].rgb * diffuse;
    if (nl > 0.0 && uDynMaterialSpecular.w > 0.0)
      c3 += pow(max(dot(n, normalize(l + toEye)), 1e-6), uDynMaterialSpecular.w) * uDynLightSpecular[i].rgb *
            uDynMaterialSpecular.rgb;
    sum += weight * c3;
  }
  return sum;
}

float fogFactor(float z) {
  float f = uDynFogMode < 1.5 ? (uDynFogParams.y - z) / max(uDynFogParams.y - uDynFogParams.x, 1e-6)
          : uDynFogMode < 2.5 ? exp(-uDynFogParams.z * z)
                              : exp(-(uDynFogParams.z * z) * (uDynFogParams.z * z));
  return saturate(f);
}

struct VertexIn {
  float3 position : POSITION;
  float3 normal : NORMAL;
  float4 colour : COLOR0;
  float2 tex0 : TEXCOORD0;
  float2 tex1 : TEXCOORD1;
  float4 index : BLENDINDICES;
  float4 weight : BLENDWEIGHT;
};

struct VertexOut {
  float4 position : POSITION;
  float4 colour : COLOR0;
  float2 tex0 : TEXCOORD0;
  float2 tex1 : TEXCOORD1;
  float combine : TEXCOORD2;
  float depth : TEXCOORD3;
  float eyeDepth : TEXCOORD4;
  float fog : TEXCOORD5;
  float3 world : TEXCOORD6;
};

// Joint j (its first register) applied to v: the joint's 12 numbers fill
// its three registers in order, three for each column of the 3x4 matrix.
float3 joint(int j, float4 v) {
  float4 a = uMatrixPalette[j];
  float4 b = uMatrixPalette[j + 1];
  float4 c = uMatrixPalette[j + 2];
  return a.xyz * v.x + float3(a.w, b.xy) * v.y + float3(b.zw, c.x) * v.z + c.yzw * v.w;
}

VertexOut VS_pass1(VertexIn input) {
  VertexOut o;
  float4 p = float4(input.position, 1.0);
  float3 n = input.normal;
  float4 world;
  if (uSkinMesh) {
    int j0 = (int)(input.index.x + 0.5) * 3;
    int j1 = (int)(input.index.y + 0.5) * 3;
    float w = input.weight.x;
    world = float4(joint(j0, p) * w + joint(j1, p) * (1.0 - w), 1.0);
    n = joint(j0, float4(n, 0.0)) * w + joint(j1, float4(n, 0.0)) * (1.0 - w);
  } else if (uNoTransform) {
    world = p;
  } else {
    world = mul(p, uWorldMatrix);
    n = mul(float4(n, 0.0), uWorldMatrix).xyz;
  }
  if (uNormalize > 0.5) n = normalize(n);
  o.position = mul(mul(world, uMvpMatrix), uProjectionMatrix);

  float4 vertexColour = uVertexColor.x > 0.5 ? input.colour : float4(1.0, 1.0, 1.0, 1.0);
  // Without a light in the scene lighting adds the scene's diffuse light,
  // the emission and the ambient light on top of the material colour; with
  // lights, they take the place of that diffuse colour.
  float4 eye = mul(world, uMvpMatrix);
  float4 colour = uMaterialDiffuse;
  if (uLighting && uDynLightCount > 0.5) {
    float3 eyeNormal = normalize(mul(float4(n, 0.0), uMvpMatrix).xyz);
    colour.rgb = min(uMaterialEmission.rgb + uMaterialAmbient.rgb * uAmbientColor.rgb +
                     uMaterialDiffuse.rgb * uLightDiffuse.rgb +
                     sceneLights(eye.xyz, eyeNormal, uMaterialDiffuse.rgb, uMaterialAmbient.rgb), 1.0);
  } else if (uLighting) {
    colour.rgb = min(uMaterialDiffuse.rgb * (1.0 + uLightDiffuse.rgb) + uMaterialEmission.rgb +
                     uMaterialAmbient.rgb * uAmbientColor.rgb, 1.0);
  }
  // Inputs of the classic light model that no pass writes yet.
  if (uRenderMode || uUseLight) {
    float3 l = normalize(uLightPosition.xyz - world.xyz + uLightDirection.xyz);
    float d = max(dot(n, l), 0.0) + uAlpha + uEyePos.w + uLightExponent + uLightCutoff + uMaterialShininess;
    colour.rgb += uLightAmbient.rgb + uLightSpecular.rgb * uMaterialSpecular.rgb * d + uLightAttenuation.rgb +
                  (float)uColorMaterial;
  }
  o.colour = colour * vertexColour;

  float4 t = float4(input.tex0 + uTextureOffset, 1.0, 0.0);
  if (uUseTexMatrix.x) t = mul(uTextureMatrix[0], t);
  o.tex0 = t.xy;
  o.tex1 = input.tex1;
  o.combine = uVertexColor.y;
  o.depth = o.position.w;
  o.eyeDepth = abs(eye.z);
  o.fog = fogFactor(o.eyeDepth);
  o.world = world.xyz;
  return o;
}

// The texture-combiner fields of the fragment block, summed: no pass
// combines through them (the colour is combined in code above), so they
// take part only under a test function no pass writes (a negative one).
float4 CombinerInputs() {
  float4 sum = float4(0.0, 0.0, 0.0, 0.0);
  for (int i = 0; i < 4; ++i) {
    sum.x += dmp_Texture[i].samplerType + dmp_TexEnv[i].combineRgb + dmp_TexEnv[i].combineAlpha +
             dmp_TexEnv[i].scaleRgb + dmp_TexEnv[i].scaleAlpha;
    sum.yzw += dmp_TexEnv[i].srcRgb + dmp_TexEnv[i].srcAlpha + dmp_TexEnv[i].operandRgb;
    sum += dmp_TexEnv[i].constRgba;
  }
  return sum;
}

float4 PS_pass1(VertexOut input) : COLOR0 {
  for (int i = 0; i < 6; ++i) {
    if (i >= (int)(uDynClipCount + 0.5)) break;
    clip(dot(uDynClipPlane[i].xyz, input.world) + uDynClipPlane[i].w);
  }
  float4 c = input.colour;
  if (input.combine > 3.0 && uUseTexture.x) c *= tex2D(uTextureUnit0, input.tex0);
  if (uUseTexture.y) c *= tex2D(uTextureUnit1, input.tex1);
  if (dmp_FragOperation.alphaTestFunc < 0) c += CombinerInputs();
  if (uDynFogMode > 0.5) c.rgb = lerp(uDynFogColor.rgb, c.rgb, uDynFogParams.w > 0.5 ? fogFactor(input.eyeDepth) : input.fog);
  // The fog, the user clip plane and the plain alpha test of the 44 names:
  // no pass writes them.
  if (uFog > 0.5) {
    float f = uFogType < 0.5 ? exp(-uFogDensity * input.depth)
                             : saturate((uFogEnd - input.depth) / (uFogEnd - uFogStart));
    c.rgb = lerp(uFogColor.rgb, c.rgb, f);
  }
  if (uClip > 0.5) clip(dot(uClipPlane, float4(input.tex0, 0.0, 1.0)));
  if (uAlphaTest > 0.5) clip(c.a - uAlphaValue);
  if (dmp_FragOperation.enableAlphaTest) clip(c.a - dmp_FragOperation.alphaRefValue);
  return c;
}
