/*
 * Turns one opened recording into a Python object: its properties, its samples as numpy arrays, a
 * summary, a min/max envelope and exports to other formats. The methods reach the file through
 * file(), which raises ValueError once the recording is closed. Reads, summaries and envelopes
 * then let Python's lock go, take mutex_, and look at file_ again, because another thread may have
 * closed it in between. They note the outcome in plain locals and raise only after both locks are
 * back in their normal state. Summary and Envelope share one index, built on demand, while exports
 * open a reader of their own from the stored path.
 */
#include "python/PyRecording.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <system_error>
#include <vector>

#include "files/CacheFolder.h"
#include "files/IndexCache.h"
#include "files/RecordingExport.h"
#include "files/SampleFileReader.h"
#include "files/SampleWriter.h"
#include "files/SettingsText.h"
#include "numtext/NumberFormat.h"
#include "python/Arguments.h"
#include "python/PythonTypes.h"
#include "view/ColumnCache.h"
#include "view/RecordingSummary.h"
#include "view/SampleIndexBuilder.h"
#include "view/open/RecordingIndex.h"

namespace ktv::python {

namespace {

// Enough for any screen, and a bound on what a typing error can ask for.
constexpr int64_t kMostEnvelopeColumns = 1 << 24;

// Samples [start, stop) of count, Python's defaults for None; ValueError outside.
void ReadRange(const py::object& start, const py::object& stop, int64_t count, int64_t& first,
               int64_t& end) {
  // For a recording of 10 samples, None and None give 0 and 10, and 10 and 10 is an accepted empty
  // range. A start of 4 with a stop of 3 is refused, and so is a stop of 11. The test below covers
  // the order and the upper end, so the lower end rests on ReadIndex.
  first = start.is_none() ? 0 : ReadIndex(start, "start");
  end = stop.is_none() ? count : ReadIndex(stop, "stop");
  if (first > end || end > count) {
    throw py::value_error("start and stop must hold 0 <= start <= stop <= " + FormatInt(count) +
                          ", not " + FormatInt(first) + " and " + FormatInt(end));
  }
}

// Another thread closed the recording while this one waited for it.
void RaiseIfClosed(bool closed) {
  // file() makes the first test, before Python's lock is let go. This second one judges what was
  // seen under mutex_.
  if (closed) {
    throw py::value_error("the recording is closed");
  }
}

// The mapping under a numpy array: unmapped when the last array that uses it goes.
struct Mapping {
  // The page-aligned address mmap returned, which may lie before the first sample; munmap needs
  // this one, not the array's data pointer.
  void* base = nullptr;
  // Counts the bytes skipped before the first sample as well as the samples themselves.
  std::size_t length = 0;
};

// Wraps the stored samples in a read-only array without copying them. Any encoding other than
// kFloat32 is taken as 8-byte little-endian doubles, so the caller must have ruled out everything
// but the two float encodings. The caller must also hold Python's lock, since arrays and a capsule
// are made here.
py::object MapSamples(int fd, uint64_t offset, const SampleFormat& format, int64_t count) {
  const bool narrow = format.encoding == SampleEncoding::kFloat32;
  const py::dtype type = narrow ? py::dtype("<f4") : py::dtype("<f8");
  const std::size_t bytes = narrow ? 4 : 8;
  // mmap refuses a length of zero, so an empty recording gets an ordinary empty array, read-only
  // like a mapped one.
  if (count == 0) {
    py::array empty(type, std::vector<py::ssize_t>{0});
    empty.attr("setflags")(py::arg("write") = false);
    return empty;
  }
  // mmap takes only file offsets that are a multiple of the page size, so the mapping starts at
  // the page holding the first sample and the array skips ahead. With 4096-byte pages and an
  // offset of 5000, start is 4096 and skip is 904; ten doubles then need a length of 984.
  const auto page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  const uint64_t start = offset / page * page;
  const auto skip = static_cast<std::size_t>(offset - start);
  const std::size_t length = skip + static_cast<std::size_t>(count) * bytes;
  // The mapping stays valid after fd is closed, which is what lets an array outlive Close().
  void* base = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(start));
  if (base == MAP_FAILED) {
    throw std::system_error(errno, std::generic_category(), "cannot map the recording");
  }
  // The capsule owns the mapping and becomes the array's base object. numpy keeps it alive for the
  // array and for views made from it, so the pages are unmapped only after the last of them is
  // gone.
  const py::capsule owner(new Mapping{base, length}, [](void* held) {
    const auto* mapping = static_cast<Mapping*>(held);
    ::munmap(mapping->base, mapping->length);
    delete mapping;
  });
  // Passing a base makes pybind11 wrap the memory as it is; without one it would copy every sample
  // into a new array.
  py::array samples(type, {static_cast<py::ssize_t>(count)}, {static_cast<py::ssize_t>(bytes)},
                    static_cast<const char*>(base) + skip, owner);
  // The pages are mapped with PROT_READ only, so a write through the array would crash the
  // process. With the flag cleared, numpy raises an error instead.
  samples.attr("setflags")(py::arg("write") = false);
  return samples;
}

}  // namespace

