#pragma once

// A direct DFT in long double, the independent reference for the FFT and the analysers:
// X_k = Σ x[n]·e^(-2πi·k·n/N) for k = 0 to N/2, nothing shared with the code under test.

#include <cmath>
#include <complex>
#include <vector>

inline std::vector<std::complex<long double>> referenceDft (const std::vector<double>& x)
{
    const size_t n = x.size();
    const long double pi = 3.141592653589793238462643383279502884L;

    // e^(-2πi·m/N) for every residue m, so the sum needs no sines of its own.
    std::vector<long double> cosines (n), sines (n);
    for (size_t m = 0; m < n; ++m)
    {
        cosines[m] = std::cos (2.0L * pi * (long double) m / (long double) n);
        sines[m] = std::sin (2.0L * pi * (long double) m / (long double) n);
    }

    std::vector<std::complex<long double>> spectrum (n / 2 + 1);
    for (size_t k = 0; k < spectrum.size(); ++k)
    {
        long double re = 0, im = 0;
        size_t m = 0;
        for (size_t j = 0; j < n; ++j)
        {
            re += (long double) x[j] * cosines[m];
            im -= (long double) x[j] * sines[m];
            m += k;
            if (m >= n)
                m -= n;
        }
        spectrum[k] = { re, im };
    }
    return spectrum;
}

// The ordered real-transform layout: X_0 and X_(N/2) in positions 0 and 1, then Re and Im of X_k for
// k = 1 to N/2 - 1. Described as the classic half-complex order (X_0, Re X_1, Im X_1, …) with its
// last value moved to position 1, which also fixes the layout for odd N.
inline std::vector<long double> orderedLayout (const std::vector<std::complex<long double>>& spectrum, size_t n)
{
    std::vector<long double> halfComplex (n);
    halfComplex[0] = spectrum[0].real();
    for (size_t k = 1; 2 * k - 1 < n; ++k)
    {
        halfComplex[2 * k - 1] = spectrum[k].real();
        if (2 * k < n)
            halfComplex[2 * k] = spectrum[k].imag();
    }

    std::vector<long double> ordered (n);
    ordered[0] = halfComplex[0];
    if (n > 1)
        ordered[1] = halfComplex[n - 1];
    for (size_t i = 1; i + 1 < n; ++i)
        ordered[i + 1] = halfComplex[i];
    return ordered;
}
