#pragma once

// The windows a spectrum is taken through. Each is the periodic (DFT-even) form, the one
// whose leakage and scalloping the tables quote, as a sum of cosines.

#include <cstddef>
#include <string>
#include <vector>

namespace ktv {

enum class SpectrumWindow { kRectangular, kHann, kFlatTop, kBlackmanHarris };

// "rectangular", "hann", "flattop", "blackman-harris".
const char* SpectrumWindowName(SpectrumWindow window);
// A name above, in any letter case; false for another.
bool ParseSpectrumWindow(const std::string& name, SpectrumWindow& window);
// The names in order, for help texts: "rectangular, hann, flattop, blackman-harris".
std::string SpectrumWindowNames();

// n coefficients.
std::vector<double> WindowCoefficients(SpectrumWindow window, std::size_t n);
// Coefficients [first, end) of the n into out, for a window computed in parts.
void WindowCoefficients(SpectrumWindow window, std::size_t n, std::size_t first, std::size_t end,
                        double* out);

// Bins on each side of a tone that its main lobe covers, for a transform as long as the
// window.
double MainLobeHalfWidth(SpectrumWindow window);

}  // namespace ktv