// The path is converted while Python's lock is still held, because it comes from a Python object.
// It is kept for error messages and for Export, which opens the file again by name.
PyRecording::PyRecording(const py::object& path) : path_(ReadPath(path)) {
  FileError error;
  {
    // Opening may have to wait for the disk, so other Python threads run meanwhile. The object is
    // still being built and no other thread can reach it, so mutex_ is not needed here.
    py::gil_scoped_release release;
    file_ = OpenRecordingFile(path_, error);
  }
  // Raised outside the block above, since building the Python exception needs Python's lock back.
  if (file_ == nullptr) {
    RaiseFileError(FileErrorMessage(FileAccess::kRead, path_, error), error, path_);
  }
}

// The way to the file for callers that hold Python's lock. Close() changes file_ only with that
// lock held, so the reference stays good until the caller lets the lock go; after that, file_ must
// be tested again under mutex_.
const RecordingFile& PyRecording::file() const {
  if (file_ == nullptr) {
    throw py::value_error("the recording is closed");
  }
  return *file_;
}

// A negative divider has no rate and gives None, zero means the file carries a rate of its own,
// and a positive one divides the base rate. The division is done in double, so a rate that is not
// whole keeps its fraction.
py::object PyRecording::rate() const {
  const RecordingInfo& info = file().info();
  if (info.clockDivider < 0) {
    return py::none();
  }
  return py::float_(info.clockDivider == 0 ? double(info.rateHz)
                                           : double(kBaseRateHz) / info.clockDivider);
}

// Only a divider of zero gives None. A negative one still goes to ClockText, so an edge clock has
// a name here although rate() has no number for it.
py::object PyRecording::clock() const {
  const RecordingInfo& info = file().info();
  return info.clockDivider == 0 ? py::object(py::none()) : py::str(ClockText(info.clockDivider));
}

py::object PyRecording::trigger() const {
  const uint8_t mode = file().info().triggerMode;
  return mode == 0 ? py::object(py::none()) : py::str(TriggerText(mode));
}

// The switch has no default, so a compiler can warn when a kind is added. Until a case is written
// for it, such a kind would be reported as "zdw".
std::string PyRecording::kind() const {
  switch (file().kind()) {
    case RecordingKind::kWav:
      return "wav";
    case RecordingKind::kSigrok:
      return "sr";
    case RecordingKind::kWaveform:
      break;
  }
  return "zdw";
}

py::object PyRecording::note() const {
  return file().note().empty() ? py::object(py::none()) : py::str(file().note());
}

py::object PyRecording::serial() const {
  const std::string& serial = file().info().serial;
  return serial.empty() ? py::object(py::none()) : py::str(serial);
}

py::object PyRecording::start() const {
  const std::optional<int64_t>& seconds = file().info().startUtcSeconds;
  if (!seconds) {
    return py::none();
  }
  // The time zone is passed explicitly, because fromtimestamp without one gives local time in a
  // datetime that carries no zone.
  const py::object datetime = py::module_::import("datetime");
  return datetime.attr("datetime")
      .attr("fromtimestamp")(*seconds, datetime.attr("timezone").attr("utc"));
}

py::object PyRecording::samples() {
  // Asked for before the kept array is looked at, so a closed recording raises ValueError here
  // even when samples_ is set.
  const RecordingFile& recording = file();
  if (samples_) {
    return samples_;
  }
  int fd = -1;
  uint64_t offset = 0;
  SampleFormat format;
  // Being stored in one place is not enough: the encoding must also be one that MapSamples has a
  // numpy type for. Everything else is converted to doubles by Read.
  if (recording.StoredInPlace(fd, offset, format) &&
      (format.encoding == SampleEncoding::kFloat32 ||
       format.encoding == SampleEncoding::kFloat64)) {
    samples_ = MapSamples(fd, offset, format, recording.count());
  } else {
    py::array_t<double> read = Read(py::none(), py::none());
    // The same array is handed to every later caller, so it is made read-only; otherwise one
    // script's change would show up in another's samples.
    read.attr("setflags")(py::arg("write") = false);
    samples_ = std::move(read);
  }
  return samples_;
}

