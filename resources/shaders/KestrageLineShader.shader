// The curves of the magnitude plot: the two analyser spectra with their fills, the band curve, the
// response line with its glow, and the crosshair. The plot draws this program only over the
// pixels that can show something (strips along the lines, the fills below the highest curve, the
// crosshair), each pixel once; elsewhere the result would have alpha 0. The data texture holds, per
// data column l and layer (texture row), the heights of the layer in pixels at columns l - 1, l, l + 1
// and l + 2, worked out once per frame on the CPU. The plot also builds this program with FILL_ONLY
// defined, for the pixels beyond the reach of every line and of the crosshair: there a line adds
// exactly nothing, so that variant leaves the line distances out.
// Coordinates: P runs from (0, 0) at the top left of the plot to (1, 1) at its bottom right;
// "pixels" are logical pixels of the plot with y growing downwards.

#vertex___
#version 330 core

in vec2 aPosition;
uniform vec2 resolution;

// aPosition in pixels of the plot.
void main()
{
    gl_Position = vec4 (aPosition.x / resolution.x * 2.0 - 1.0, 1.0 - aPosition.y / resolution.y * 2.0, 0.0, 1.0);
}

#fragment___
#version 330 core

out vec4 fragColour;

uniform sampler2D dataTexture;
uniform vec4 dataTexResolution;
uniform vec2 resolution;
uniform vec3 dividePos;
uniform vec4 divideColBelow;
uniform vec4 divideColAbove;
uniform vec4 mainLineColour;
uniform vec2 mainLineThickness;
uniform vec4 fftLineColour;
uniform vec2 fftLineThickness;
uniform vec4 backgroundColour;
uniform vec4 plotMinY;
uniform vec4 plotMaxY;
uniform vec4 plotMinX;
uniform vec4 plotMaxX;
uniform vec4 maskH;
uniform vec4 maskV;
uniform vec4 lineAlpha;
uniform vec3 mousePosAndAlpha;
uniform vec2 viewportSize;

// smoothstep with a hard step where both ends coincide (GLSL leaves that case undefined).
float rising (float a, float b, float x)
{
    return a < b ? smoothstep (a, b, x) : step (a, x);
}

float falling (float a, float b, float x)
{
    return 1.0 - rising (a, b, x);
}

float maskFactor (vec2 p)
{
    return rising (maskH.x, maskH.z, p.x) * falling (maskH.w, maskH.y, p.x)
         * rising (maskV.x, maskV.z, p.y) * falling (maskV.w, maskV.y, p.y);
}

// The four columns around x that both the curve and the line distance read: l - 1, l, h, h + 1,
// with l = floor and h = l + 1, as fractions of the plot height; one texel holds all four.
struct Neighbours
{
    float l;
    float h;
    vec4 y;
};

Neighbours neighbours (float x, int r)
{
    Neighbours n;
    float xi = x * dataTexResolution.x;
    n.l = floor (xi);
    n.h = n.l + 1.0;
    int c = int (clamp (n.l, 0.0, dataTexResolution.x - 1.0));
    n.y = texelFetch (dataTexture, ivec2 (c, r), 0) / resolution.y;
    return n;
}

// The curve at x: linear between the two columns around it.
float curve (float x, Neighbours n)
{
    float xc = x * dataTexResolution.x;
    if (floor (xc) == ceil (xc))
        return n.y.y;
    return mix (n.y.y, n.y.z, xc - n.l);
}

float segDist2 (vec2 p1, vec2 p2, vec2 p0)
{
    vec2 d = p2 - p1;
    float len2 = dot (d, d);
    float t = len2 > 0.0 ? clamp (dot (p0 - p1, d) / len2, 0.0, 1.0) : 0.0;
    vec2 e = p0 - (p1 + t * d);
    return dot (e, e);
}

// Distance from p to the polyline through the four neighbours, in units of the plot height. Far
// from all four it gives up early and returns the limit.
float lineDistance (vec2 p, int r, float thickness, Neighbours n)
{
    if (lineAlpha[r] == 0.0)
        return 0.0;

    float ar = resolution.y / resolution.x;
    float u = thickness / resolution.y * 1.5;
    float columns = dataTexResolution.x * ar;
    vec2 a = vec2 ((n.l - 1.0) / columns, n.y.x);
    vec2 b = vec2 (n.l / columns, n.y.y);
    vec2 c = vec2 (n.h / columns, n.y.z);
    vec2 d = vec2 ((n.h + 1.0) / columns, n.y.w);
    vec2 q = vec2 (p.x / ar, p.y);

    float limit = 10.0 * u;
    float highest = max (max (a.y, b.y), max (c.y, d.y));
    float lowest = min (min (a.y, b.y), min (c.y, d.y));
    if (q.y > highest + limit || q.y < lowest - limit)
        return limit;

    return sqrt (min (segDist2 (b, c, q), min (segDist2 (a, b, q), segDist2 (d, c, q))));
}

float lineCoverage (vec2 p, int r, float thickness, Neighbours n)
{
#ifdef FILL_ONLY
    return 0.0;
#else
    return falling (0.0, thickness / resolution.y * 1.5, lineDistance (p, r, thickness, n));
#endif
}

float noise (vec2 v)
{
    return fract (sin (dot (v, vec2 (12.9898, 78.233))) * 43758.5453);
}

