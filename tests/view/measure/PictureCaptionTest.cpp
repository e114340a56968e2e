// The caption strip's lines in the readouts' own texts, with and without B, on an edge
// clock, and a read that fails.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/view/measure/MeasureFixtures.h"
#include "view/measure/PictureCaption.h"

namespace ktv {
namespace {

TEST(PictureCaption, TheFileTheCursorsAndWhatIsMeasuredBetweenThem) {
  // 25 Hz at 1 kHz a sample: 40 samples, 10 of them at 3 V over 1 V.
  const std::vector<double> square = test::Square(4000, 40, 10, 1.0, 3.0);
  const test::ReadOnlySamples source(square);
  std::vector<std::string> lines;
  FileError error;
  ASSERT_TRUE(MakeCaptionLines("sq.zdw", source, nullptr, SampleClock{50, 0}, 4000, 1000,
                               std::nullopt, lines, error));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "sq.zdw",
                       "Cursor 1 S  3.00000 V",
                       "Recording: DC [Average] 1.50000 V  AC [rms] 0.86613 V  Maximum 3.00000 V  "
                       "Minimum 1.00000 V  Peak to Peak 2.00000 V",
                       "Frequency 25.0000 Hz  Period 40.0000 mS  +Width 10.0000 mS  Duty Cycle "
                       "25.0000 %  Rise Time 800.000 uS  Fall Time 800.000 uS",
                   }));
  ASSERT_TRUE(MakeCaptionLines("sq.zdw", source, nullptr, SampleClock{50, 0}, 4000, 1000, 1020,
                               lines, error));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2],
            "B 1.02 S  1.00000 V  \u0394t 0.02 S  \u0394V -2.00000 V  1/\u0394t 50.0000 Hz  "
            "Samples A\u2013B 21");
  EXPECT_EQ(lines[3].substr(0, 19), "Selection A\u2013B: DC");
  // 21 samples, 10 high: half a period of timing, none measured.
  EXPECT_EQ(lines[4].substr(0, 13), "Frequency \u2014");

  // An edge clock has no times: the cursor names its sample.
  ASSERT_TRUE(MakeCaptionLines("e.zdw", source, nullptr, SampleClock{-1, 0}, 4000, 7, std::nullopt,
                               lines, error));
  EXPECT_EQ(lines[1], "Cursor sample 7  3.00000 V");
  // Nothing recorded: the file alone.
  ASSERT_TRUE(MakeCaptionLines("none.zdw", source, nullptr, SampleClock{1, 0}, 0, 0, std::nullopt,
                               lines, error));
  EXPECT_EQ(lines, std::vector<std::string>{"none.zdw"});
  // A read that fails fails the caption.
  const test::FailingSamples failing(square, 2000);
  EXPECT_FALSE(MakeCaptionLines("cut.zdw", failing, nullptr, SampleClock{50, 0}, 4000, 10,
                                std::nullopt, lines, error));
  EXPECT_TRUE(IsFileError(error, kFileReadError));
}

}  // namespace
}  // namespace ktv
