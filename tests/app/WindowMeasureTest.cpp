// The window's measuring: cursor B by its keys and by Shift with the mouse, drawn in its
// own colour and gone without a trace; markers by M, kept beside the file and drawn in the
// band; the readouts and the spectrum of what is on screen.

#include <gtest/gtest.h>

#include <QAction>
#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/MeasureTools.h"
#include "files/WaveformFile.h"
#include "tests/app/Eventually.h"
#include "tests/app/WindowFixture.h"
#include "tests/files/TempFolder.h"
#include "tests/view/measure/MeasureFixtures.h"
#include "view/ViewMapping.h"
#include "view/render/PlotExport.h"
#include "view/render/PlotStyle.h"

namespace ktv {
namespace {

class WindowMeasure : public ::testing::Test {
 protected:
  // A 25 Hz square wave at 1 kHz a sample, 4000 samples, from its file as a user opens it.
  void SetUp() override {
    path = folder.Path("square.zdw");
    const std::vector<double> square = test::Square(4000, 40, 10, 1.0, 3.0);
    SampleStore store;
    std::copy(square.begin(), square.end(), store.data());
    AcquisitionSettings settings;
    settings.clockDivider = 50;
    settings.sampleCount = 4000;
    std::string message;
    ASSERT_TRUE(WriteWaveformFile(path, settings, store.data(), message, SyncMode::kUnsynced));
    ASSERT_TRUE(w.ShowActive());
    ASSERT_TRUE(w.window->OpenFile(path));
    ASSERT_TRUE(w.window->runState.settings.hasData);
  }

  MeasureTools& measure() { return *w.window->measure; }
  const PlotGeometry& g() { return w.window->runState.geometry; }
  int Column(uint64_t sample) { return SampleToColumn(g(), w.window->runState.zoom, sample); }
  QImage Image() { return w.window->SnapshotImage().convertToFormat(QImage::Format_RGB32); }
  // A key to the main window, made active again: the measuring windows take the focus.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    if (QApplication::activeWindow() != w.window.get()) {
      QApplication::setActiveWindow(w.window.get());
      ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.get()));
    }
    QTest::keyClick(w.window.get(), key, modifiers);
  }
  void Mouse(QEvent::Type type, int x, Qt::KeyboardModifiers modifiers) {
    const QPoint p(x, (g().plotRect.top + g().plotRect.bottom) / 2);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(p), QPointF(w.window->mapToGlobal(p)), button, buttons,
                      modifiers);
    QApplication::sendEvent(w.window.get(), &event);
  }

  test::TempFolder folder;
  std::string path;
  test::Window w;
};

TEST_F(WindowMeasure, CursorBByItsKeysDrawnInItsColourAndGoneWithoutATrace) {
  const QImage before = Image();
  Key(Qt::Key_B, Qt::ControlModifier);
  ASSERT_EQ(measure().b(), std::optional<uint64_t>(0));  // at the cursor
  Key(Qt::Key_End);
  EXPECT_EQ(w.window->runState.cursor.cursorSample, 3999u);
  EXPECT_EQ(measure().b(), std::optional<uint64_t>(0));  // the cursor's keys leave B
  Key(Qt::Key_Right, Qt::ShiftModifier);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(measure().b(), std::optional<uint64_t>(2));
  EXPECT_EQ(w.window->runState.cursor.cursorSample, 3999u);
  Key(Qt::Key_Home, Qt::ShiftModifier);
  EXPECT_EQ(measure().b(), std::optional<uint64_t>(0));

  // B's line down the plot in its own colour, its mark in the band above; the cursor's own
  // line stays red.
  const QImage shown = Image();
  const int xb = Column(0);
  const int mid = (g().plotRect.top + g().plotRect.bottom) / 2;
  EXPECT_EQ(shown.pixel(xb, mid + 7), kCursorBBlue);
  EXPECT_EQ(shown.pixel(xb, g().markerRect.top), kCursorBBlue);
  EXPECT_EQ(shown.pixel(Column(3999), mid + 7), kCursorRed);

  // The cursor passing over B and on: B's line and mark are mended where the cursor's were
  // erased, at every step.
  measure().PlaceB(5);
  Key(Qt::Key_Home);
  for (int i = 0; i < 30; ++i) {
    Key(Qt::Key_Right);
    const int apart = std::abs(Column(w.window->runState.cursor.cursorSample) - Column(5));
    if (apart != 0) {
      EXPECT_EQ(Image().pixel(Column(5), mid + 7), kCursorBBlue) << i;
    }
    if (apart > kMarkerSize) {  // the cursor's marker is drawn over B's
      EXPECT_EQ(Image().pixel(Column(5) - kMarkerSize / 2, g().markerRect.top), kCursorBBlue) << i;
    }
  }

  // Hidden again with the cursor back where it was: the picture as before, pixel for pixel.
  Key(Qt::Key_B, Qt::ControlModifier);
  EXPECT_FALSE(measure().b());
  Key(Qt::Key_Home);
  EXPECT_EQ(Image(), before);
  // Without B its keys do nothing, and Shift never moves the cursor.
  Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_FALSE(measure().b());
  EXPECT_EQ(w.window->runState.cursor.cursorSample, 0u);
}