void main()
{
    vec2 P = vec2 (gl_FragCoord.x / viewportSize.x, 1.0 - gl_FragCoord.y / viewportSize.y);
    vec2 pix = P * resolution;
    vec3 m = mousePosAndAlpha;
    float tF = fftLineThickness.x;
    float tM = mainLineThickness.x;

#ifdef FILL_ONLY
    float cross = 0.0;
#else
    // Crosshair: one pixel wide through the mouse, fading upwards and to the right.
    float colX = floor (P.x * resolution.x);
    float rowY = floor (P.y * resolution.y);
    float vertical = (1.0 - step (0.5 / resolution.x, abs (colX / resolution.x - m.x / resolution.x)))
                   * falling (0.5, resolution.y, m.y - rowY);
    float horizontal = (1.0 - step (0.5 / resolution.x, abs (rowY / resolution.y - m.y / resolution.y)))
                     * falling (0.5, resolution.x / 4.0, colX - m.x);
    float fadeIn = 200.0 - 200.0 * m.z;
    float cross = max (vertical, horizontal) * (0.4 + 0.6 * rising (5.0 * tF + fadeIn, 30.0 * tF + fadeIn, distance (m.xy, pix)));
#endif

    // The response line takes the band colours outside the band.
    float above = rising (0.9 * dividePos.y / resolution.x, 1.2 * dividePos.y / resolution.x, P.x);
    float below = falling (0.8 * max (0.0, dividePos.x) / resolution.x, 1.2 * max (0.0, dividePos.x) / resolution.x, P.x);

    float edge = falling (1.0, 4.0, pix.x) + falling (1.0, 4.0, resolution.x - pix.x);
    float inMask = 0.1 + 0.9 * maskFactor (pix);
    float outMask = 1.0 - inMask;

    bool inSpectra = pix.y > min (plotMinY[2], plotMinY[3])
                  && ((pix.x >= plotMinX[2] && pix.x <= plotMaxX[2]) || (pix.x >= plotMinX[3] && pix.x <= plotMaxX[3]));
    bool inResponse = plotMinY[0] < pix.y && pix.y < plotMaxY[0] && pix.x >= plotMinX[0] && pix.x <= plotMaxX[0];
    bool inBand = pix.y > plotMinY[1] && P.y <= 0.55 && pix.x >= plotMinX[1] && pix.x <= plotMaxX[1];

    vec4 result = backgroundColour;

    if (inSpectra)
    {
        // An invisible layer adds nothing, so its columns are not even read.
        float alpha[2] = float[2] (0.0, 0.0);
        for (int k = 2; k <= 3; ++k)
        {
            if (lineAlpha[k] == 0.0)
                continue;
            Neighbours n = neighbours (P.x, k);
            float v = curve (P.x, n);
            float fillMask = step (0.0, P.y - v);
            float line = lineCoverage (P, k, tF, n);
            float g = 0.12 / max ((0.05 + P.y - v) * 2.0, 0.01);
            float gradient = 0.18 + g * g;
            alpha[k - 2] = max (fillMask * lineAlpha[k] * 0.5 * gradient, line * lineAlpha[k] * 0.8);
        }
        // Where the second spectrum is the stronger one, the first adds nothing (a negative weight
        // would push the colour out of range).
        result = mix (result, mainLineColour, max (alpha[0] - alpha[1], 0.0));
        result = mix (result, fftLineColour, alpha[1]);
    }

    // The band curve and the response line are drawn at the response layer alpha.
    if (inBand && lineAlpha[0] != 0.0)
    {
        Neighbours n = neighbours (P.x, 1);
        float v = curve (P.x, n);
        float line = lineCoverage (P, 1, tF, n);
        float area = max (step (0.0, P.y - v), line);
        float fade = 1.0 - smoothstep (0.0, 0.55, P.y);
        result = mix (result, mainLineColour, line * 0.3 * fade * lineAlpha[0]);
        result = mix (result, mainLineColour, area * 0.3 * fade * fade * lineAlpha[0]);
    }

#ifndef FILL_ONLY
    if (inResponse && lineAlpha[0] != 0.0)
    {
        float d = lineDistance (P, 0, tM, neighbours (P.x, 0));
        float w = tM / resolution.y * 2.0;
        float core = falling (0.0, w, d);
        float glow = pow (falling (0.0, 4.0 * w, d), 1.5) * (0.4 + 0.6 * outMask);
        vec4 colour = mainLineColour;
        colour.rgb = mix (colour.rgb, divideColAbove.rgb, above);
        colour.rgb = mix (colour.rgb, divideColBelow.rgb, below);
        result = mix (result, colour, max (core, glow) * lineAlpha[0]);
    }
#endif

    result *= 1.0 - edge;
    result.rgb = mix (result.rgb, vec3 (0.9), cross * m.z);
    result.a = max (cross * m.z * 0.8, result.a);
    result.a *= inMask;

    // Back from linear light, dithered against banding; the base of pow stays non-negative.
    float dither = mix (-0.5 / 255.0, 0.5 / 255.0, noise (pix));
    fragColour = vec4 (pow (max (result.rgb + dither, vec3 (0.0)), vec3 (1.0 / 2.2)), result.a);
}
