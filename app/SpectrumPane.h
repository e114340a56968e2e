#pragma once

// The spectrum of a selection in a window of its own: the window function to choose (flat
// top first, the one for amplitudes), the picture view/render/SpectrumDrawing draws (the
// tool's too) with its peak readout, and a cursor of its own with its readout: a click in the
// picture puts it on that column's bin, Left and Right step it a bin, Home and End go to the
// ends. The spectrum is taken on a thread of its own (MeasureJob), so a long selection never
// holds the main window up; a new selection, window function or recording replaces it.

#include <QComboBox>
#include <QWidget>
#include <cstddef>
#include <optional>
#include <string>

#include "app/MeasureJob.h"
#include "files/SampleSource.h"
#include "numtext/SampleClock.h"
#include "view/measure/Selection.h"
#include "view/measure/Spectrum.h"

namespace ktv {

class SpectrumPane final : public QWidget {
 public:
  explicit SpectrumPane(QWidget* parent = nullptr);
  ~SpectrumPane() override;

  // The recording to take spectra of, named in the picture; null: none. The source is read
  // on the pane's thread until the next call, which waits for it.
  void SetRecording(const SampleSource* source, const SampleClock& clock, std::string name);
  // Takes the spectrum of these samples of the recording.
  void ShowSelection(const Selection& selection);

  const Spectrum& spectrum() const { return spectrum_; }
  SpectrumWindow window() const;
  std::optional<std::size_t> cursorBin() const { return cursorBin_; }
  // The picture's first line and readouts, as drawn.
  std::string caption() const { return caption_; }
  std::string peakText() const;
  std::string cursorText() const;
  // A spectrum is being taken.
  bool busy() const { return job_.running(); }
  QComboBox* windowChoice() const { return windowChoice_; }
  QWidget* picture() const;

  // The picture's cursor moved to the bin at that x of the picture (a click).
  void PlaceCursorAt(int x);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  class Picture;

  void Take();
  void Taken(Spectrum spectrum, const FileError& error);
  void MoveCursor(std::optional<std::size_t> bin);

  QComboBox* windowChoice_;
  Picture* picture_;
  const SampleSource* source_ = nullptr;
  SampleClock clock_;
  std::string name_;
  Selection selection_;
  Spectrum spectrum_;
  std::string caption_;
  std::optional<std::size_t> cursorBin_;
  SpectrumWorkspace workspace_;  // the job's alone while it runs
  MeasureJob job_;
};

}  // namespace ktv
