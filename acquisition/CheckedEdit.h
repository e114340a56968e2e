#pragma once

// A line edit checked as the user works in it. A character that no valid text can hold is
// refused at the key or as an input method hands it over, with a hint beside the field, and
// the field keeps a mark of it (yellow, and a tooltip naming the key) until the text is next
// corrected (a character removed, or the text replaced): a refused key leaves a text that is
// still used, so it must never pass unseen, not even when more keys follow.
// Where the locale's decimal separator is a comma, the main keyboard's comma types the point
// (as the keypad's decimal key does everywhere). A text that is not valid, pasted or half
// typed, turns the field red with a tooltip saying what is wanted, and a valid text that
// deserves a warning turns it orange with the warning as its tooltip.

#include <QObject>
#include <QPalette>
#include <QString>
#include <functional>
#include <string>

class QKeyEvent;
class QLineEdit;

namespace ktv {

struct EditCheck {
  // Characters the user may type; null lets every key through.
  std::function<bool(char)> typedChar;
  std::function<bool(const std::string&)> valid;
  QString invalidTip;  // the tooltip while the text is not valid
  QString refusedTip;  // shown when a typed character is refused
  // A warning about a valid text, for its tooltip; empty: none. Null: never any.
  std::function<QString(const std::string&)> warning;
};

class CheckedEdit : public QObject {
 public:
  CheckedEdit(QLineEdit* edit, EditCheck check);

  bool Valid() const;
  QLineEdit* Edit() const { return edit_; }
  // Shows why the text is refused: the field gets the focus and its tooltip.
  void ShowRefusal();
  // Checks the text again: what the warning depends on beside the text has changed.
  void Recheck();
  // The program has written the text: what a refused key left out no longer applies.
  void ForgetRefusedKeys();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A character no valid text can hold; editing and shortcut keys are none.
  bool CharRefused(QChar ch) const;
  // True when typed, a key's or an input method's text, holds such a character.
  bool Refused(const QString& typed) const;
  // Keeps the mark of a refused key and shows the hint.
  void MarkRefused(const QString& typed);
  // Sends the key again as the point; false when it is not a decimal key to turn.
  bool TypedAsPoint(const QKeyEvent& key);

  QLineEdit* edit_;
  EditCheck check_;
  QPalette normalPalette_;
  QString normalTip_;
  QString typedText_;    // the text as it stood at the last change
  QString refusedKeys_;  // the refused characters since the last correction
  QString shownState_;   // what the field shows now: its tooltip and colour, as one key
};

}  // namespace ktv
