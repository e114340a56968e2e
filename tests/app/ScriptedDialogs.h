/*
 * Stands in for the user in window tests: a call never waits for input, so a test queues its
 * answers first, triggers the command, then reads what was recorded. Each question is recorded
 * before its answer is taken from the front of that kind's own queue. Answers left over stay
 * queued for the next dialog of the same kind, and nothing here locks.
 */
#pragma once

// Message boxes and file dialogs answered by a script: records what the window
// asked and on which thread, and returns the queued paths (or cancel).

#include <QApplication>
#include <QThread>
#include <QWidget>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/UserDialogs.h"

namespace ktv::test {

struct ShownMessage {
  std::string text;
  std::string caption;
  MessageIcon icon = MessageIcon::None;
  // Taken at the moment of the call; false for a null owner as well as a hidden one.
  bool ownerVisible = false;
  bool onUiThread = false;
};

struct AskedFile {
  FileDialogRequest request;
  bool onUiThread = false;
};

class ScriptedDialogs final : public UserDialogs {
 public:
  void ShowMessage(QWidget* owner, const std::string& text, const std::string& caption,
                   MessageIcon icon) override {
    messages.push_back({text, caption, icon, owner != nullptr && owner->isVisible(), OnUi()});
  }
  SaveAnswer AskToSave(QWidget* owner, const std::string& text,
                       const std::string& caption) override {
    saveQuestions.push_back(
        {text, caption, MessageIcon::None, owner != nullptr && owner->isVisible(), OnUi()});
    if (saveAnswers.empty()) {
      return SaveAnswer::kCancel;
    }
    const SaveAnswer answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
  }
  std::optional<std::string> AskFilePath(QWidget*, const FileDialogRequest& request) override {
    files.push_back({request, OnUi()});
    // Runs after the request is recorded and before the queue is looked at, so the hook can still
    // queue the answer to this very dialog.
    if (whileAsking) {
      whileAsking();
    }
    if (answers.empty()) {
      return std::nullopt;
    }
    // A queued nullopt uses up its turn: {nullopt, "a.zdw"} cancels the first dialog, answers the
    // second with a.zdw and cancels the third.
    std::optional<std::string> answer = answers.front();
    answers.pop_front();
    return answer;
  }

  std::optional<std::string> AskText(QWidget*, const std::string& label, const std::string&,
                                     const std::string& suggested) override {
    // The unnamed third argument is not recorded.
    textQuestions.push_back({label, suggested});
    if (textAnswers.empty()) {
      return std::nullopt;
    }
    std::optional<std::string> answer = textAnswers.front();
    textAnswers.pop_front();
    return answer;
  }

  std::deque<std::optional<std::string>> answers;                  // nullopt = Cancel
  std::deque<std::optional<std::string>> textAnswers;              // none left: Cancel
  std::vector<std::pair<std::string, std::string>> textQuestions;  // label, suggested
  std::deque<SaveAnswer> saveAnswers;                              // none left: Cancel
  std::vector<ShownMessage> saveQuestions;
  std::function<void()> whileAsking;  // runs inside the dialog, on its thread
  std::vector<ShownMessage> messages;
  std::vector<AskedFile> files;

 private:
  // Needs a live QApplication, since qApp is null without one.
  static bool OnUi() { return QThread::currentThread() == qApp->thread(); }
};

}  // namespace ktv::test
