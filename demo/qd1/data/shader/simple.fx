// Monochrome effect: the modulated picture of sampler 0 in grey tones.
float4x4 mWorldViewProjection;
sampler Picture : register(s0);

struct VertexOut {
  float4 position : POSITION;
  float4 colour : COLOR0;
  float2 uv : TEXCOORD0;
};

VertexOut Vertex(float4 position : POSITION, float4 colour : COLOR0, float2 uv : TEXCOORD0) {
  VertexOut o;
  o.position = mul(position, mWorldViewProjection);
  o.colour = colour;
  o.uv = uv;
  return o;
}

float4 Pixel(VertexOut i) : COLOR {
  float4 c = tex2D(Picture, i.uv) * i.colour;
  float grey = dot(c.rgb, float3(0.299, 0.587, 0.114));
  return float4(grey, grey, grey, c.a);
}

technique Monochrome {
  pass P0 {
    VertexShader = compile vs_2_0 Vertex();
    PixelShader = compile ps_2_0 Pixel();
  }
}
