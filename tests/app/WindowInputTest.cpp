#include <gtest/gtest.h>

#include <QClipboard>
#include <QInputMethodEvent>
#include <QTest>
#include <QToolTip>
#include <clocale>

#include "tests/app/Eventually.h"
#include "tests/app/WindowFixture.h"

namespace ktv {
namespace {

using test::Window;

class WindowInput : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(w.ShowActive()); }
  void UseThreshold() {
    w.ui().triggerBox->click();
    ASSERT_TRUE(w.ui().thresholdEdit->isEnabled());
    w.ui().thresholdEdit->setFocus();
    w.ui().thresholdEdit->selectAll();
  }
  bool Red(const QLineEdit* edit) {
    return edit->palette().color(QPalette::Active, QPalette::Base) == QColor(255, 200, 200);
  }
  Window w;
};

// Under a German locale the comma is the decimal separator the user types.
class GermanWindowInput : public WindowInput {
 protected:
  void SetUp() override {
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
      GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    WindowInput::SetUp();
  }
  void TearDown() override {
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, "C");
  }
};

// The main keyboard's comma types the point, as the keypad's decimal key does, so "1,5"
// is 1.5 V; the point still types itself.
TEST_F(GermanWindowInput, TheDecimalCommaTypesThePoint) {
  UseThreshold();
  QLineEdit* edit = w.ui().thresholdEdit;
  QToolTip::hideText();
  QTest::keyClicks(edit, "-1,5");
  EXPECT_EQ(edit->text(), "-1.5");
  EXPECT_FALSE(QToolTip::isVisible()) << "nothing was refused";
  EXPECT_EQ(edit->palette().color(QPalette::Active, QPalette::Base),
            w.ui().countEdit->palette().color(QPalette::Active, QPalette::Base))
      << "no mark";
  EXPECT_DOUBLE_EQ(w.window->ReadThresholdFromPanel(), -1.5);
  edit->clear();
  QTest::keyClicks(edit, "2.5");
  EXPECT_EQ(edit->text(), "2.5");
}

// Under the C locale the comma is refused, and the field keeps the mark of it: yellow, the
// tooltip naming the key, after the hint has gone and while more keys follow.
TEST_F(WindowInput, ARefusedCommaLeavesAMarkThatOutlivesTheHint) {
  UseThreshold();
  QLineEdit* edit = w.ui().thresholdEdit;
  QTest::keyClicks(edit, "1,5");
  EXPECT_EQ(edit->text(), "15");
  QToolTip::hideText();
  EXPECT_EQ(edit->palette().color(QPalette::Active, QPalette::Base), QColor(255, 245, 150));
  EXPECT_TRUE(edit->toolTip().startsWith("Not typed: \",\"\n"));
  EXPECT_FALSE(Red(edit));
  EXPECT_EQ(w.window->panel->RefusedInput(), nullptr) << "Start runs with the text as it stands";
}

// An input method (a Japanese one in full-width mode) hands over whole texts:
// each is checked as typed keys are, and one with a character no number can
// hold is dropped with the hint.
// The keypad's decimal key types "," under a German layout; in the threshold
// it types the point, so "1,5" typed fast on the keypad is 1.5 V, not 15 V.
TEST_F(GermanWindowInput, TheKeypadsDecimalKeyTypesThePoint) {
  UseThreshold();
  QLineEdit* edit = w.ui().thresholdEdit;
  QToolTip::hideText();
  QTest::keyClick(edit, Qt::Key_1, Qt::KeypadModifier);
  QTest::keyClick(edit, ',', Qt::KeypadModifier);
  QTest::keyClick(edit, Qt::Key_5, Qt::KeypadModifier);
  EXPECT_EQ(edit->text(), "1.5");
  EXPECT_FALSE(QToolTip::isVisible());
  edit->clear();
  QTest::keyClicks(edit, "2", Qt::KeypadModifier);
  QTest::keyClick(edit, '.', Qt::KeypadModifier);  // the key of other layouts
  QTest::keyClicks(edit, "5", Qt::KeypadModifier);
  EXPECT_EQ(edit->text(), "2.5");
  EXPECT_DOUBLE_EQ(w.window->ReadThresholdFromPanel(), 2.5);
}

TEST_F(WindowInput, AnInputMethodsTextIsRefusedAsTypedKeysAre) {
  UseThreshold();
  QLineEdit* edit = w.ui().thresholdEdit;
  const auto commit = [&](const QString& text) {
    QToolTip::hideText();
    QInputMethodEvent composing(text, {});
    QApplication::sendEvent(edit, &composing);
    QInputMethodEvent committed;
    committed.setCommitString(text);
    QApplication::sendEvent(edit, &committed);
  };
  edit->clear();
  commit("1.5");
  EXPECT_EQ(edit->text(), "1.5");
  EXPECT_FALSE(QToolTip::isVisible());
  for (const QString& refused :
       {QString("1,5"), QString::fromUtf8("\uFF11\uFF0E\uFF15"), QString::fromUtf8("\u4E00")}) {
    commit(refused);
    EXPECT_EQ(edit->text(), "1.5") << refused.toStdString();
    EXPECT_TRUE(QToolTip::isVisible()) << refused.toStdString();
    EXPECT_TRUE(QToolTip::text().contains("the decimal point is \".\""));
  }
  commit("e2");
  EXPECT_EQ(edit->text(), "1.5e2");
  EXPECT_DOUBLE_EQ(w.window->ReadThresholdFromPanel(), 150.0);
}

TEST_F(WindowInput, PastedTextThatIsNoNumberIsMarkedAndStartRefusesWithTheFieldFocused) {
  UseThreshold();
  QGuiApplication::clipboard()->setText("abc");
  QTest::keyClick(w.ui().thresholdEdit, Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(w.ui().thresholdEdit->text(), "abc") << "a paste arrives whole";
  EXPECT_TRUE(Red(w.ui().thresholdEdit));

  w.ui().searchButton->setFocus();
  w.ui().startButton->click();
  EXPECT_FALSE(w.window->runState.running);
  EXPECT_TRUE(w.ui().startButton->isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), w.ui().thresholdEdit);
  EXPECT_EQ(w.ui().thresholdEdit->text(), "abc") << "nothing replaced";
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), "Not a number: volts such as 1.5, -0.25 or 2.5e-3");
  EXPECT_TRUE(w.dialogs.messages.empty());

  // A count out of range is refused the same way, before the threshold.
  w.ui().countEdit->setText("2000000");
  QTest::keyClick(w.window.get(), Qt::Key_F5);
  EXPECT_FALSE(w.window->runState.running);
  EXPECT_EQ(QApplication::focusWidget(), w.ui().countEdit);
  EXPECT_TRUE(Red(w.ui().countEdit));
  EXPECT_EQ(w.ui().countEdit->text(), "2000000");
}

TEST_F(WindowInput, TheStepperStepsFromTheTypedCount) {
  QLineEdit* edit = w.ui().countEdit;
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, "1000001");
  EXPECT_EQ(w.ui().totalTimeEdit->text(), "");
  QTest::keyClick(edit, Qt::Key_Up);
  EXPECT_EQ(edit->text(), "1000000");
  EXPECT_EQ(w.ui().totalTimeEdit->text(), "20 S");
  edit->selectAll();
  QTest::keyClicks(edit, "0");
  QTest::keyClick(edit, Qt::Key_Down);
  EXPECT_EQ(edit->text(), "1");
  EXPECT_FALSE(Red(edit));
}

}  // namespace
}  // namespace ktv
