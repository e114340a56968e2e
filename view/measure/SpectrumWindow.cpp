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
  std::vector<double> w(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double x = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    double value = 0.0;
    for (int k = 0; k < 5; ++k) {
      value += (k % 2 ? -1.0 : 1.0) * form.cosines[k] * std::cos(k * x);
    }
    w[i] = value;
  }
  return w;
}

double MainLobeHalfWidth(SpectrumWindow window) {
  return FormOf(window).halfWidth;
}

}  // namespace ktv
