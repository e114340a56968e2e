#include "view/measure/SpectrumWindow.h"

#include <cctype>
#include <cmath>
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

std::vector<double> WindowCoefficients(SpectrumWindow window, std::size_t n) {
  const WindowForm& form = FormOf(window);
  const double* a = form.cosines;
  std::vector<double> w(n);
  // One cosine a point, the higher ones by Chebyshev's recurrence, and the second half the
  // mirror of the first: a 2^20-point window costs a few milliseconds, not fifty.
  for (std::size_t i = 0; i <= n / 2; ++i) {
    const double c1 =
        std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
    const double c2 = 2.0 * c1 * c1 - 1.0;
    const double c3 = 2.0 * c1 * c2 - c1;
    const double c4 = 2.0 * c1 * c3 - c2;
    w[i] = a[0] - a[1] * c1 + a[2] * c2 - a[3] * c3 + a[4] * c4;
    if (i != 0) {
      w[n - i] = w[i];
    }
  }
  return w;
}

double MainLobeHalfWidth(SpectrumWindow window) {
  return FormOf(window).halfWidth;
}

}  // namespace ktv