// However B moves, the window's picture is the one a full redraw draws: B shown and hidden
// by Ctrl+B, stepped across the cursor and a marker by its keys, dragged, sent to the far
// end (the view follows) and onto the frame there, and home again.
TEST_F(WindowMeasure, EveryMoveOfBLeavesThePictureOfAFullRedraw) {
  w.window->OnZoomIn();
  w.window->OnZoomIn();
  ASSERT_EQ(VisibleLength(w.window->runState.zoom), 1000u);
  for (int i = 0; i < 20; ++i) {
    Key(Qt::Key_Right);
  }
  w.dialogs.textAnswers.push_back(std::string("Edge"));
  Key(Qt::Key_M);
  ASSERT_EQ(measure().markerList().markers(), (std::vector<Marker>{{20, "Edge"}}));
  Key(Qt::Key_Left);
  const auto shiftKey = [&](Qt::Key key, int times) {
    return [=, this] {
      for (int i = 0; i < times; ++i) {
        Key(key, Qt::ShiftModifier);
      }
    };
  };
  const struct {
    const char* name;
    std::function<void()> move;
    std::optional<uint64_t> b;
  } moves[] = {
      {"shown", [&] { Key(Qt::Key_B, Qt::ControlModifier); }, 19},
      {"across the marker", shiftKey(Qt::Key_Right, 3), 22},
      {"back across the cursor", shiftKey(Qt::Key_Left, 6), 16},
      {"dragged",
       [&] {
         Mouse(QEvent::MouseButtonPress, Column(5), Qt::ShiftModifier);
         Mouse(QEvent::MouseMove, Column(60), Qt::ShiftModifier);
         Mouse(QEvent::MouseMove, Column(19), Qt::ShiftModifier);
         Mouse(QEvent::MouseButtonRelease, Column(19), Qt::ShiftModifier);
       },
       19},
      {"to the end", shiftKey(Qt::Key_End, 1), 3999},
      {"onto the frame", shiftKey(Qt::Key_Right, 1), 4000},
      {"off it", shiftKey(Qt::Key_Left, 2), 3998},
      {"home", shiftKey(Qt::Key_Home, 1), 0},
      {"hidden", [&] { Key(Qt::Key_B, Qt::ControlModifier); }, std::nullopt},
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(m.name);
    m.move();
    ASSERT_EQ(measure().b(), m.b);
    const QImage moved = Image();
    w.window->RedrawAll();
    ASSERT_EQ(moved, Image());
  }
}

TEST_F(WindowMeasure, ShiftWithAClickOrADragPlacesB) {
  const int x1 = g().plotRect.left + 100;
  const int x2 = g().plotRect.left + 300;
  Mouse(QEvent::MouseButtonPress, x1, Qt::ShiftModifier);
  EXPECT_EQ(measure().b(), ColumnToSample(g(), w.window->runState.zoom, x1));
  Mouse(QEvent::MouseMove, x2, Qt::ShiftModifier);
  EXPECT_EQ(measure().b(), ColumnToSample(g(), w.window->runState.zoom, x2));
  Mouse(QEvent::MouseButtonRelease, x2, Qt::ShiftModifier);
  EXPECT_EQ(w.window->runState.cursor.cursorSample, 0u);  // the cursor stayed
  EXPECT_FALSE(w.window->runState.cursor.cursorDragging);
  // A plain click still moves the cursor, and leaves B.
  Mouse(QEvent::MouseButtonPress, x1, Qt::NoModifier);
  Mouse(QEvent::MouseButtonRelease, x1, Qt::NoModifier);
  EXPECT_EQ(w.window->runState.cursor.cursorSample,
            ColumnToSample(g(), w.window->runState.zoom, x1));
  EXPECT_EQ(measure().b(), ColumnToSample(g(), w.window->runState.zoom, x2));
}

