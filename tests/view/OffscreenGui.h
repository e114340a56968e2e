#pragma once

// The application object the drawing tests draw under, without a display.

#include <cstdlib>

#include <QGuiApplication>

namespace ktv::test {

// Once a process; later calls find it there.
inline void EnsureOffscreenGui() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "drawing_test";
  static char* argv[] = {name, nullptr};
  if (QGuiApplication::instance() == nullptr) {
    static QGuiApplication app(argc, argv);
  }
}

}  // namespace ktv::test
