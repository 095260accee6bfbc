/*
 * Shows an application-modal message box without an icon and with one OK button, converting the
 * 936 message for Qt.
 */
#include "app/message_box.h"

#include <QMessageBox>
#include <QString>
#include <string>

#include "app/qt_text.h"

namespace srcpick {

void showMessage(std::string_view message) {
  QMessageBox box(QMessageBox::NoIcon, fromUtf8(kMessageTitle), toQString(message), QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace srcpick
