#pragma once

// A tooltip for a part of a window that is drawn, not a widget (the status banner): its
// text comes from a function when the mouse rests there, and follows it while shown, so a
// value that changes on its own (a run's signal range) is not left standing stale.

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>
#include <functional>

class QWidget;

namespace ktv {

class AreaToolTip : public QObject {
 public:
  // area in owner's coordinates; an empty text shows no tooltip.
  AreaToolTip(QWidget* owner, const QRect& area, std::function<QString()> text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Show(const QString& text);
  void Follow();

  QWidget* owner_;
  QRect area_;
  std::function<QString()> text_;
  QPoint globalPos_;
  QString shown_;
  QTimer follow_;
};

}  // namespace ktv
