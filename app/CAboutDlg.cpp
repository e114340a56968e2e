/*
 * Builds the version box from its generated form, then locks its size.
 */
#include "app/CAboutDlg.h"

#include "ui_CAboutDlg.h"

namespace ktv {

CAboutDlg::CAboutDlg(const QIcon& icon, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CAboutDlg>()) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(size());
  setWindowIcon(icon);
  ui_->iconLabel->setPixmap(icon.pixmap(32, 32));
}

// Defaulted here because unique_ptr can delete Ui::CAboutDlg only where that type is complete.
CAboutDlg::~CAboutDlg() = default;

}  // namespace ktv