TEST_F(WindowMeasure, TheReadoutsAndTheSpectrumOfWhatIsOnScreen) {
  measure().ShowReadouts();
  Key(Qt::Key_B, Qt::ControlModifier);
  measure().PlaceB(399);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  ASSERT_TRUE(test::Eventually([&] { return !measure().readouts().busy(); }));
  EXPECT_EQ(measure().readouts().text(Readout::kSamples), "401");
  EXPECT_EQ(measure().readouts().text(Readout::kFrequency), "25.0000 Hz");
  EXPECT_EQ(measure().readouts().text(Readout::kDutyCycle), "25.0000 %");
  EXPECT_EQ(measure().readouts().text(Readout::kDeltaTime), "0.4 S");  // in the recording's unit
  // The cursor moved: measured again.
  Key(Qt::Key_Right);
  ASSERT_TRUE(test::Eventually([&] { return !measure().readouts().busy(); }));
  EXPECT_EQ(measure().readouts().text(Readout::kSamples), "400");

  // The spectrum of A to B: 25 Hz and its odd harmonics.
  measure().ShowSpectrum();
  ASSERT_TRUE(test::Eventually([&] { return !measure().spectrum().busy(); }));
  const Spectrum& s = measure().spectrum().spectrum();
  ASSERT_FALSE(s.levels.empty()) << measure().spectrum().caption();
  EXPECT_LE(std::fabs(s.peakHz() - 25.0), s.binHz);
  EXPECT_NE(measure().spectrum().caption().find("square.zdw: 0.001 S to 0.4 S"), std::string::npos)
      << measure().spectrum().caption();
  // Without B: the view's, here the whole recording.
  Key(Qt::Key_B, Qt::ControlModifier);
  ASSERT_TRUE(test::Eventually([&] { return !measure().spectrum().busy(); }));
  EXPECT_NE(measure().spectrum().caption().find("square.zdw: 0 S to 3.999 S"), std::string::npos)
      << measure().spectrum().caption();

  // Another file while they measure: what they read is let go first, and the new one measured.
  Key(Qt::Key_B, Qt::ControlModifier);
  measure().spectrum().ShowSelection(Selection{0, 3999});
  ASSERT_TRUE(w.window->OpenFile(path));
  EXPECT_FALSE(measure().b());
  ASSERT_TRUE(test::Eventually([&] { return !measure().spectrum().busy(); }));
  EXPECT_NE(measure().spectrum().caption().find("square.zdw: 0 S to 3.999 S"), std::string::npos)
      << measure().spectrum().caption();
}

TEST_F(WindowMeasure, MarkersByMKeptBesideTheFileAndDrawnInTheBand) {
  w.dialogs.textAnswers.push_back(std::string("Rise"));
  for (int i = 0; i < 40; ++i) {
    Key(Qt::Key_Right);
  }
  Key(Qt::Key_M);
  ASSERT_EQ(w.dialogs.textQuestions.size(), 1u);
  EXPECT_EQ(w.dialogs.textQuestions[0].second, "M1");
  EXPECT_EQ(test::ReadBytes(path + ".markers"), "ktv58-markers 1\n40\tRise\n");
  const int x = Column(40);
  const int band = g().markerBandRect.bottom;
  Key(Qt::Key_Home);  // the cursor's own marker out of the way
  EXPECT_EQ(Image().pixel(x, band - 5), kNamedMarkerOrange);

  // Opened again: the marker comes back from its file, and the list jumps to it.
  ASSERT_TRUE(w.window->OpenFile(path));
  EXPECT_EQ(measure().markerList().markers(), (std::vector<Marker>{{40, "Rise"}}));
  EXPECT_EQ(Image().pixel(x, band - 5), kNamedMarkerOrange);
  measure().markerList().list()->setCurrentRow(0);
  measure().markerList().JumpToChosen();
  EXPECT_EQ(w.window->runState.cursor.cursorSample, 40u);

  // Cancelled: nothing more.
  Key(Qt::Key_M);
  EXPECT_EQ(test::ReadBytes(path + ".markers"), "ktv58-markers 1\n40\tRise\n");
  // A damaged file is said once, and left as it is.
  test::WriteBytes(path + ".markers", "not markers\n");
  const std::size_t said = w.dialogs.messages.size();
  ASSERT_TRUE(w.window->OpenFile(path));
  ASSERT_EQ(w.dialogs.messages.size(), said + 1);
  EXPECT_NE(w.dialogs.messages.back().text.find("square.zdw.markers"), std::string::npos)
      << w.dialogs.messages.back().text;
  EXPECT_EQ(test::ReadBytes(path + ".markers"), "not markers\n");
  EXPECT_TRUE(measure().markerList().locked());
}

