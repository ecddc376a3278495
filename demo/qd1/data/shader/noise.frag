// Noise effect: grey noise from the pixel position, with the sprite's alpha
// and the picture's alpha.
#version 120
uniform sampler2D picture;  // texture unit 0 (the default)
void main() {
  float n = fract(sin(dot(gl_FragCoord.xy, vec2(12.9898, 78.233))) * 43758.5453);
  float a = texture2D(picture, gl_TexCoord[0].st).a * gl_Color.a;
  gl_FragColor = vec4(n, n, n, a);
}
