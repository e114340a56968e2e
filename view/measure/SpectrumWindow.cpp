#include "view/measure/SpectrumWindow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace ktv {

namespace {

struct WindowForm {
  SpectrumWindow window;
  const char* name;
  double cosines[5];  // a0 - a1 cos(x) + a2 cos(2x) - a3 cos(3x) + a4 cos(4x)
  double halfWidth;   // the main lobe's, in bins
};

// Flat top: the five-term form of the common tables (the scalloping stays within 0.02 dB);
// Blackman-Harris: the four-term, minimum of -92 dB side lobes.
constexpr WindowForm kForms[] = {
    {SpectrumWindow::kRectangular, "rectangular", {1.0, 0, 0, 0, 0}, 1.0},
    {SpectrumWindow::kHann, "hann", {0.5, 0.5, 0, 0, 0}, 2.0},
    {SpectrumWindow::kFlatTop,
     "flattop",
     {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368},
     5.0},
    {SpectrumWindow::kBlackmanHarris,
     "blackman-harris",
     {0.35875, 0.48829, 0.14128, 0.01168, 0},
     4.0},
};

const WindowForm& FormOf(SpectrumWindow window) {
  for (const WindowForm& form : kForms) {
    if (form.window == window) {
      return form;
    }
  }
  return kForms[0];
}

}  // namespace

const char* SpectrumWindowName(SpectrumWindow window) {
  return FormOf(window).name;
}

bool ParseSpectrumWindow(const std::string& name, SpectrumWindow& window) {
  std::string lower;
  for (const char c : name) {
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (const WindowForm& form : kForms) {
    if (lower == form.name) {
      window = form.window;
      return true;
    }
  }
  return false;
}

std::string SpectrumWindowNames() {
  std::string names;
  for (const WindowForm& form : kForms) {
    names += (names.empty() ? "" : ", ") + std::string(form.name);
  }
  return names;
}

void WindowCoefficients(SpectrumWindow window, std::size_t n, std::size_t first, std::size_t end,
                        double* out) {
  const double* a = FormOf(window).cosines;
  // cos(2 pi j / n) for j = q L + r by the angle sum from a cosine and sine of q L and a
  // table of those of r: a cosine for every L points, not one a point. The higher cosines
  // follow by Chebyshev's recurrence, and the second half mirrors the first, so the window
  // is symmetric to the last bit.
  constexpr std::size_t kFine = 1024;
  const double step = 2.0 * std::numbers::pi / static_cast<double>(n);
  double fineCos[kFine];
  double fineSin[kFine];
  for (std::size_t r = 0; r < kFine; ++r) {
    fineCos[r] = std::cos(step * static_cast<double>(r));
    fineSin[r] = std::sin(step * static_cast<double>(r));
  }
  std::size_t coarse = SIZE_MAX;
  double coarseCos = 1.0;
  double coarseSin = 0.0;
  for (std::size_t i = first; i < end; ++i) {
    const std::size_t j = std::min(i, n - i);
    if (j / kFine != coarse) {
      coarse = j / kFine;
      coarseCos = std::cos(step * static_cast<double>(coarse * kFine));
      coarseSin = std::sin(step * static_cast<double>(coarse * kFine));
    }
    const std::size_t r = j % kFine;
    const double c1 = coarseCos * fineCos[r] - coarseSin * fineSin[r];
    const double c2 = 2.0 * c1 * c1 - 1.0;
    const double c3 = 2.0 * c1 * c2 - c1;
    const double c4 = 2.0 * c1 * c3 - c2;
    out[i - first] = a[0] - a[1] * c1 + a[2] * c2 - a[3] * c3 + a[4] * c4;
  }
}

std::vector<double> WindowCoefficients(SpectrumWindow window, std::size_t n) {
  std::vector<double> w(n);
  WindowCoefficients(window, n, 0, n, w.data());
  return w;
}

double MainLobeHalfWidth(SpectrumWindow window) {
  return FormOf(window).halfWidth;
}

}  // namespace ktv