// The plot exported by Ctrl+Shift+E, read back by Qt's PNG reader, librsvg's rsvg-convert,
// poppler's pdftoppm and pdftotext: the window's own pixels on top of the PNG, the same
// plot as vectors in the others, the caption strip naming the file, the cursors and what
// is measured between them.
TEST_F(WindowMeasure, ThePictureExportedAsPngSvgAndPdfWithItsCaption) {
  Key(Qt::Key_B, Qt::ControlModifier);
  measure().PlaceB(400);
  for (int i = 0; i < 120; ++i) {
    Key(Qt::Key_Right);
  }
  const QRect area = PlotPictureArea(w.window->Scene());
  const QImage window = w.window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
  const int mid = (g().plotRect.top + g().plotRect.bottom) / 2 - area.top() + 7;
  const int xa = Column(120) - area.left();
  const int xb = Column(400) - area.left();
  for (const char* name : {"plot.png", "plot.svg", "plot.pdf"}) {
    w.dialogs.answers.push_back(folder.Path(name));
    Key(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
  }
  ASSERT_TRUE(w.dialogs.messages.empty()) << w.dialogs.messages[0].text;

  const QImage png =
      QImage(QString::fromStdString(folder.Path("plot.png"))).convertToFormat(QImage::Format_RGB32);
  ASSERT_GT(png.height(), window.height());
  EXPECT_EQ(png.width(), window.width());
  EXPECT_EQ(png.copy(0, 0, window.width(), window.height()), window);

  const std::string svgPng = folder.Path("svg.png");
  const std::string pdfPng = folder.Path("pdf");
  ASSERT_EQ(
      std::system(("rsvg-convert '" + folder.Path("plot.svg") + "' -o '" + svgPng + "'").c_str()),
      0);
  ASSERT_EQ(std::system(("pdftoppm -r 72 -png -singlefile '" + folder.Path("plot.pdf") + "' '" +
                         pdfPng + "'")
                            .c_str()),
            0);
  for (const std::string& read : {svgPng, pdfPng + ".png"}) {
    SCOPED_TRACE(read);
    const QImage vector =
        QImage(QString::fromStdString(read)).convertToFormat(QImage::Format_RGB32);
    // pdftoppm rounds the page's points up to whole pixels.
    EXPECT_NEAR(vector.width(), png.width(), 1);
    EXPECT_NEAR(vector.height(), png.height(), 1);
    // The cursors where the window has them, in their colours.
    EXPECT_EQ(vector.pixel(xa, mid), kCursorRed);
    EXPECT_EQ(vector.pixel(xb, mid), kCursorBBlue);
    EXPECT_EQ(window.pixel(xa, mid), kCursorRed);
    EXPECT_EQ(window.pixel(xb, mid), kCursorBBlue);
  }
  const std::string texts = folder.Path("texts");
  ASSERT_EQ(
      std::system(("pdftotext -layout '" + folder.Path("plot.pdf") + "' '" + texts + "'").c_str()),
      0);
  const std::string pdfText = test::ReadBytes(texts);
  for (const char* line : {"square.zdw", "Cursor 0.12 S", "Frequency 25.0000 Hz"}) {
    EXPECT_NE(pdfText.find(line), std::string::npos) << line << "\n" << pdfText;
  }
  EXPECT_NE(pdfText.find("Samples A\u2013B 281"), std::string::npos) << pdfText;
  const std::string svg = test::ReadBytes(folder.Path("plot.svg"));
  EXPECT_NE(svg.find(">Cursor 0.12 S  3.00000 V<"), std::string::npos);

  // A name of another kind is refused, and nothing is written.
  w.dialogs.answers.push_back(folder.Path("plot.jpg"));
  Key(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(w.dialogs.messages.size(), 1u);
  EXPECT_NE(w.dialogs.messages[0].text.find(".png, .svg or .pdf"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder.Path("plot.jpg")));
  // A folder that is not there: the write's failure is said.
  w.dialogs.answers.push_back(folder.Path("gone/plot.png"));
  Key(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(w.dialogs.messages.size(), 2u);
  EXPECT_NE(w.dialogs.messages[1].text.find("gone/plot.png"), std::string::npos);
}

TEST_F(WindowMeasure, TheKeysAreNamedOnTheirActions) {
  std::vector<std::pair<std::string, std::string>> named;
  for (const QAction* action : w.window->actions()) {
    if (!action->text().isEmpty()) {
      named.emplace_back(action->text().toStdString(), action->shortcut().toString().toStdString());
    }
  }
  EXPECT_NE(std::find(named.begin(), named.end(),
                      std::pair<std::string, std::string>{"Cursor B", "Ctrl+B"}),
            named.end());
  EXPECT_NE(std::find(named.begin(), named.end(),
                      std::pair<std::string, std::string>{"Add Marker...", "M"}),
            named.end());
}

}  // namespace
}  // namespace ktv
