#pragma once

// The two ways a user closes the window: Escape, and the title bar's button
// or Alt+F4, which reach the window as a close event.

#include <QTest>
#include <functional>

#include "app/CtestDlg.h"

namespace ktv::test {

struct ClosePath {
  const char* name;
  std::function<void(CtestDlg&)> close;
};

inline const ClosePath kClosePaths[] = {
    {"Escape", [](CtestDlg& dlg) { QTest::keyClick(&dlg, Qt::Key_Escape); }},
    {"close button", [](CtestDlg& dlg) { dlg.close(); }},
};

}  // namespace ktv::test
