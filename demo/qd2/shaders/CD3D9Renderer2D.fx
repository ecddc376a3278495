// 2D shaders of the Direct3D 9 back end ("VS_pass1", "PS_pass1"), the same
// model as COGL2Renderer2D.vsh/.fsh.  The driver writes "uOrthoMatrix" and
// "uTransformMatrix" transposed, so positions multiply from the left.
// "uRatio": x 1 draws in grey; y scales the colour (1, 2 or 4); z is
// subtracted from the colour; w 1 keeps the texel's alpha, 0 takes it as 1.
// "uUseTextureColor" false is an alpha texture: the colour comes from the
// vertex colour and "uColor", the coverage from the texel's alpha.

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

uniform float4x4 uOrthoMatrix;
uniform float4x4 uTransformMatrix;
uniform float4 uColor;
uniform float2 uOffset;
uniform bool uUseTexture;
uniform sampler2D uTextureUnit;
uniform int uAlphaTest;
uniform float uAlphaValue;
uniform float4 uRatio;
uniform bool uUseTextureColor;

struct VertexIn {
  float3 position : POSITION;
  float4 colour : COLOR0;
  float2 tex : TEXCOORD0;
};

struct VertexOut {
  float4 position : POSITION;
  float4 colour : COLOR0;
  float2 tex : TEXCOORD0;
};

VertexOut VS_pass1(VertexIn input) {
  VertexOut o;
  float4 p = mul(float4(input.position, 1.0), uTransformMatrix);
  p.xy += uOffset;
  o.position = mul(p, uOrthoMatrix);
  o.colour = input.colour * uColor;
  o.tex = input.tex;
  return o;
}

// The texture-combiner fields of the fragment block, summed: the sprite
// modes reach this program through "uRatio" instead, so they take part only
// under a test function no draw writes (a negative one).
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
  float4 c = input.colour;
  if (dmp_FragOperation.alphaTestFunc < 0) c += CombinerInputs();
  if (uUseTexture) {
    float4 t = tex2D(uTextureUnit, input.tex);
    if (uRatio.w < 0.5) t.a = 1.0;
    if (uUseTextureColor) c *= t; else c.a *= t.a;
    if (uRatio.x > 0.5) c.rgb = dot(c.rgb, float3(0.299, 0.587, 0.114));
    c.rgb = c.rgb * uRatio.y - uRatio.z;
  }
  if (uAlphaTest != 0) clip(c.a - uAlphaValue);
  if (dmp_FragOperation.enableAlphaTest) clip(c.a - dmp_FragOperation.alphaRefValue);
  return c;
}
