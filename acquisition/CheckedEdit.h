#pragma once

// A line edit checked as the user works in it: a character that no valid text
// can hold is refused at the key or as an input method hands it over (with a
// hint beside the field), and a text that is not valid, pasted or half typed,
// turns the field red with a tooltip saying what is wanted. A valid text shows
// the field as it always looks.

#include <QObject>
#include <QPalette>
#include <QString>
#include <functional>
#include <string>

class QLineEdit;

namespace ktv {

struct EditCheck {
  // Characters the user may type; null lets every key through.
  std::function<bool(char)> typedChar;
  std::function<bool(const std::string&)> valid;
  QString invalidTip;  // the tooltip while the text is not valid
  QString refusedTip;  // shown when a typed character is refused
};

class CheckedEdit : public QObject {
 public:
  CheckedEdit(QLineEdit* edit, EditCheck check);

  bool Valid() const;
  QLineEdit* Edit() const { return edit_; }
  // Shows why the text is refused: the field gets the focus and its tooltip.
  void ShowRefusal();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Recheck();
  // True when typed, a key's or an input method's text, holds a character no valid text can.
  bool Refused(const QString& typed) const;

  QLineEdit* edit_;
  EditCheck check_;
  QPalette normalPalette_;
  QString normalTip_;
  bool marked_ = false;
};

}  // namespace ktv
