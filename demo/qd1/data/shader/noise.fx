// Noise effect: grey noise from the texture position, with the alpha of the
// sprite and of the picture in sampler 0.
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
  float n = frac(sin(dot(i.uv * 1024.0, float2(12.9898, 78.233))) * 43758.5453);
  return float4(n, n, n, tex2D(Picture, i.uv).a * i.colour.a);
}

technique Noise {
  pass P0 {
    VertexShader = compile vs_2_0 Vertex();
    PixelShader = compile ps_2_0 Pixel();
  }
}
