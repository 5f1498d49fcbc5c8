// The curves of the magnitude plot: the two analyser spectra with their fills, the band curve, the
// response line with its glow, and the crosshair. The plot draws this program only over the
// pixels that can show something (strips along the lines, the fills below the highest curve, the
// crosshair), each pixel once; elsewhere the result would have alpha 0.
//
// Whatever is the same for a whole column of pixels is worked out once per frame on the CPU, into
// two uniform blocks with an entry per viewport column (from firstColumn on, COLUMNS of them):
// fillColumns holds the curves of the spectra and of the band at the centre of the column and the
// horizontal factor of the curve mask; lineColumns holds, per layer, the heights at the four data columns
// around the column (l - 1, l, l + 1, l + 2, with l the data column the centre falls in), which
// the line distances read.
//
// The plot builds three variants of the fragment stage: FILL_ONLY for the pixels beyond the reach
// of every line and of the crosshair (there a line adds exactly nothing), CROSSHAIR for the strips
// of the crosshair, and neither for the strips along the lines. A software renderer runs both
// sides of every branch, so what a variant leaves out is the only work it saves.
// Coordinates: P runs from (0, 0) at the top left of the plot to (1, 1) at its bottom right;
// "pixels" are logical pixels of the plot with y growing downwards; heights and distances are in
// units of the height of the plot. No apostrophes here: the source is split into lines with the apostrophe as a quote.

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

#ifndef COLUMNS
#define COLUMNS 256
#endif

out vec4 fragColour;

uniform vec2 resolution;
uniform vec2 pixelSize;             // 1 / the size of the viewport
uniform int firstColumn;
uniform vec4 mainLineColour;
uniform vec4 fftLineColour;
uniform vec4 backgroundColour;
uniform vec4 lineAlpha;
uniform vec4 maskV;
uniform vec4 maskRates;             // 1 / the widths of the fades of maskH and maskV, 0 where there is none
uniform vec4 plotMinY;

layout (std140) uniform FillColumns
{
    vec4 fillColumns[COLUMNS];      // spectrum 1, spectrum 2, band (far below where the fill of the
                                    // layer does not reach the column), the horizontal mask factor
};

#ifndef FILL_ONLY
layout (std140) uniform LineColumns
{
    vec4 lineColumns[4 * COLUMNS];  // four a column, one per layer
};

uniform vec4 dataTexResolution;     // x: the data columns
uniform float columnSpacing;        // the distance of two data columns
uniform vec4 lineRates;             // 1 / the reach of the thin lines, of the core of the response line and of its glow
uniform vec4 plotMaxY;
uniform vec4 plotMinX;
uniform vec4 plotMaxX;
uniform vec4 divideRamps;           // where the band colours set in, and 1 / over how far
uniform vec4 divideColBelow;
uniform vec4 divideColAbove;
#endif

#ifdef CROSSHAIR
uniform vec2 fftLineThickness;
uniform vec3 mousePosAndAlpha;
#endif

// smoothstep (a, a + 1 / rate, x), or a hard step at a where the rate is 0.
float rampUp (float a, float rate, float x)
{
    float t = rate > 0.0 ? clamp ((x - a) * rate, 0.0, 1.0) : step (a, x);
    return t * t * (3.0 - 2.0 * t);
}

// smoothstep with a hard step where both ends coincide (GLSL leaves that case undefined).
float rising (float a, float b, float x)
{
    return a < b ? smoothstep (a, b, x) : step (a, x);
}

float falling (float a, float b, float x)
{
    return 1.0 - rising (a, b, x);
}

// A hash of the pixel, evenly spread over [0, 1).
float noise()
{
    uvec2 q = uvec2 (ivec2 (gl_FragCoord.xy));
    uint h = (q.x * 0x8da6b343u) ^ (q.y * 0xd8163841u);
    h = (h ^ (h >> 16)) * 0x7feb352du;
    h ^= h >> 15;
    return float (h >> 8) * (1.0 / 16777216.0);
}

// c^(1/2.2) within 0.15/255 for c from 0 to 1.05, from two square roots.
vec3 fromLinear (vec3 c)
{
    vec3 s = sqrt (c);
    vec3 q = sqrt (s);
    return 0.040881379 * q + (1.139044817 + (0.400558917 - 0.153399435 * s) * c) * s - 0.427208933 * c;
}

// The side fades, the curve mask, the crosshair, and back from linear light, dithered against
// banding (the base of the root stays non-negative).
vec4 finish (vec4 result, vec2 pix, float inMask, float cross, float crossAlpha)
{
    float edge = 1.0 - rampUp (1.0, 1.0 / 3.0, pix.x) + 1.0 - rampUp (1.0, 1.0 / 3.0, resolution.x - pix.x);
    result *= 1.0 - edge;
#ifdef CROSSHAIR
    result.rgb = mix (result.rgb, vec3 (0.9), cross * crossAlpha);
    result.a = max (cross * crossAlpha * 0.8, result.a);
#endif
    result.a *= inMask;

    float dither = (noise() - 0.5) * (1.0 / 255.0);
    return vec4 (fromLinear (max (result.rgb + dither, vec3 (0.0))), result.a);
}

