// Monochrome effect: the modulated picture in grey tones (R = G = B).
#version 120
uniform sampler2D picture;  // texture unit 0 (the default)
void main() {
  vec4 c = texture2D(picture, gl_TexCoord[0].st) * gl_Color;
  float grey = dot(c.rgb, vec3(0.299, 0.587, 0.114));
  gl_FragColor = vec4(grey, grey, grey, c.a);
}
