// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DYINGSINUSOIDS_H
#define DYINGSINUSOIDS_H

#include <complex>
#include <cstddef>
#include <vector>

// Sinusoids dying away, each at a rate of its own, fitted to complex
// samples by least squares: for given frequencies and decays the amplitudes
// are solved for directly, and the frequencies not held and every decay are
// refined by Levenberg and Marquardt's damped steps.
class DyingSinusoids
{
public:
    using Samples = std::vector<std::complex<double>>;
    using Matrix = std::vector<std::vector<double>>;   // by columns

    static constexpr double fastestDecay = 30;   // 1/s: no string's partial dies faster
    static constexpr double fastestRise = 5;     // 1/s: nor grows faster
    static constexpr double nudgeHertz = 1e-3;   // for the slopes of the misfit
    static constexpr double nudgeDecay = 1e-3;

    // The frequencies of the first `freeFrom` are held, the others kept
    // between their bounds.
    std::vector<double> hertz;
    std::vector<double> decay;   // 1/s, negative when dying away
    std::size_t freeFrom = 0;
    std::vector<double> lowest, highest;

    // What the best amplitudes for these frequencies and decays leave over,
    // as real and imaginary parts in turn, and each sinusoid's mean
    // magnitude. Empty when the sinusoids cannot be told apart.
    std::vector<double> misfit(const Samples &samples, double rate, std::vector<double> *magnitudes = nullptr) const;
    // How the misfit changes with each parameter refined, one column each.
    Matrix slopes(const Samples &samples, double rate, const std::vector<double> &left) const;
    // Damped steps down the misfit, until they settle or the squared misfit
    // falls to `enough`; false when neither comes.
    bool refine(const Samples &samples, double rate, double enough = 0);

    static double squared(const std::vector<double> &left);
    static Matrix normal(const Matrix &columns);
    static std::vector<double> across(const Matrix &columns, const std::vector<double> &v);
    // Solves a x = b by elimination with partial pivoting; false when a is
    // singular. For double and std::complex<double>.
    template<typename T>
    static bool solve(std::vector<std::vector<T>> a, std::vector<T> b, std::vector<T> &x);

private:
    std::vector<double> parameters() const;   // the frequencies not held, then every decay
    DyingSinusoids withParameters(const std::vector<double> &p) const;
    std::size_t freeCount() const;
};

#endif
