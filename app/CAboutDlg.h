#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class CAboutDlg;
}

namespace ktv {

// The version box: the application icon, the program's name and version, OK.
class CAboutDlg : public QDialog {
 public:
  CAboutDlg(const QIcon& icon, QWidget* parent = nullptr);
  ~CAboutDlg() override;

  Ui::CAboutDlg& Controls() { return *ui_; }

 private:
  std::unique_ptr<Ui::CAboutDlg> ui_;
};

}  // namespace ktv
