/*
 * Shows a selection's spectrum: takes it on the job's thread, then draws it and lets the user read
 * it with a cursor. A new selection or window choice goes through Take, which hands the job copies
 * of what it needs; the result comes back through Taken, which sets the spectrum, caption and
 * cursor together and repaints. Until then the previous picture stays. The picture keeps no state
 * of its own and draws from the pane's fields, so whatever changes them must also call update.
 */
#include "app/SpectrumPane.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "files/FileMessages.h"
#include "view/measure/MeasureText.h"
#include "view/render/PlotStyle.h"
#include "view/render/SpectrumDrawing.h"

namespace ktv {

namespace {

// The window functions in the order offered, flat top first: amplitudes are what a user
// reads off a spectrum first.
constexpr SpectrumWindow kChoices[] = {SpectrumWindow::kFlatTop, SpectrumWindow::kHann,
                                       SpectrumWindow::kBlackmanHarris,
                                       SpectrumWindow::kRectangular};
// Same order and length as kChoices: the combo box index chosen from these texts is used to index
// that array.
constexpr const char* kChoiceTexts[] = {"Flat top", "Hann", "Blackman-Harris", "Rectangular"};

// What one job brings back from its thread; error counts only when read is false.
struct Taking {
  Spectrum spectrum;
  bool read = true;
  FileError error;
};

}  // namespace

// The picture itself: drawn from the pane's spectrum at the widget's size.
class SpectrumPane::Picture final : public QWidget {
 public:
  explicit Picture(SpectrumPane& pane) : QWidget(&pane), pane_(pane) {
    setMinimumSize(480, 300);
    // The pane takes the keys: a click here gives it the focus.
    setFocusPolicy(Qt::NoFocus);
  }

  // Worked out afresh for painting and for clicks alike, so a click is matched to the same
  // geometry that was drawn, even after a resize.
  SpectrumLayout Layout() const { return MakeSpectrumLayout(rect(), Shown(), MakePlotFont()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const Spectrum* shown = Shown();
    DrawSpectrum(painter, Layout(), SpectrumView{shown, pane_.cursorBin_, pane_.caption_},
                 MakePlotFont());
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      pane_.setFocus();
      pane_.PlaceCursorAt(static_cast<int>(event->position().x()));
    }
  }

 private:
  // Null when there are no levels, as before the first result or after a failed read; the caption
  // is then all the drawing gets.
  const Spectrum* Shown() const {
    return pane_.spectrum_.levels.empty() ? nullptr : &pane_.spectrum_;
  }

