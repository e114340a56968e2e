#include "acquisition/CheckedEdit.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QToolTip>
#include <algorithm>

namespace ktv {

namespace {

// The red of a field whose text cannot be used.
constexpr QRgb kRefusedBase = qRgb(255, 200, 200);
// The yellow of a field that refused a key: its text is used as it stands.
constexpr QRgb kKeyRefusedBase = qRgb(255, 245, 150);
// The orange of a field whose text is used but deserves a warning.
constexpr QRgb kWarningBase = qRgb(255, 215, 150);

QPoint BelowLeft(const QLineEdit* edit) {
  return edit->mapToGlobal(QPoint(0, edit->height()));
}

bool IsKeypadDecimal(const QKeyEvent& key) {
  return (key.modifiers() & Qt::KeypadModifier) != 0 &&
         (key.key() == Qt::Key_Comma || key.key() == Qt::Key_Period);
}

// Whether after holds every character of before, in order.
bool OnlyInserted(const QString& before, const QString& after) {
  qsizetype next = 0;
  for (const QChar ch : after) {
    if (next < before.size() && before[next] == ch) {
      ++next;
    }
  }
  return next == before.size() && after.size() > before.size();
}

bool LocaleWritesDecimalComma() {
  return QLocale().decimalPoint() == QStringLiteral(",");
}

}  // namespace

CheckedEdit::CheckedEdit(QLineEdit* edit, EditCheck check)
    : QObject(edit),
      edit_(edit),
      check_(std::move(check)),
      normalPalette_(edit->palette()),
      normalTip_(edit->toolTip()),
      typedText_(edit->text()) {
  if (check_.typedChar) {
    edit_->installEventFilter(this);
  }
  connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // Typing on keeps what the refused key left out; the mark goes with the first
    // correction: a character removed, or the text replaced.
    if (!OnlyInserted(typedText_, text)) {
      refusedKeys_.clear();
    }
    typedText_ = text;
    Recheck();
  });
  Recheck();
}

bool CheckedEdit::Valid() const {
  return check_.valid(edit_->text().toStdString());
}

void CheckedEdit::ForgetRefusedKeys() {
  refusedKeys_.clear();
  Recheck();
}

void CheckedEdit::ShowRefusal() {
  edit_->setFocus(Qt::OtherFocusReason);
  QToolTip::showText(BelowLeft(edit_), edit_->toolTip(), edit_);
}

// Red wins: Start refuses such a text, so nothing is used unseen. Otherwise a refused key is
// shown while it lasts, then a warning.
void CheckedEdit::Recheck() {
  const std::string text = edit_->text().toStdString();
  QRgb base = 0;
  QString tip = normalTip_;
  if (!check_.valid(text)) {
    base = kRefusedBase;
    tip = check_.invalidTip;
  } else {
    const QString warning = check_.warning ? check_.warning(text) : QString();
    QStringList lines;
    if (!refusedKeys_.isEmpty()) {
      base = kKeyRefusedBase;
      lines << QStringLiteral("Not typed: %1").arg(refusedKeys_) << check_.refusedTip;
    }
    if (!warning.isEmpty()) {
      base = base != 0 ? base : kWarningBase;
      lines << warning;
    }
    if (!lines.isEmpty()) {
      tip = lines.join(QLatin1Char('\n'));
    }
  }
  const QString state = QString::number(base) + QLatin1Char('\n') + tip;
  if (state == shownState_) {
    return;
  }
  shownState_ = state;
  edit_->setToolTip(tip);
  if (base == 0) {
    edit_->setPalette(normalPalette_);
    return;
  }
  QPalette marked = normalPalette_;
  // A disabled field keeps its grey: its text is not used.
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    marked.setColor(group, QPalette::Base, QColor::fromRgb(base));
  }
  edit_->setPalette(marked);
}

bool CheckedEdit::CharRefused(QChar ch) const {
  return ch.isPrint() &&
         (ch.unicode() > 0x7f || !check_.typedChar(static_cast<char>(ch.unicode())));
}

bool CheckedEdit::Refused(const QString& typed) const {
  return std::any_of(typed.begin(), typed.end(), [this](QChar ch) { return CharRefused(ch); });
}

void CheckedEdit::MarkRefused(const QString& typed) {
  for (const QChar ch : typed) {
    const QString quoted = QStringLiteral("\"%1\"").arg(ch);
    if (CharRefused(ch) && !refusedKeys_.contains(quoted)) {
      refusedKeys_ += (refusedKeys_.isEmpty() ? QString() : QStringLiteral(" ")) + quoted;
    }
  }
  Recheck();
  QToolTip::showText(BelowLeft(edit_), check_.refusedTip, edit_);
}

bool CheckedEdit::TypedAsPoint(const QKeyEvent& key) {
  // The keypad's decimal key types "," in many layouts (German among them), and where the
  // locale writes a decimal comma so does the user: in a field whose point is "." either
  // means the point.
  const bool decimalKey =
      IsKeypadDecimal(key) || (key.text() == QStringLiteral(",") && LocaleWritesDecimalComma());
  if (!decimalKey || key.text() == QStringLiteral(".") || !check_.typedChar('.')) {
    return false;
  }
  QKeyEvent point(QEvent::KeyPress, Qt::Key_Period, key.modifiers(), QStringLiteral("."),
                  key.isAutoRepeat(), static_cast<quint16>(key.count()));
  QCoreApplication::sendEvent(edit_, &point);
  return true;
}

// Keys and an input method's committed text are filtered: a paste or a drop comes in whole
// and is marked, so the user sees what arrived instead of losing part of it.
bool CheckedEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched != edit_) {
    return QObject::eventFilter(watched, event);
  }
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // With Ctrl, Alt or Meta a key is a shortcut (Ctrl+V pastes), not a character.
    if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0) {
      return QObject::eventFilter(watched, event);
    }
    if (TypedAsPoint(*key)) {
      return true;
    }
    if (Refused(key->text())) {
      MarkRefused(key->text());
      return true;
    }
  } else if (event->type() == QEvent::InputMethod) {
    const auto* input = static_cast<QInputMethodEvent*>(event);
    if (Refused(input->commitString())) {
      // The composition still ends as the input method says; only its text is dropped.
      QInputMethodEvent withoutCommit(input->preeditString(), input->attributes());
      QCoreApplication::sendEvent(edit_, &withoutCommit);
      MarkRefused(input->commitString());
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace ktv