// Always returns a new array, so the caller may change it freely. It works for recordings that can
// be mapped too.
py::array_t<double> PyRecording::Read(const py::object& start, const py::object& stop) {
  int64_t first = 0;
  int64_t end = 0;
  ReadRange(start, stop, file().count(), first, end);
  // The array is made while Python's lock is held, and only the raw pointer is used once the lock
  // is let go.
  py::array_t<double> samples(static_cast<py::ssize_t>(end - first));
  double* out = samples.mutable_data();
  FileError error;
  bool read = false;
  bool closed = false;
  {
    // Python's lock goes first and mutex_ is taken second. On leaving the block they unwind in
    // reverse, so mutex_ is already free when this thread waits for Python's lock again.
    py::gil_scoped_release release;
    const std::lock_guard lock(mutex_);
    closed = file_ == nullptr;
    read = !closed && file_->Read(first, static_cast<std::size_t>(end - first), out, error);
  }
  // Tested before the read's result, because a closed recording also leaves read false, with
  // nothing in error to explain it.
  RaiseIfClosed(closed);
  if (!read) {
    RaiseFileError(FileErrorMessage(FileAccess::kRead, path_, error), error, path_);
  }
  return samples;
}

// Needs mutex_ held and file_ not null, since it uses both the file and the shared index. The
// index counts as finished when it covers as many samples as the file, so later calls return at
// once. On false the caller raises from error.
bool PyRecording::IndexedLocked(FileError& error) {
  if (index_.count() == static_cast<uint64_t>(file_->count())) {
    return true;
  }
  // As the window and ktv58 render index a file, so a notebook's next open of a long one
  // finds its index ready, and theirs is found here.
  const IndexCache cache(CacheFolder());
  return IndexRecordingFile(*file_, WantsIndex(file_->count()) ? &cache : nullptr, index_,
                            IndexBuildOptions{}, error) == IndexBuildResult::kDone;
}

py::object PyRecording::Summary() {
  file();
  RecordingStatistics statistics;
  FileError error;
  bool summed = false;
  bool closed = false;
  {
    py::gil_scoped_release release;
    const std::lock_guard lock(mutex_);
    closed = file_ == nullptr;
    // Up to the two passes' million samples the index is no help; beyond, it is kept.
    const auto count = closed ? 0 : static_cast<uint64_t>(file_->count());
    // The order of the tests matters: file_ may be used only when not closed, and the index is
    // made only for a count above kTwoPassSummarySamples. A recording of exactly that many samples
    // is still summed without it, and the null pointer passed below says so.
    summed = !closed && (count <= kTwoPassSummarySamples || IndexedLocked(error)) &&
             SummarizeRecording(*file_, count, count <= kTwoPassSummarySamples ? nullptr : &index_,
                                statistics, error);
  }
  RaiseIfClosed(closed);
  if (!summed) {
    RaiseFileError(FileErrorMessage(FileAccess::kRead, path_, error), error, path_);
  }
  return MakeSummary(statistics);
}

