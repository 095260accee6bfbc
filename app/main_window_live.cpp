// Live matching: the extract run again in the background 150 ms after the
// last change of the markers or the source, a run still going cancelled.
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

void MainWindow::setLiveMatching(bool on) {
  if (on == live_) return;
  live_ = on;
  if (list_) list_->liveShown = on;
  QSettings().setValue(QStringLiteral("liveMatching"), on);  // a choice of the user's: kept
  if (on) {
    scheduleLive(false);
  } else {
    liveTimer_.stop();
    cancelLive();
  }
}

bool MainWindow::liveRunPending() const { return liveTimer_.isActive() || liveThread_.joinable(); }

void MainWindow::inputChanged(bool sourceChanged) {
  ++inputRevision_;  // a run still going or on its way no longer fits
  scheduleLive(sourceChanged);
}

void MainWindow::scheduleLive(bool sourceChanged) {
  if (!live_) return;
  liveSourceChanged_ = liveSourceChanged_ || sourceChanged;
  liveTimer_.start(kLiveDelayMs);
}

void MainWindow::cancelLive() {
  ++inputRevision_;  // a result already on its way is dropped
  if (liveCancel_) liveCancel_->store(true);
  if (liveThread_.joinable()) liveThread_.join();
  liveCancel_.reset();
}

void MainWindow::runLive() {
  if (commandRunning_) {  // a command's own results come first; try again after it
    liveTimer_.start(kLiveDelayMs);
    return;
  }
  cancelLive();
  const Text before = markerFromQString(beforeBox_->text());  // as the button's run reads them
  const Text after = markerFromQString(afterBox_->text());
  if (before.empty() || after.empty() || sourceBox_->isEmpty()) {
    clearResults();  // a half-filled pair: quietly nothing
    liveSourceChanged_ = false;
    return;
  }
  MatchSource source = matchSource();
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  liveCancel_ = cancel;
  const std::uint64_t revision = inputRevision_;
  ++liveRunsStarted_;
  liveThread_ = std::thread(
      [this, cancel, revision, source = std::move(source), before, after, limits = extractLimits_]() mutable {
        std::shared_ptr<PageMatch> match = matchPage(std::move(source), before, after, cancel.get(), limits);
        if (cancel->load()) return;
        QMetaObject::invokeMethod(
            this,
            [this, revision, match] {
              if (revision != inputRevision_) return;  // the next run is due or going
              if (liveThread_.joinable()) liveThread_.join();
              liveCancel_.reset();
              const bool keepCaret = liveSourceChanged_;
              liveSourceChanged_ = false;
              present(match, revision, !keepCaret);
            },
            Qt::QueuedConnection);
      });
}

bool MainWindow::present(const std::shared_ptr<PageMatch>& match, std::uint64_t revision, bool select) {
  // The text or a marker changed after the run started: its offsets would
  // land on a text that is no longer there.
  if (revision != inputRevision_) return false;
  if (isBound(match->run.stop)) {
    setBoxText(matchBox_, match->run.boxes.firstMatch);
    setBoxText(countBox_, match->run.boxes.countSentence);
    sourceBox_->clearMarks();
    shown_ = match;
    countBox_->setToolTip(whyNothingMatched(*match));
    updateList();
    return true;
  }
  showRun(match, select);
  return true;
}

void MainWindow::showRun(const std::shared_ptr<PageMatch>& match, bool select) {
  shown_ = match;
  setBoxText(matchBox_, match->run.boxes.firstMatch);
  setBoxText(countBox_, match->run.boxes.countSentence);
  countBox_->setToolTip(whyNothingMatched(*match));
  // Marks only for the text they were found in: a page's byte spans for that
  // page, the exact text's units for the document.
  if (match->byteMarks ? match->page == sourceBox_->page() : !sourceBox_->showsPage()) {
    sourceBox_->setMarks(match->marks, match->map);
  } else {
    sourceBox_->clearMarks();
  }
  if (select && sourceBox_->markCount() > 0) sourceBox_->selectMark(0);
  updateList();
}

void MainWindow::clearResults() {
  shown_.reset();
  setBoxText(matchBox_, "");
  setBoxText(countBox_, "");
  countBox_->setToolTip(QString());
  sourceBox_->clearMarks();
  updateList();
}

}  // namespace srcpick
