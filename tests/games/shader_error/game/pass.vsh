// Passes the vertex through the fifth built-in matrix (world x view x projection).
float4x4 tw_Matrices[5];

struct VertexOut {
  float4 position : POSITION;
  float4 colour : COLOR0;
  float2 uv : TEXCOORD0;
};

VertexOut main(float4 position : POSITION, float4 colour : COLOR0, float2 uv : TEXCOORD0) {
  VertexOut result;
  result.position = mul(position, tw_Matrices[4]);
  result.colour = colour;
  result.uv = uv;
  return result;
}