  SpectrumPane& pane_;
};

// Qt::Window keeps this a separate top-level window even with a parent. Picture's constructor only
// stores the reference to the pane, whose later fields are not built yet.
SpectrumPane::SpectrumPane(QWidget* parent)
    : QWidget(parent, Qt::Window),
      windowChoice_(new QComboBox(this)),
      picture_(new Picture(*this)) {
  setWindowTitle(QStringLiteral("Spectrum"));
  for (const char* text : kChoiceTexts) {
    windowChoice_->addItem(QString::fromUtf8(text));
  }
  windowChoice_->setToolTip(QStringLiteral("The window the samples are taken through"));
  auto* choiceRow = new QHBoxLayout;
  choiceRow->addWidget(new QLabel(QStringLiteral("Window"), this));
  choiceRow->addWidget(windowChoice_);
  choiceRow->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(choiceRow);
  layout->addWidget(picture_, 1);
  // Connected after the items are added, since adding the first one already changes the current
  // index.
  connect(windowChoice_, &QComboBox::currentIndexChanged, this, [this] { Take(); });
  caption_ = kNotMeasured;
  setFocusPolicy(Qt::StrongFocus);
}

SpectrumPane::~SpectrumPane() {
  // The job reads workspace_ and reports to this object, so it is stopped while both still exist.
  job_.Cancel();
}

QWidget* SpectrumPane::picture() const {
  return picture_;
}

SpectrumWindow SpectrumPane::window() const {
  // The index is -1 when nothing is selected; clamped, that gives the flat top window.
  return kChoices[std::clamp(windowChoice_->currentIndex(), 0, 3)];
}

void SpectrumPane::SetRecording(const SampleSource* source, const SampleClock& clock,
                                std::string name) {
  // Must come first: a running job still reads the old source, and its result would otherwise be
  // captioned with the new name and clock.
  job_.Cancel();
  source_ = source;
  clock_ = clock;
  name_ = std::move(name);
  selection_ = Selection{};
  spectrum_ = Spectrum{};
  cursorBin_.reset();
  caption_ = source_ ? name_ : std::string(kNotMeasured);
  picture_->update();
}

void SpectrumPane::ShowSelection(const Selection& selection) {
  selection_ = selection;
  Take();
}

void SpectrumPane::Take() {
  if (source_ == nullptr) {
    return;
  }
  // Copied to locals so that the job's thread reads none of the pane's fields while the UI thread
  // may change them. The workspace is the exception, lent by pointer for the length of the job.
  const SampleSource* source = source_;
  const SampleClock clock = clock_;
  const Selection selection = selection_;
  SpectrumSettings settings;
  settings.window = window();
  SpectrumWorkspace* workspace = &workspace_;
  job_.Start<Taking>(
      [=](const std::atomic<bool>& cancel) {
        Taking taking;
        SpectrumSettings cancellable = settings;
        // The cancel flag belongs to the job and is only known here, so it is set on a copy of the
        // settings.
        cancellable.cancel = &cancel;
        taking.read = ComputeSpectrum(*source, clock, selection, cancellable, taking.spectrum,
                                      taking.error, *workspace);
        return taking;
      },
      [this](Taking taking) {
        // A successful read passes an empty error, so Taken needs to test only the message.
        Taken(std::move(taking.spectrum), taking.read ? FileError{} : taking.error);
      });
}

void SpectrumPane::Taken(Spectrum spectrum, const FileError& error) {
  spectrum_ = std::move(spectrum);
  if (error.message != nullptr) {
    // Drops partial levels, so that a failed read leaves only its reason.
    spectrum_ = Spectrum{};
    spectrum_.reason = FileErrorCause(FileAccess::kRead, name_, error);
  }
  // selection_ and window() are still those the job was started with, since changing either starts
  // another job in its place.
  caption_ = SpectrumCaption(name_, clock_, source_->count(), selection_, window(), spectrum_);
  if (spectrum_.levels.empty()) {
    cursorBin_.reset();
  } else if (!cursorBin_ || *cursorBin_ >= spectrum_.levels.size()) {
    // A cursor is kept by its bin number when the new spectrum still has that bin. With 513
    // levels, bin 512 stays, while bin 900 moves to the peak, as does a cursor not yet set.
    cursorBin_ = spectrum_.peakBin;
  }
  picture_->update();
}

std::string SpectrumPane::peakText() const {
  return SpectrumPeakReadout(spectrum_.levels.empty() ? nullptr : &spectrum_);
}

std::string SpectrumPane::cursorText() const {
  return SpectrumCursorReadout(spectrum_.levels.empty() ? nullptr : &spectrum_, cursorBin_);
}

void SpectrumPane::PlaceCursorAt(int x) {
  if (!spectrum_.levels.empty()) {
    MoveCursor(SpectrumBinAt(picture_->Layout(), spectrum_, x));
  }
}

void SpectrumPane::MoveCursor(std::optional<std::size_t> bin) {
  // An empty bin takes the cursor away; the arrow keys then do nothing until a click or a new
  // spectrum sets it again.
  cursorBin_ = bin;
  picture_->update();
}

void SpectrumPane::keyPressEvent(QKeyEvent* event) {
  if (spectrum_.levels.empty() || !cursorBin_) {
    QWidget::keyPressEvent(event);
    return;
  }
  // Cannot wrap below zero, as empty levels returned above.
  const std::size_t last = spectrum_.levels.size() - 1;
  const std::size_t at = *cursorBin_;
  switch (event->key()) {
    case Qt::Key_Left:
      // The bin is unsigned: stepping left from 0 would wrap to a huge number.
      MoveCursor(at == 0 ? 0 : at - 1);
      break;
    case Qt::Key_Right:
      MoveCursor(std::min(last, at + 1));
      break;
    case Qt::Key_Home:
      MoveCursor(0);
      break;
    case Qt::Key_End:
      MoveCursor(last);
      break;
    default:
      QWidget::keyPressEvent(event);
  }
}

}  // namespace ktv
