#include "view/measure/PowerTransform.h"

#include <kiss_fft.h>
#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <thread>
#include <vector>

#include "view/measure/ThreadRanges.h"

namespace ktv {

namespace {

struct RealFree {
  void operator()(kiss_fftr_cfg cfg) const { kiss_fftr_free(cfg); }
};
struct ComplexFree {
  void operator()(kiss_fft_cfg cfg) const { kiss_fft_free(cfg); }
};

// Columns gathered at a time: one cache line of floats from each of the n1 rows they cross.
constexpr std::size_t kColumnBlock = 16;
// Rows transformed at a time: their bins fill a cache line of the power.
constexpr std::size_t kRowBlock = 8;

struct Twiddle {
  double r;
  double i;
};

Twiddle Root(std::size_t m, std::size_t n) {
  const double angle = -2.0 * std::numbers::pi * static_cast<double>(m) / static_cast<double>(n);
  return {std::cos(angle), std::sin(angle)};
}

// Each thread's own set-up and buffers: KISS's real transform keeps scratch in its set-up.
struct Worker {
  std::unique_ptr<kiss_fftr_state, RealFree> columns;
  std::unique_ptr<kiss_fft_state, ComplexFree> rows;
  std::vector<float> gathered;
  std::vector<kiss_fft_cpx> columnOut;
  std::vector<kiss_fft_cpx> rowOut;
};

}  // namespace

struct PowerTransform::State {
  std::size_t n = 0;
  std::size_t n1 = 0;         // points of a column, a real transform
  std::size_t n2 = 0;         // points of a row, a complex transform
  unsigned shift = 0;         // log2(n1)
  std::vector<Twiddle> low;   // e^(-2 pi i m / n) for m below n1
  std::vector<Twiddle> high;  // the same for m = n1 j
  // (n1 / 2 + 1) rows of n2 points, first written by the threads that fill them.
  std::unique_ptr<kiss_fft_cpx[]> rows;
  std::vector<Worker> workers;

  std::size_t half() const { return n1 / 2 + 1; }

  // e^(-2 pi i m / n) from two short tables, so the twiddles of a million points need no
  // table of a million.
  Twiddle TwiddleOf(std::size_t m) const {
    const Twiddle a = low[m & (n1 - 1)];
    const Twiddle b = high[m >> shift];
    return {a.r * b.r - a.i * b.i, a.r * b.i + a.i * b.r};
  }

  // A whole block of columns, the common case, with the block's width known to the compiler.
  template <std::size_t kCount>
  void Gather(const float* input, float* gathered) const {
    for (std::size_t i = 0; i < n1; ++i) {
      const float* row = input + n2 * i;
      for (std::size_t j = 0; j < kCount; ++j) {
        gathered[j * n1 + i] = row[j];
      }
    }
  }

  // Columns [first, end): x[n2 i + c] for i below n1, transformed, twiddled by
  // e^(-2 pi i c k / n) and stored as row k's point c.
  void Columns(const float* input, std::size_t first, std::size_t end, Worker& w) {
    const std::size_t h = half();
    for (std::size_t c0 = first; c0 < end; c0 += kColumnBlock) {
      const std::size_t count = std::min(kColumnBlock, end - c0);
      if (count == kColumnBlock) {
        Gather<kColumnBlock>(input + c0, w.gathered.data());
      } else {
        for (std::size_t i = 0; i < n1; ++i) {
          for (std::size_t j = 0; j < count; ++j) {
            w.gathered[j * n1 + i] = input[n2 * i + c0 + j];
          }
        }
      }
      for (std::size_t j = 0; j < count; ++j) {
        kiss_fftr(w.columns.get(), w.gathered.data() + j * n1, w.columnOut.data() + j * h);
      }
      for (std::size_t k = 0; k < h; ++k) {
        kiss_fft_cpx* out = rows.get() + k * n2 + c0;
        for (std::size_t j = 0; j < count; ++j) {
          const Twiddle t = TwiddleOf((c0 + j) * k);
          const kiss_fft_cpx y = w.columnOut[j * h + k];
          out[j].r = static_cast<float>(y.r * t.r - y.i * t.i);
          out[j].i = static_cast<float>(y.r * t.i + y.i * t.r);
        }
      }
    }
  }

