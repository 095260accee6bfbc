// MainWindow: the one window of srcpick and its two commands.
//
// The window has a fixed outer size of 420 x 324 pixels, frame included,
// centred on the screen, and thirteen controls at fixed client positions
// (kControls). Each control carries its form name (编辑框1 ... 标签5) as its
// object name. The boxes are read and written as code-page-936 Text.
//
// Keyboard: Tab and Shift+Tab run through the tab order and wrap at both
// ends (also out of the multi-line boxes); Esc closes the window from any
// control; Enter inserts a line break in 编辑框2 and 编辑框5 and does nothing
// elsewhere (no default button). The focus starts on 编辑框1 and comes back to
// the control that had it when the window is activated again.
//
// Commands. parseCommand fetches the address in 编辑框1 and shows the page in
// 编辑框2; extractCommand finds before-text ".*?" after-text in 编辑框2, shows
// the first match in 编辑框5 and the count sentence in 编辑框6, and marks every
// match in 编辑框2, the first one selected. F3 and Shift+F3 step to the next
// and the previous match (wrapping), from any control.
//
// A command runs to its end before any further input is taken; its long step
// (the fetch, the match) runs on a worker thread while the window paints and
// shows the busy cursor (app/waiting.h). A close request or Esc meanwhile
// stops that step at once and closes the window; the boxes keep what they
// held. Matching is bounded in time by the page's size; when a bound strikes,
// the result boxes show no match and 0 and a message says why. Matching goes
// through the extract layer's one entry point (extractRun).
//
// Live matching (on unless the user turned it off with Ctrl+L; the choice is
// kept): 150 ms after the last change of 编辑框3, 编辑框4 or 编辑框2 the
// extract runs on a worker thread, a run still going is cancelled, and the
// match box, the count box and the marks follow. While the pair is half
// filled the results are cleared; no message box ever opens while typing.
// With no match the count box's tooltip says which step failed.
//
// F4 opens and closes the match list beside the window (app/match_list.h).
// Ctrl+Shift+C copies the work as a srcpick-cli command line; a curl line
// pasted into 编辑框1 gives the next fetch its request (app/pasted_request.h).
// History of addresses and markers only when asked for (app/history.h).
#pragma once

#include <QLineEdit>
#include <QMargins>
#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "app/history.h"
#include "app/match_list.h"
#include "app/page_match.h"
#include "app/pasted_request.h"
#include "app/text_box.h"
#include "app/waiting.h"
#include "extract/run.h"
#include "text/text.h"

