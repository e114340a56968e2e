/*
 * Makes a Qt application that needs no display, unless the process already has one.
 */
#include "cli/OffscreenApplication.h"

#include <cstdlib>

namespace ktv {

std::unique_ptr<QGuiApplication> OffscreenApplication() {
  if (QGuiApplication::instance() != nullptr) {
    return nullptr;
  }
  // Must come before the constructor, which reads it.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QGuiApplication keeps using argc and argv, so they must outlive it.
  static int argc = 1;
  static char name[] = "ktv58";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace ktv
