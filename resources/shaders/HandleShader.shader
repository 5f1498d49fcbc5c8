// A circular handle marker: a white ring inside a halo of the handle colour, with a hole that
// shows the background.

#vertex___
#version 330 core

in vec2 aPosition;
uniform vec2 resolution;
uniform vec3 handlePos;
out vec2 UV;

void main()
{
    vec2 pos = aPosition * (handlePos.z / resolution / 2.0) + handlePos.xy / resolution;
    vec2 clip = pos * 2.0 - 1.0;
    gl_Position = vec4 (clip.x, -clip.y, 0.0, 1.0);
    UV = aPosition;
}

#fragment___
#version 330 core

in vec2 UV;
out vec4 fragColour;

uniform vec4 handleColour;
uniform vec4 backgroundColour;
uniform int handleIndex;
uniform int handleStyle;
uniform vec3 handleMouseState;
uniform vec4 handleState;

// smoothstep with its edges swapped is undefined in GLSL; these are the falling ramps it means.
float falling (float a, float b, float x)
{
    return 1.0 - smoothstep (a, b, x);
}

void main()
{
    const float r0 = 0.25;
    float d = length (UV) - r0;
    float coreAlpha = falling (0.0, 0.3, d);
    float core = falling (0.0, 0.1, d);
    float hole = falling (0.08, 0.14, length (UV) - r0 / 2.0);
    float bright = falling (0.08, 0.28, d);
    float dark = falling (0.08, 0.11, d);

    vec3 colour = backgroundColour.rgb;
    colour = mix (colour, handleColour.rgb * 0.25, dark);
    colour = mix (colour, handleColour.rgb * bright, bright);
    colour = mix (colour, vec3 (1.0), core);
    colour = mix (colour, backgroundColour.rgb, hole);
    fragColour = vec4 (colour, coreAlpha);
}
