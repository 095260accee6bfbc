#include "app/message_box.h"

#include <QMessageBox>
#include <QString>
#include <string>

#include "text/codepage.h"

namespace srcpick {

void showMessage(std::string_view message) {
  const std::u16string text = textToUtf16(message);
  QMessageBox box(QMessageBox::NoIcon,
                  QString::fromUtf8(kMessageTitle.data(), static_cast<qsizetype>(kMessageTitle.size())),
                  QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())), QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace srcpick
