#pragma once

// Waiting for the UI thread in GoogleTest. QtTest's QTRY_ macros report a
// time-out to QtTest's own log and return quietly, so a test using them passes
// when the wait fails; this gives back whether the condition came true.

#include <QTest>
#include <functional>

namespace ktv::test {

// Pumps events until done() holds or timeoutMs have passed; whether it held.
inline bool Eventually(const std::function<bool()>& done, int timeoutMs = 5000) {
  return QTest::qWaitFor(done, timeoutMs);
}

}  // namespace ktv::test