#ifndef FILL_ONLY
// The squared distance from the pixel to the polyline through the four heights h of a layer, whose
// points lie x apart horizontally from the pixel.
float polylineDistance2 (vec4 x, vec4 h, float y)
{
    vec4 ry = h - y;
    vec3 dy = ry.yzw - ry.xyz;
    float k = columnSpacing;
    vec3 t = clamp (-(x.xyz * k + ry.xyz * dy) / (k * k + dy * dy), 0.0, 1.0);
    vec3 ex = x.xyz + t * k;
    vec3 ey = ry.xyz + t * dy;
    vec3 d2 = ex * ex + ey * ey;
    return min (d2.x, min (d2.y, d2.z));
}
#endif

void main()
{
    int column = int (gl_FragCoord.x) - firstColumn;
    vec2 P = vec2 (gl_FragCoord.x * pixelSize.x, 1.0 - gl_FragCoord.y * pixelSize.y);
    vec2 pix = P * resolution;
    vec4 fill = fillColumns[column];
    float inMask = 0.1 + 0.9 * fill.w * rampUp (maskV.x, maskRates.z, pix.y) * (1.0 - rampUp (maskV.w, maskRates.w, pix.y));

    // The fills of the spectra, with the coverage of their lines where those reach; where the second
    // spectrum is the stronger one, the first adds nothing.
    float spectra = pix.y > min (plotMinY.z, plotMinY.w) ? 1.0 : 0.0;
    vec2 depth = P.y - fill.xy;
    vec2 g = 0.12 / max ((0.05 + depth) * 2.0, 0.01);
    vec2 alpha = step (0.0, depth) * spectra * lineAlpha.zw * 0.5 * (0.18 + g * g);

#ifndef FILL_ONLY
    // The four data points around the column, as offsets from the centre of the pixel.
    float xi = P.x * dataTexResolution.x;
    float dx = (xi - floor (xi)) * columnSpacing;
    vec4 x = vec4 (-1.0, 0.0, 1.0, 2.0) * columnSpacing - dx;
    vec4 dist = sqrt (vec4 (polylineDistance2 (x, lineColumns[4 * column], P.y),
                            polylineDistance2 (x, lineColumns[4 * column + 1], P.y),
                            polylineDistance2 (x, lineColumns[4 * column + 2], P.y),
                            polylineDistance2 (x, lineColumns[4 * column + 3], P.y)));

    spectra *= fill.x < 1000.0 ? 1.0 : 0.0;
    vec2 lines = 1.0 - vec2 (rampUp (0.0, lineRates.x, dist.z), rampUp (0.0, lineRates.x, dist.w));
    alpha = max (alpha, lines * spectra * lineAlpha.zw * 0.8);
#endif

    vec4 result = mix (backgroundColour, mainLineColour, max (alpha.x - alpha.y, 0.0));
    result = mix (result, fftLineColour, alpha.y);

    // The area of the band (and its line), fading out towards the middle of the plot; drawn at the
    // alpha of the response layer. A band without an alpha of its own covers its whole area with its line.
    float band = pix.y > plotMinY.y ? 1.0 : 0.0;
    float fade = 1.0 - rampUp (0.0, 1.0 / 0.55, P.y);
    float area = step (fill.z, P.y) * band;
#ifndef FILL_ONLY
    band *= pix.x >= plotMinX.y && pix.x <= plotMaxX.y ? 1.0 : 0.0;
    float bandLine = (1.0 - rampUp (0.0, lineRates.x, lineAlpha.y == 0.0 ? 0.0 : dist.y)) * band;
    area = max (area, bandLine);
    result = mix (result, mainLineColour, bandLine * 0.3 * fade * lineAlpha.x);
#endif
    result = mix (result, mainLineColour, area * 0.3 * fade * fade * lineAlpha.x);

#ifndef FILL_ONLY
    // The response line with its glow, in the band colours outside the band.
    if (plotMinY.x < pix.y && pix.y < plotMaxY.x && pix.x >= plotMinX.x && pix.x <= plotMaxX.x)
    {
        float core = 1.0 - rampUp (0.0, lineRates.y, dist.x);
        float glow = 1.0 - rampUp (0.0, lineRates.z, dist.x);
        glow *= sqrt (glow) * (0.4 + 0.6 * (1.0 - inMask));
        vec4 colour = mainLineColour;
        colour.rgb = mix (colour.rgb, divideColAbove.rgb, rampUp (divideRamps.x, divideRamps.y, pix.x));
        colour.rgb = mix (colour.rgb, divideColBelow.rgb, 1.0 - rampUp (divideRamps.z, divideRamps.w, pix.x));
        result = mix (result, colour, max (core, glow) * lineAlpha.x);
    }
#endif

#ifdef CROSSHAIR
    // One pixel wide through the mouse, fading upwards and to the right.
    vec3 m = mousePosAndAlpha;
    float tF = fftLineThickness.x;
    float colX = floor (pix.x);
    float rowY = floor (pix.y);
    float vertical = (1.0 - step (0.5 / resolution.x, abs (colX / resolution.x - m.x / resolution.x)))
                   * falling (0.5, resolution.y, m.y - rowY);
    float horizontal = (1.0 - step (0.5 / resolution.x, abs (rowY / resolution.y - m.y / resolution.y)))
                     * falling (0.5, resolution.x / 4.0, colX - m.x);
    float fadeIn = 200.0 - 200.0 * m.z;
    float cross = max (vertical, horizontal) * (0.4 + 0.6 * rising (5.0 * tF + fadeIn, 30.0 * tF + fadeIn, length (m.xy - pix)));
    fragColour = finish (result, pix, inMask, cross, m.z);
#else
    fragColour = finish (result, pix, inMask, 0.0, 0.0);
#endif
}
