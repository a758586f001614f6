#pragma once

// Measurements on rendered signals: amplitudes read with a windowed single-bin DFT, a full
// windowed magnitude spectrum, and frequency from interpolated zero crossings.

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace testSupport
{
    // Four-term Blackman-Harris: sidelobes below -92 dB, so a strong component leaves the
    // reading of a weak one a few bins away untouched.
    inline double blackmanHarris (std::size_t n, std::size_t length)
    {
        const double x = 2.0 * std::numbers::pi * (double) n / (double) (length - 1);
        return 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2.0 * x) - 0.01168 * std::cos (3.0 * x);
    }

    // Peak amplitude of the sinusoid at `hz` in signal[start, start + length). Exact for a
    // pure tone at any frequency; other components leak in only through the window's sidelobes.
    inline double amplitudeAt (const std::vector<float>& signal, double hz, double rate, std::size_t start, std::size_t length)
    {
        std::complex<double> sum;
        double windowSum = 0.0;
        for (std::size_t n = 0; n < length; ++n)
        {
            const double w = blackmanHarris (n, length);
            const double phase = -2.0 * std::numbers::pi * hz * (double) n / rate;
            sum += w * (double) signal[start + n] * std::complex<double> (std::cos (phase), std::sin (phase));
            windowSum += w;
        }
        return 2.0 * std::abs (sum) / windowSum;
    }

    inline double toDb (double gain) { return 20.0 * std::log10 (gain); }

    // Magnitudes in dB relative to full scale of bins 0 to length/2 of a Blackman-Harris
    // windowed FFT; length must be a power of two.
    inline std::vector<double> spectrumDb (const std::vector<float>& signal, std::size_t start, std::size_t length)
    {
        std::vector<std::complex<double>> x (length);
        double windowSum = 0.0;
        for (std::size_t n = 0; n < length; ++n)
        {
            const double w = blackmanHarris (n, length);
            x[n] = w * (double) signal[start + n];
            windowSum += w;
        }

        for (std::size_t i = 1, j = 0; i < length; ++i)   // bit reversal
        {
            std::size_t bit = length >> 1;
            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap (x[i], x[j]);
        }
        for (std::size_t size = 2; size <= length; size <<= 1)   // radix-2 butterflies
        {
            const double angle = -2.0 * std::numbers::pi / (double) size;
            const std::complex<double> unit (std::cos (angle), std::sin (angle));
            for (std::size_t block = 0; block < length; block += size)
            {
                std::complex<double> w (1.0, 0.0);
                for (std::size_t k = 0; k < size / 2; ++k, w *= unit)
                {
                    const auto a = x[block + k];
                    const auto b = x[block + k + size / 2] * w;
                    x[block + k] = a + b;
                    x[block + k + size / 2] = a - b;
                }
            }
        }

        std::vector<double> db (length / 2 + 1);
        for (std::size_t k = 0; k < db.size(); ++k)
            db[k] = toDb (std::max (2.0 * std::abs (x[k]) / windowSum, 1.0e-15));
        return db;
    }

    // Frequency from the rising zero crossings in signal[start, end), each located by linear
    // interpolation: (crossings - 1) periods between the first and the last.
    inline double zeroCrossingHz (const std::vector<float>& signal, double rate, std::size_t start, std::size_t end)
    {
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (std::size_t n = start + 1; n < end; ++n)
        {
            const double a = signal[n - 1], b = signal[n];
            if (a < 0.0 && b >= 0.0)
            {
                const double at = (double) (n - 1) + a / (a - b);
                if (crossings++ == 0)
                    first = at;
                last = at;
            }
        }
        return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
    }
} // namespace testSupport
