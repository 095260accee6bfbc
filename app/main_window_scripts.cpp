// The way out to scripts and back in: the work copied as a srcpick-cli line,
// a "Copy as cURL" line pasted into the address box kept for the next fetch.
#include <QClipboard>
#include <QCloseEvent>
#include <QCompleter>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QTextDocument>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/message_box.h"
#include "app/qt_text.h"
#include "app/text_painter.h"
#include "extract/bound.h"
#include "extract/run.h"
#include "http/page.h"
#include "http/url.h"
#include "text/codepage.h"
#include "text/primitives.h"

namespace srcpick {

// Returns the pasted request only while the address, compared as UTF-8, still equals the URL it
// was pasted with. Once the user edits the address, the request's other parts no longer apply and
// callers get null.
const PastedRequest* MainWindow::pastedFor(const Text& address) const {
  return pasted_ && textToUtf8(address.view()) == pasted_->url ? &*pasted_ : nullptr;
}

// Only text that looksLikeCurl accepts is taken; false lets the caller treat the paste some other
// way. A parse failure shows its reason as the address box's tooltip and keeps any earlier pasted
// request.
bool MainWindow::takePastedCurl(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  if (!looksLikeCurl(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())))) return false;
  std::string why;
  std::optional<PastedRequest> request =
      readPastedCurl(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), why);
  if (!request) {
    addressBox_->setToolTip(QString::fromStdString(why));
    return false;
  }
  // On success the old reason is cleared, the box shows the request's URL, and the whole request
  // is kept for pastedFor.
  addressBox_->setToolTip(QString());
  addressBox_->setText(QString::fromStdString(request->url));
  pasted_ = std::move(request);
  return true;
}

void MainWindow::copyScriptLine() {
  const Text address = boxText(addressBox_);
  // The pasted request joins the line only when it still belongs to the current address.
  const std::string line = scriptLine(textToUtf8(address.view()), textToUtf8(boxText(beforeBox_).view()),
                                      textToUtf8(boxText(afterBox_).view()), pastedFor(address));
  QGuiApplication::clipboard()->setText(QString::fromStdString(line));
}

}  // namespace srcpick
