// 2D vertex program of the OpenGL ES 2 back end (GLSL ES 1.00), as the
// OpenGL one: position times "uTransformMatrix" (v * M), moved by
// "uOffset".xy, projected by "uOrthoMatrix" (v * M).  The colour attribute is
// 4 unnormalised bytes B, G, R, A; "uColor" multiplies it.

attribute vec3 inVertexPosition;
attribute vec4 inVertexColor;
attribute vec2 inTexCoord0;

uniform mat4 uOrthoMatrix;
uniform mat4 uTransformMatrix;
uniform vec4 uOffset;
uniform vec4 uColor;

varying vec4 vColour;
varying vec2 vTex;

void main() {
  vec4 p = vec4(inVertexPosition, 1.0) * uTransformMatrix;
  p.xy += uOffset.xy;
  gl_Position = p * uOrthoMatrix;
  vColour = (inVertexColor / 255.0).zyxw * uColor;
  vTex = inTexCoord0;
}
