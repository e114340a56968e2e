#include "app/AreaToolTip.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

namespace ktv {

namespace {

constexpr int kFollowMs = 250;

}  // namespace

AreaToolTip::AreaToolTip(QWidget* owner, const QRect& area, std::function<QString()> text)
    : QObject(owner), owner_(owner), area_(area), text_(std::move(text)) {
  follow_.setInterval(kFollowMs);
  connect(&follow_, &QTimer::timeout, this, [this] { Follow(); });
  owner_->installEventFilter(this);
}

bool AreaToolTip::eventFilter(QObject* watched, QEvent* event) {
  if (watched != owner_ || event->type() != QEvent::ToolTip) {
    return QObject::eventFilter(watched, event);
  }
  const auto* help = static_cast<QHelpEvent*>(event);
  if (!area_.contains(help->pos())) {
    return QObject::eventFilter(watched, event);
  }
  globalPos_ = help->globalPos();
  Show(text_());
  return true;
}

void AreaToolTip::Show(const QString& text) {
  shown_ = text;
  if (text.isEmpty()) {
    follow_.stop();
    QToolTip::hideText();
    return;
  }
  // Over the same area, a tooltip already shown only changes its text.
  QToolTip::showText(globalPos_, text, owner_, area_);
  follow_.start();
}

void AreaToolTip::Follow() {
  // Hidden by a move out of the area, a click or its own time-out: nothing to follow.
  if (!QToolTip::isVisible() || QToolTip::text() != shown_) {
    follow_.stop();
    return;
  }
  const QString text = text_();
  if (text != shown_) {
    Show(text);
  }
}

}  // namespace ktv