namespace srcpick {

// One control of the window: form name and client rectangle.
struct ControlSpec {
  const char* name;  // UTF-8
  QRect geometry;
};

inline constexpr int kWindowWidth = 420;  // outer size, frame included
inline constexpr int kWindowHeight = 324;

// The thirteen controls in creation order.
inline const std::array<ControlSpec, 13> kControls{{
    {"标签1", {0, 8, 32, 24}},
    {"编辑框1", {40, 8, 296, 24}},
    {"按钮1", {344, 8, 56, 24}},
    {"编辑框2", {8, 40, 400, 144}},
    {"标签2", {8, 200, 48, 24}},
    {"编辑框3", {64, 200, 88, 24}},
    {"标签3", {160, 200, 48, 24}},
    {"编辑框4", {216, 200, 88, 24}},
    {"按钮2", {320, 200, 96, 24}},
    {"标签4", {24, 232, 56, 24}},
    {"编辑框5", {88, 232, 320, 24}},
    {"标签5", {24, 264, 56, 24}},
    {"编辑框6", {88, 264, 320, 24}},
}};

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // `engine` is the module's one regular-expression object; it must outlive
  // the window.
  explicit MainWindow(ExtractEngine& engine, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The commands of the two buttons (public so that tests can run them).
  void parseCommand();
  void extractCommand();

  // The boxes, as a command sees them. `box` is one of the six edit boxes.
  [[nodiscard]] Text boxText(const QWidget* box) const;
  void setBoxText(QWidget* box, std::string_view text);

  // True while a command runs.
  [[nodiscard]] bool commandRunning() const { return commandRunning_; }

  // The bounds of one match over a source of `bytes` bytes (936). Tests
  // shorten them; the window scales them with the source by default.
  void setExtractLimits(std::function<ExtractLimits(std::size_t bytes)> limits);

  // Live matching, on by default; Ctrl+L switches it. The user's choice is kept.
  [[nodiscard]] bool liveMatching() const { return live_; }
  void setLiveMatching(bool on);
  // The milliseconds of quiet before a live run.
  static constexpr int kLiveDelayMs = 150;
  // How many live runs have started, and whether one is still going.
  [[nodiscard]] int liveRunsStarted() const { return liveRunsStarted_; }
  [[nodiscard]] bool liveRunPending() const;

  // The match list window (F4 opens and closes it); null until first opened.
  [[nodiscard]] MatchListWindow* matchList() const { return list_; }
  void toggleMatchList();

  // The boxes' history (off unless the user turns it on; Ctrl+Shift+H).
  [[nodiscard]] History& history() { return history_; }

  // Ctrl+Shift+C: the work as a srcpick-cli command line, to the clipboard.
  void copyScriptLine();
  // Takes `text` as a pasted curl line when it is one: the address box then
  // shows the address alone. False when it is no curl line the window can send.
  bool takePastedCurl(const QString& text);

  // The message shown when a bound stopped the match (UTF-8).
  static constexpr std::string_view kTookTooLong = "匹配用时过长，已停止匹配。";

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Sizes the client area so that the outer size is 420 x 324 with the frame
  // the window manager gives, and centres the frame on the screen.
  void fitToFrame();
  // Wraps a command: input waits until it returns; a close asked for meanwhile
  // follows it.
  template <typename Command>
  void runCommand(Command command);
  // F3: shows match `index` of the marks in 编辑框2 and in 编辑框5.
  void showMatch(int index);
  // Live matching: a change restarts the quiet time; the run; its result.
  void inputChanged(bool sourceChanged);
  void scheduleLive(bool sourceChanged);
  void runLive();
  void cancelLive();
  // The one way a finished run, live or the button's, reaches the result
  // boxes, the marks and the list: only while `revision` is still current,
  // since its offsets belong to the text and markers it ran on. `select`
  // makes the first match current. False when the run was dropped.
  bool present(const std::shared_ptr<PageMatch>& match, std::uint64_t revision, bool select);
  // Shows a run in the result boxes and the marks; `select` makes the first
  // match current (and moves the source box's caret to it).
  void showRun(const std::shared_ptr<PageMatch>& match, bool select);
  void clearResults();
  // What a run searches: the page the source box shows, or its exact text.
  [[nodiscard]] MatchSource matchSource() const;

  // The module's object, alive as long as the window; runs go through
  // extractRun, which keeps its own.
  [[maybe_unused]] ExtractEngine& engine_;
  // The controls by role; their object names are the form names.
  QLineEdit* addressBox_ = nullptr;       // 编辑框1
  QPushButton* fetchButton_ = nullptr;    // 按钮1 "解析源码"
  TextBox* sourceBox_ = nullptr;          // 编辑框2: the page source
  QLineEdit* beforeBox_ = nullptr;        // 编辑框3: the before-text
  QLineEdit* afterBox_ = nullptr;         // 编辑框4: the after-text
  QPushButton* extractButton_ = nullptr;  // 按钮2 "提取目标参数"
  TextBox* matchBox_ = nullptr;           // 编辑框5: the first match
  QLineEdit* countBox_ = nullptr;         // 编辑框6: the count sentence
  QPixmap background_;
  QMargins fittedMargins_{-1, -1, -1, -1};
  bool commandRunning_ = false;
  bool closeHeld_ = false;
  // Set by a close request during a command: the worker gives up.
  std::atomic<bool> stop_{false};
  HeldInput held_;
  std::function<ExtractLimits(std::size_t bytes)> extractLimits_;
  // The last run shown (for the match list and the tooltip).
  std::shared_ptr<PageMatch> shown_;
  // Live matching.
  bool live_ = true;
  QTimer liveTimer_;
  bool liveSourceChanged_ = false;
  std::thread liveThread_;
  std::shared_ptr<std::atomic<bool>> liveCancel_;
  // Moves on with every change of the source, the before-text or the
  // after-text, and with every cancelled run; a run carries the value it
  // started under.
  std::uint64_t inputRevision_ = 0;
  int liveRunsStarted_ = 0;
  MatchListWindow* list_ = nullptr;
  // The request of the last curl line pasted, sent while its address stays.
  std::optional<PastedRequest> pasted_;
  History history_;
  [[nodiscard]] const PastedRequest* pastedFor(const Text& address) const;
  // Hands the run shown now to the list.
  void updateList();
};

}  // namespace srcpick