  // Rows [first, end), a block at a time: row k's transform holds X[k + n1 j], so the rows
  // of a block write neighbouring bins. A bin beyond n / 2 is the mirror of bin n - k, whose
  // row lies in the half never transformed; rows 0 and n1 / 2 mirror into themselves and
  // are already counted.
  void Rows(double* power, std::size_t first, std::size_t end, Worker& w) const {
    for (std::size_t k0 = first; k0 < end; k0 += kRowBlock) {
      const std::size_t count = std::min(kRowBlock, end - k0);
      for (std::size_t r = 0; r < count; ++r) {
        kiss_fft(w.rows.get(), rows.get() + (k0 + r) * n2, w.rowOut.data() + r * n2);
      }
      for (std::size_t j = 0; j < n2; ++j) {
        for (std::size_t r = 0; r < count; ++r) {
          const std::size_t k = k0 + r;
          const kiss_fft_cpx x = w.rowOut[r * n2 + j];
          const double p = static_cast<double>(x.r) * x.r + static_cast<double>(x.i) * x.i;
          const std::size_t bin = k + n1 * j;
          if (bin <= n / 2) {
            power[bin] += p;
          } else if (k != 0 && k != n1 / 2) {
            power[n - bin] += p;
          }
        }
      }
    }
  }

  bool Make(std::size_t points, unsigned threadCount) {
    n = points;
    shift = 0;
    while ((std::size_t{1} << (2 * (shift + 1))) <= n) {
      ++shift;
    }
    n1 = std::size_t{1} << shift;  // the square root, rounded down to a power of two
    n2 = n / n1;
    low.resize(n1);
    for (std::size_t m = 0; m < n1; ++m) {
      low[m] = Root(m, n);
    }
    high.resize((n2 - 1) * (n1 / 2) / n1 + 1);
    for (std::size_t j = 0; j < high.size(); ++j) {
      high[j] = Root(n1 * j, n);
    }
    rows = std::make_unique_for_overwrite<kiss_fft_cpx[]>(half() * n2);
    workers.clear();
    workers.resize(threadCount);
    for (Worker& w : workers) {
      w.columns.reset(kiss_fftr_alloc(static_cast<int>(n1), 0, nullptr, nullptr));
      w.rows.reset(kiss_fft_alloc(static_cast<int>(n2), 0, nullptr, nullptr));
      if (!w.columns || !w.rows) {
        return false;
      }
      w.gathered.resize(kColumnBlock * n1);
      w.columnOut.resize(kColumnBlock * half());
      w.rowOut.resize(kRowBlock * n2);
    }
    return true;
  }
};

PowerTransform::PowerTransform() : state_(std::make_unique<State>()) {}
PowerTransform::~PowerTransform() = default;

unsigned TransformThreads(std::size_t n) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t worth = std::max<std::size_t>(1, n >> 17);
  return static_cast<unsigned>(std::min<std::size_t>({worth, 8, cores}));
}

bool PowerTransform::Prepare(std::size_t n, unsigned threads) {
  const unsigned wanted = threads != 0 ? threads : TransformThreads(n);
  State& s = *state_;
  if (s.n == n && s.workers.size() == wanted) {
    return true;
  }
  bool made = false;
  try {
    made = s.Make(n, wanted);
  } catch (const std::bad_alloc&) {
    made = false;
  }
  if (!made) {
    *state_ = State{};
  }
  return made;
}

std::size_t PowerTransform::size() const {
  return state_->n;
}

unsigned PowerTransform::threads() const {
  return static_cast<unsigned>(state_->workers.size());
}

void PowerTransform::AddPower(const float* input, double* power) {
  State& s = *state_;
  const auto threads = static_cast<unsigned>(s.workers.size());
  // Whole blocks of columns to a thread, so two never write one cache line of a row.
  const std::size_t blocks = (s.n2 + kColumnBlock - 1) / kColumnBlock;
  ForEachRange(blocks, threads, [&](std::size_t first, std::size_t end, unsigned t) {
    s.Columns(input, first * kColumnBlock, std::min(s.n2, end * kColumnBlock), s.workers[t]);
  });
  const std::size_t rowBlocks = (s.half() + kRowBlock - 1) / kRowBlock;
  ForEachRange(rowBlocks, threads, [&](std::size_t first, std::size_t end, unsigned t) {
    s.Rows(power, first * kRowBlock, std::min(s.half(), end * kRowBlock), s.workers[t]);
  });
}

}  // namespace ktv
