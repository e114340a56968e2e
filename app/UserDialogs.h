#pragma once

// Message boxes, file dialogs and a line of text asked for, behind one small interface so the
// window can be driven by a script in tests. Called on the UI thread only.

#include <optional>
#include <string>

class QWidget;

namespace ktv {

enum class MessageIcon { None, Error };

enum class SaveAnswer { kSave, kDiscard, kCancel };

struct FileDialogRequest {
  enum class Kind { Open, Save };
  Kind kind = Kind::Open;
  std::string filter;         // "ZDWファイル (*.zdw)"
  std::string defaultSuffix;  // "zdw": appended when the typed name has no extension
  std::string folder;         // where the dialog starts; empty: the system's choice
};

class UserDialogs {
 public:
  virtual ~UserDialogs() = default;
  // One OK button; caption and text as given.
  virtual void ShowMessage(QWidget* owner, const std::string& text, const std::string& caption,
                           MessageIcon icon) = 0;
  // The chosen full path, or nothing when the user cancelled.
  virtual std::optional<std::string> AskFilePath(QWidget* owner,
                                                 const FileDialogRequest& request) = 0;
  // Save, Discard and Cancel buttons; Escape or closing the box is Cancel.
  virtual SaveAnswer AskToSave(QWidget* owner, const std::string& text,
                               const std::string& caption) = 0;
  // One line of text, offered filled in; nothing when the user cancelled.
  virtual std::optional<std::string> AskText(QWidget* owner, const std::string& label,
                                             const std::string& caption,
                                             const std::string& suggested) = 0;
};

// The system's own boxes and dialogs. A save dialog asks before it replaces a file.
class QtUserDialogs final : public UserDialogs {
 public:
  void ShowMessage(QWidget* owner, const std::string& text, const std::string& caption,
                   MessageIcon icon) override;
  std::optional<std::string> AskFilePath(QWidget* owner, const FileDialogRequest& request) override;
  SaveAnswer AskToSave(QWidget* owner, const std::string& text,
                       const std::string& caption) override;
  std::optional<std::string> AskText(QWidget* owner, const std::string& label,
                                     const std::string& caption,
                                     const std::string& suggested) override;
};

// path with "." + suffix appended when its file name has no extension.
std::string WithDefaultExtension(const std::string& path, const std::string& suffix);

}  // namespace ktv