py::tuple PyRecording::Envelope(const py::object& start, const py::object& stop,
                                const py::object& columns) {
  int64_t first = 0;
  int64_t end = 0;
  ReadRange(start, stop, file().count(), first, end);
  const int64_t n = ReadCount(columns, "columns");
  // Checked before anything is allocated. At the limit of 16,777,216 columns each array takes 128
  // MiB, and the count still fits the int32_t it is cast to below.
  if (n > kMostEnvelopeColumns) {
    throw py::value_error("columns " + FormatInt(n) + " is more than " +
                          FormatInt(kMostEnvelopeColumns));
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  py::array_t<double> low(static_cast<py::ssize_t>(n));
  py::array_t<double> high(static_cast<py::ssize_t>(n));
  double* lows = low.mutable_data();
  double* highs = high.mutable_data();
  // A column that gets no samples is never reported to the callback, so NaN has to be there
  // beforehand.
  std::fill_n(lows, n, nan);
  std::fill_n(highs, n, nan);
  FileError error;
  bool reduced = false;
  bool closed = false;
  {
    py::gil_scoped_release release;
    const std::lock_guard lock(mutex_);
    closed = file_ == nullptr;
    // Runs without Python's lock, so it touches only the raw arrays. The test on k also keeps
    // writes inside them: with 10 samples in 4 columns, sample 8 goes to round(3.2) = 3, but
    // sample 9 goes to round(3.6) = 4, one past the end.
    const auto column = [&](int32_t k, const SampleExtremes& e, double) {
      // The half column past the last is the window's too, and it never draws it.
      if (k < n && !e.allNaN()) {
        lows[k] = e.low;
        highs[k] = e.high;
      }
    };
    // The index comes first because the reduction reads from it; if either step fails, error holds
    // the reason.
    reduced = !closed && IndexedLocked(error) &&
              ReduceViewColumns(static_cast<uint64_t>(first), static_cast<uint64_t>(end - first),
                                static_cast<int32_t>(n), *file_, &index_, column, error);
  }
  RaiseIfClosed(closed);
  if (!reduced) {
    RaiseFileError(FileErrorMessage(FileAccess::kRead, path_, error), error, path_);
  }
  return py::make_tuple(low, high);
}

void PyRecording::Export(const std::string& target, bool csv, bool time, bool header) const {
  // Called only for its closed test. The export uses its own reader, so it needs no mutex_ and
  // does not hold up reads of this object.
  file();
  // With csv set the target's extension is not looked at, so to_csv writes CSV under any name.
  const SampleFileKind kind =
      csv ? SampleFileKind::kCsv : ReadFileKind(target, ".csv .wav .sr .zdw");
  SampleFileOptions options;
  options.csvTime = time;
  options.csvHeader = header;
  SampleFileReader input;
  ExportFailure failure;
  std::string unfit;
  bool done = false;
  {
    // Three outcomes leave this block: the source could not be opened (failure filled in), the
    // format cannot hold the recording (unfit holds the text), or the export ran and done tells
    // how it went. They are raised below, with Python's lock back.
    py::gil_scoped_release release;
    FileError error;
    if (!input.Open(path_, error)) {
      failure.access = FileAccess::kRead;
      failure.error = error;
    } else if (unfit = ExportUnfit(kind, input, false); unfit.empty()) {
      const std::atomic<int32_t> never{0};
      done = ExportRecording(input, kind, options, target, never, failure);
    }
  }
  if (!unfit.empty()) {
    throw py::value_error(unfit);
  }
  if (!done) {
    // The exception's path names the file that failed: the source for a read, the target for
    // anything else.
    const bool reading = failure.access == FileAccess::kRead;
    RaiseFileError(ExportFailureMessage(failure, path_, target), failure.error,
                   reading ? path_ : target);
  }
}

void PyRecording::ToCsv(const py::object& path, bool time, bool header) const {
  Export(ReadPath(path), true, time, header);
}

// A .csv name given here gets neither the time column nor the header line; ToCsv is the way to ask
// for them.
void PyRecording::Save(const py::object& path) const {
  Export(ReadPath(path), false, false, false);
}

void PyRecording::Close() {
  // Declared outside the block so that the file is destroyed only after mutex_ is free. A second
  // call moves an empty pointer and changes nothing.
  std::unique_ptr<RecordingFile> closing;
  {
    py::gil_scoped_release release;
    // Waits for a read, summary or envelope in another thread to finish, so the file never goes
    // while one of them uses it.
    const std::lock_guard lock(mutex_);
    // With Python's lock too: the properties look at the file holding only that one. No
    // thread waits for Python's lock while it holds this one's.
    const py::gil_scoped_acquire python;
    closing = std::move(file_);
  }
}

void BindRecording(py::module_& module) {
  using py::arg;
  // __exit__ returns None, so an exception raised inside the with block goes on to the script
  // after the file is let go.
  py::class_<PyRecording>(module, "Recording", R"doc(
A recording opened by ktv58.open: a .zdw waveform file, a WAV (float 32 or 64 bits, or
16- or 24-bit PCM with its full scale stored) or a sigrok session, of any length. Nothing
is read until asked for; close() (or the end of a with block) lets the file go, and arrays
already taken from samples stay valid.
)doc")
      .def_property_readonly("rate", &PyRecording::rate,
                             "Samples per second (float); None for an edge clock.")
      .def_property_readonly("count", &PyRecording::count, "The number of samples.")
      .def_property_readonly("clock", &PyRecording::clock,
                             "The instrument's clock as the window names it (\"50kHz\", "
                             "\"Edge-On\"); None for a file at a rate of its own.")
      .def_property_readonly("trigger", &PyRecording::trigger,
                             "The trigger it was recorded with (\"Level-H\"), or None.")
      .def_property_readonly("threshold", &PyRecording::threshold,
                             "The trigger's threshold in volts, as the file stores it.")
      .def_property_readonly("kind", &PyRecording::kind, "\"zdw\", \"wav\" or \"sr\".")
      .def_property_readonly("description", &PyRecording::description,
                             "What the file is, in English.")
      .def_property_readonly("note", &PyRecording::note,
                             "Set when the file holds fewer samples than its header counts "
                             "and the whole samples there were opened instead; else None.")
      .def_property_readonly("serial", &PyRecording::serial,
                             "The serial number of the instrument it was recorded with, or "
                             "None.")
      .def_property_readonly("start", &PyRecording::start,
                             "When the recording started (a datetime in UTC), or None.")
      .def_property_readonly("samples", &PyRecording::samples, R"doc(
The samples in volts as a read-only numpy array.

Where the file stores them as numpy can take them, the array maps the file without a copy:
a .zdw file and a 64-bit float WAV as float64, a 32-bit float WAV (and a sigrok session of
one stored piece) as float32. Like numpy.memmap, touching a part of it that another program
has cut off the file raises SIGBUS, which ends Python. Anything else (a deflated sigrok
session, integer PCM) is read into memory once, as float64: for a long one, read the part
you need with read(start, stop) instead.
)doc")
      .def("read", &PyRecording::Read, arg("start") = py::none(), arg("stop") = py::none(),
           R"doc(
Samples start to stop - 1 in volts, a float64 copy, from a recording of any kind and length
(start 0 and stop count when None). A file cut short while it is open raises FileError.
)doc")
      .def("summary", &PyRecording::Summary, R"doc(
The Summary of the whole recording: its count, DC average, AC rms (the standard deviation,
n - 1), maximum, minimum and peak to peak in volts, the numbers ktv58 info and the window
show. Exact at the printed digit for any length (up to 1,000,000 samples summed in two
passes as the window always has, beyond that in double-double sums from the index, which
comes from the window's cache as for envelope).
)doc")
      .def("envelope", &PyRecording::Envelope, arg("start"), arg("stop"), arg("columns"),
           R"doc(
The minimum and maximum of each of columns columns over samples start to stop - 1, as two
float64 arrays of volts (low, high), for plotting a recording of any length fast.

Samples go to columns as the window maps them (sample i of the view to column
round(i * columns / (stop - start))), and each pair is that column's extremes before the
window's drawing joins and clamps them; the samples past the middle of the last column,
which the window does not draw either, are left out. A column without samples (fewer
samples than columns), or with none but NaN, is NaN; other NaNs are left aside. The first
call on a recording of more than 1,000,000 samples takes its index from the cache the window
keeps ($XDG_CACHE_HOME/ktv58, else ~/.cache/ktv58) when it holds one for exactly this file,
else indexes it on every core and keeps the index there; after that only the samples where
a column's edge cuts a block of the index are read.
)doc")
      .def("to_csv", &PyRecording::ToCsv, arg("path"), py::kw_only(), arg("time") = false,
           arg("header") = false, R"doc(
Writes the recording as CSV, as ktv58 export does: "%.5f" CR LF a sample; time adds a first
column with the sample's time in seconds (the sample index for an edge clock), header a line
naming the columns. The file is replaced only by a complete one.
)doc")
      .def("save", &PyRecording::Save, arg("path"), R"doc(
Writes the recording in the format path's extension names, as ktv58 export does: .csv,
.wav (32-bit float), .sr (sigrok session), .zdw (a waveform file, 1 to 1,000,000 samples).
ValueError for any other name, as the tool refuses it, and when the format cannot hold the
recording (a WAV needs a whole rate).
)doc")
      .def("close", &PyRecording::Close, "Lets the file go.")
      .def_property_readonly("closed", &PyRecording::closed, "Whether close() was called.")
      .def("__enter__", [](PyRecording& self) -> PyRecording& { return self; })
      .def("__exit__", [](PyRecording& self, const py::args&) { self.Close(); })
      .def("__len__", &PyRecording::count);
  // The class binds no constructor, so this function is how a script gets a Recording; Python owns
  // the object it returns.
  module.def(
      "open", [](const py::object& path) { return std::make_unique<PyRecording>(path); },
      arg("path"), R"doc(
Opens a recording of any kind the window opens, chosen by its content: a .zdw waveform file,
a WAV or a sigrok session (.sr), of any length. A file that is none of them, or is damaged,
raises FileError with ktv58 info's message.
)doc");
}

}  // namespace ktv::python
