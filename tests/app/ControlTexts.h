#pragma once

// Every text a control of the window shows, against the room the style leaves it for text,
// measured with the control's own font metrics: the items of the three lists, the widest
// texts the program writes into the edits and readouts, and the trigger box's caption. At
// whatever scale the test program runs.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOption>
#include <string>
#include <vector>

#include "app/CaptionFit.h"
#include "app/CtestDlg.h"
#include "files/SettingsText.h"
#include "numtext/NumberFormat.h"
#include "ui_CtestDlg.h"
#include "view/CursorReadout.h"
#include "view/Statistics.h"
#include "view/ViewMapping.h"

namespace ktv::test {

inline int TextRoom(const QComboBox& list) {
  return ListTextRoom(list);
}

// The width an edit shows its text in: its contents, less its text margins and the two
// pixels the line edit keeps on either side.
inline int TextRoom(const QLineEdit& edit) {
  QStyleOptionFrame option;
  option.initFrom(&edit);
  option.lineWidth =
      edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
  const QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
  const QMargins margins = edit.textMargins();
  return contents.width() - margins.left() - margins.right() - 2 * 2;
}

inline int TextRoom(const QLabel& label) {
  return label.contentsRect().width();
}

inline int TextRoom(const QCheckBox& box) {
  QStyleOptionButton option;
  option.initFrom(&box);
  option.text = box.text();
  return box.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &box).width();
}

// The widest texts each edit and readout is given: counts and times at every clock, the
// volts of signals and thresholds as far as the instrument reads (about 11 V).
inline std::vector<QString> CountTexts() {
  return {QStringLiteral("1000000"), QStringLiteral("888888")};
}
inline std::vector<QString> TimeTexts(bool cursor) {
  std::vector<QString> texts;
  for (int i = 0; i < kClockItemCount; ++i) {
    const int32_t divider = ClockDividerFromIndex(i);
    for (const int32_t count : {1000000, 999999, 888888, 77777}) {
      std::string text = FormatTotalTime(divider, static_cast<uint32_t>(count));
      // An edge clock's cursor has no time: the readout is left alone.
      if (!cursor || CursorTimeText(divider, count, static_cast<uint32_t>(count - 1), text)) {
        texts.push_back(QString::fromStdString(text));
      }
    }
  }
  return texts;
}
inline std::vector<QString> VoltTexts(bool unit) {
  std::vector<QString> texts;
  for (const double volts : {-11.88888, -8.88888, 22.88888}) {
    texts.push_back(QString::fromStdString(unit ? FormatVolts(volts) : FormatFixed(volts, 5)));
  }
  return texts;
}

template <typename Control>
void ExpectTextsFit(const Control& control, const std::vector<QString>& texts) {
  const int room = TextRoom(control);
  for (const QString& text : texts) {
    EXPECT_LE(control.fontMetrics().horizontalAdvance(text), room)
        << control.objectName().toStdString() << ": \"" << text.toStdString() << "\" in " << room
        << " pixels";
  }
}

inline std::vector<QString> Items(const QComboBox& list) {
  std::vector<QString> items;
  for (int i = 0; i < list.count(); ++i) {
    items.push_back(list.itemText(i));
  }
  return items;
}

// The serial list is measured with what a Search has put in it.
inline void ExpectEveryControlTextFits(CtestDlg& window) {
  Ui::CtestDlg& ui = window.Controls();
  ExpectTextsFit(*ui.clockList, Items(*ui.clockList));
  std::vector<QString> triggers;
  for (int i = 0; i < kTriggerItemCount; ++i) {
    triggers.push_back(QString::fromUtf8(TriggerItemText(i)));
  }
  ExpectTextsFit(*ui.triggerList, triggers);
  ExpectTextsFit(*ui.serialList, Items(*ui.serialList));
  ExpectTextsFit(*ui.countEdit, CountTexts());
  ExpectTextsFit(*ui.totalTimeEdit, TimeTexts(false));
  ExpectTextsFit(*ui.thresholdEdit, VoltTexts(false));
  ExpectTextsFit(*ui.timeReadout, TimeTexts(true));
  for (const QLabel* readout : {ui.voltageReadout, ui.dcReadout, ui.acReadout, ui.maxReadout,
                                ui.minReadout, ui.peakReadout}) {
    ExpectTextsFit(*readout, VoltTexts(true));
  }
  ExpectTextsFit(*ui.triggerBox, {ui.triggerBox->text()});
}

}  // namespace ktv::test
