#pragma once

// The application object the drawing module draws under, made only where the process has
// none (a test that loads the module may have its own).

#include <memory>

#include <QGuiApplication>

namespace ktv {

// Null when there is one already. Drawing needs no display: the platform is set to
// offscreen, since one the user chose for other programs (xcb without a display) would abort.
std::unique_ptr<QGuiApplication> OffscreenApplication();

}  // namespace ktv
