// The grid lines of the magnitude plot: end points in pixels, faded out by the mask ramps.

#vertex___
#version 330 core

in vec2 aPosition;
uniform vec2 resolution;
uniform vec2 position;
out vec2 FragPos;

// End points on pixel centres are ambiguous under the rules of the rasteriser (a dash of two pixels
// would cover one or three), so every point is moved a sixteenth of a pixel down and right.
const vec2 bias = vec2 (0.0625, 0.0625);

void main()
{
    vec2 p = floor (aPosition * resolution + 0.5) / resolution + bias;
    float x = (p.x + position.x) / resolution.x * 2.0 - 1.0;
    float y = (p.y + position.y + 1.0) / resolution.y * 2.0 - 1.0;
    gl_Position = vec4 (x, -y, 0.0, 1.0);
    FragPos = p;
}

#fragment___
#version 330 core

in vec2 FragPos;
out vec4 fragColour;

uniform vec4 lineColour;
uniform vec4 maskH;
uniform vec4 maskV;

float rising (float a, float b, float x)
{
    return a < b ? smoothstep (a, b, x) : step (a, x);
}

float falling (float a, float b, float x)
{
    return 1.0 - rising (a, b, x);
}

void main()
{
    float mask = rising (maskH.x, maskH.z, FragPos.x) * falling (maskH.w, maskH.y, FragPos.x)
               * rising (maskV.x, maskV.z, FragPos.y) * falling (maskV.w, maskV.y, FragPos.y);
    fragColour = vec4 (lineColour.rgb, lineColour.a * mask);
}
