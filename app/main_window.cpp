#include "app/main_window.h"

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

#include "app/message_box.h"
#include "app/qt_text.h"
#include "app/text_painter.h"
#include "extract/bound.h"
#include "extract/run.h"
#include "http/page.h"
#include "http/url.h"
#include "text/codepage.h"
#include "text/primitives.h"

// Q_INIT_RESOURCE may not stand inside a namespace; the assets live in a
// static library, where nothing else would pull them in.
static void initAssets() { Q_INIT_RESOURCE(srcpick); }

namespace srcpick {
namespace {

// The window's own texts, UTF-8 here and code page 936 where a command uses them.
constexpr std::string_view kTitle = "开发人员工具【解析源码】";
constexpr std::string_view kNoAddress = "请输入地址";
constexpr std::string_view kNoSource = "请解析源码！";
constexpr std::string_view kNoBefore = "请输入前文本参数";
constexpr std::string_view kNoAfter = "请输入后文本参数";
constexpr std::string_view kLazyAny = ".*?";

QString qs(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QRect specGeometry(std::string_view name) {
  for (const ControlSpec& c : kControls) {
    if (name == c.name) return c.geometry;
  }
  return {};
}

template <typename W>
W* place(W* widget, std::string_view name) {
  widget->setObjectName(qs(name));
  widget->setGeometry(specGeometry(name));
  return widget;
}

// Black text on white, as the platform's edit boxes draw it whatever the
// theme; a box without the focus shows no selection (it keeps it).
void paintAsEditBox(QWidget* box) {
  QPalette p = box->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(group, QPalette::Base, Qt::white);
    p.setColor(group, QPalette::Text, Qt::black);
  }
  box->setPalette(p);
  setHiddenSelection(box, false);
}

QLineEdit* singleLineBox(QWidget* parent, std::string_view name) {
  auto* box = place(new QLineEdit(parent), name);
  box->setMaxLength(std::numeric_limits<int>::max());  // no limit of our own
  paintAsEditBox(box);
  return box;
}

TextBox* multiLineBox(QWidget* parent, std::string_view name, bool scrollBar) {
  auto* box = place(new TextBox(parent), name);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box->setVerticalScrollBarPolicy(scrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  paintAsEditBox(box);
  return box;
}

// An opaque panel in the button-face colour with its caption in black,
// left-aligned and vertically centred on one line.
QLabel* label(QWidget* parent, std::string_view name, std::string_view caption) {
  auto* l = place(new QLabel(qs(caption), parent), name);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(false);
  l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  l->setAutoFillBackground(true);
  QPalette p = l->palette();
  p.setColor(QPalette::Window, QGuiApplication::palette().color(QPalette::Button));
  p.setColor(QPalette::WindowText, Qt::black);
  l->setPalette(p);
  return l;
}

QPushButton* button(QWidget* parent, std::string_view name, std::string_view caption) {
  auto* b = place(new QPushButton(qs(caption), parent), name);
  b->setAutoDefault(false);
  b->setDefault(false);
  return b;
}

Text gbk(std::string_view utf8) { return utf8ToGbk(utf8); }

// Thrown from the fetch's progress callback to end the transfer.
struct FetchStopped {};

// The page at `address` as the source box shows it, in 936. The body is
// freed before the caller lays the page out, so a big page is never held
// three times.
Text fetchSource(std::string_view address, const FetchParams& params) {
  return fetchDecodedPage(address, params).text;
}

}  // namespace

MainWindow::MainWindow(ExtractEngine& engine, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      engine_(engine),
      extractLimits_(sourceLimits) {
  initAssets();
  setWindowTitle(qs(kTitle));
  // The platform's default GUI font is 12 pixels high; the layout's narrow
  // labels and buttons are cut for it.
  QFont guiFont = font();
  guiFont.setPixelSize(12);
  setFont(guiFont);
  QIcon icon;
  for (int size : {16, 32, 48, 128})
    icon.addFile(QStringLiteral(":/assets/icon_%1.png").arg(size), QSize(size, size));
  setWindowIcon(icon);
  background_ = QPixmap(QStringLiteral(":/assets/background.jpg"));
  QPalette p = palette();
  p.setColor(QPalette::Window, QGuiApplication::palette().color(QPalette::Button));
  setPalette(p);
  setAttribute(Qt::WA_OpaquePaintEvent, !background_.isNull());

  // Created in the order of kControls.
  label(this, "标签1", "地址：");
  addressBox_ = singleLineBox(this, "编辑框1");
  fetchButton_ = button(this, "按钮1", "解析源码");
  sourceBox_ = multiLineBox(this, "编辑框2", true);
  label(this, "标签2", "前文本");
  beforeBox_ = singleLineBox(this, "编辑框3");
  label(this, "标签3", "后文本");
  afterBox_ = singleLineBox(this, "编辑框4");
  extractButton_ = button(this, "按钮2", "提取目标参数");
  label(this, "标签4", "匹配文本：");
  matchBox_ = multiLineBox(this, "编辑框5", false);
  label(this, "标签5", "匹配数量：");
  countBox_ = singleLineBox(this, "编辑框6");

  // Qt's focus chain is a ring, so Tab on 编辑框6 comes back to 编辑框1 and
  // Shift+Tab on 编辑框1 goes to 编辑框6.
  QWidget* order[] = {addressBox_, fetchButton_,   sourceBox_, beforeBox_,
                      afterBox_,   extractButton_, matchBox_,  countBox_};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  addressBox_->setFocus();

  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
  connect(fetchButton_, &QPushButton::clicked, this, &MainWindow::parseCommand);
  connect(extractButton_, &QPushButton::clicked, this, &MainWindow::extractCommand);

  live_ = QSettings().value(QStringLiteral("liveMatching"), true).toBool();
  liveTimer_.setSingleShot(true);
  connect(&liveTimer_, &QTimer::timeout, this, &MainWindow::runLive);
  connect(beforeBox_, &QLineEdit::textChanged, this, [this] { inputChanged(false); });
  connect(afterBox_, &QLineEdit::textChanged, this, [this] { inputChanged(false); });
  connect(sourceBox_, &TextBox::pageShown, this, [this] { inputChanged(true); });
  connect(sourceBox_->document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
    if (removed > 0 || added > 0) inputChanged(true);
  });
  addressBox_->installEventFilter(this);
  connect(addressBox_, &QLineEdit::textEdited, this, [this](const QString& text) { takePastedCurl(text); });
  auto* scriptKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), this);
  scriptKey->setContext(Qt::WindowShortcut);
  connect(scriptKey, &QShortcut::activated, this, &MainWindow::copyScriptLine);
  const auto complete = [this](QLineEdit* box, QStringListModel* model) {
    auto* completer = new QCompleter(model, box);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    box->setCompleter(completer);
  };
  complete(addressBox_, history_.addresses());
  complete(beforeBox_, history_.befores());
  complete(afterBox_, history_.afters());
  auto* historyKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H), this);
  historyKey->setContext(Qt::WindowShortcut);
  connect(historyKey, &QShortcut::activated, this, [this] { history_.setEnabled(!history_.enabled()); });
  auto* liveKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
  liveKey->setContext(Qt::WindowShortcut);
  connect(liveKey, &QShortcut::activated, this, [this] { setLiveMatching(!live_); });

  fitToFrame();
}

MainWindow::~MainWindow() {
  disconnect(sourceBox_->document(), nullptr, this, nullptr);
  cancelLive();
}

bool MainWindow::event(QEvent* e) {
  const bool handled = QWidget::event(e);
  switch (e->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowActivate:
    case QEvent::UpdateRequest:
      fitToFrame();
      break;
    default:
      break;
  }
  return handled;
}

void MainWindow::fitToFrame() {
  const QWindow* handle = windowHandle();
  const QMargins frame = handle ? handle->frameMargins() : QMargins();
  if (frame == fittedMargins_) return;
  fittedMargins_ = frame;
  setFixedSize(std::max(1, kWindowWidth - frame.left() - frame.right()),
               std::max(1, kWindowHeight - frame.top() - frame.bottom()));
  const QScreen* screen = handle && handle->screen() ? handle->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->geometry();  // the whole screen, not the work area
  move(area.x() + (area.width() - kWindowWidth) / 2, area.y() + (area.height() - kWindowHeight) / 2);
}

void MainWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (background_.isNull()) {
    painter.fillRect(rect(), palette().color(QPalette::Window));
    return;
  }
  // Copies at natural size from the top-left corner; the painter clips to the
  // area being repainted.
  painter.drawTiledPixmap(rect(), background_, QPoint(0, 0));
}

void MainWindow::closeEvent(QCloseEvent* e) {
  if (commandRunning_) {
    // The command's worker gives up; the close follows the command.
    stop_ = true;
    closeHeld_ = true;
    e->ignore();
    return;
  }
  liveTimer_.stop();
  cancelLive();
  if (list_) list_->close();
  QWidget::closeEvent(e);
}

void MainWindow::keyPressEvent(QKeyEvent* e) {
  // F3 reaches the window from any control: none of them takes it.
  if (e->key() == Qt::Key_F4 && !(e->modifiers() & ~Qt::KeypadModifier)) {
    toggleMatchList();
    e->accept();
    return;
  }
  if (e->key() == Qt::Key_F3 && !(e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
    if (sourceBox_->markCount() > 0) {
      const int current = sourceBox_->currentMark();
      showMatch(e->modifiers() & Qt::ShiftModifier ? current - 1 : current + 1);
    }
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

void MainWindow::showMatch(int index) {
  const QString match = sourceBox_->selectMark(index);
  setBoxText(matchBox_, fromQString(match).view());
  if (list_ && list_->isVisible()) list_->showCurrent(sourceBox_->currentMark());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
  // A curl line pasted into the address box may span lines, which a
  // single-line box would lose: it is read from the clipboard whole.
  if (watched == addressBox_ && e->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(e)->matches(QKeySequence::Paste)) {
    if (takePastedCurl(QGuiApplication::clipboard()->text())) return true;
  }
  return QWidget::eventFilter(watched, e);
}

void MainWindow::toggleMatchList() {
  if (!list_) {
    list_ = new MatchListWindow(this);
    connect(list_, &MatchListWindow::matchChosen, this, &MainWindow::showMatch);
    connect(list_, &MatchListWindow::toggleRequested, this, &MainWindow::toggleMatchList);
    connect(list_, &MatchListWindow::liveSwitchRequested, this, &MainWindow::setLiveMatching);
  }
  if (list_->isVisible()) {
    list_->hide();
    return;
  }
  list_->liveShown = live_;
  updateList();
  list_->placeBeside(frameGeometry());
  list_->show();
}

void MainWindow::updateList() {
  if (!list_) return;
  list_->setMatch(shown_, shown_ ? whyNothingMatched(*shown_) : QString());
  if (sourceBox_->currentMark() >= 0) list_->showCurrent(sourceBox_->currentMark());
}

void MainWindow::setExtractLimits(std::function<ExtractLimits(std::size_t bytes)> limits) {
  extractLimits_ = limits ? std::move(limits) : sourceLimits;
}

template <typename Command>
void MainWindow::runCommand(Command command) {
  if (commandRunning_) return;
  commandRunning_ = true;
  stop_ = false;
  command();
  commandRunning_ = false;
  if (closeHeld_) {
    closeHeld_ = false;
    held_.drop();
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
  } else {
    held_.release();
  }
}

MatchSource MainWindow::matchSource() const {
  MatchSource source;
  source.page = sourceBox_->page();
  if (!source.page) source.exact = sourceBox_->exactText(source.map);
  return source;
}

Text MainWindow::boxText(const QWidget* box) const {
  if (const auto* t = qobject_cast<const TextBox*>(box)) return t->text();
  if (const auto* l = qobject_cast<const QLineEdit*>(box)) return fromQString(l->text());
  return {};
}

void MainWindow::setBoxText(QWidget* box, std::string_view text) {
  if (auto* t = qobject_cast<TextBox*>(box)) {
    t->setText(text);
  } else if (auto* l = qobject_cast<QLineEdit*>(box)) {
    l->setText(toQString(text));
  }
}

void MainWindow::parseCommand() {
  runCommand([this] {
    if (compareText(boxText(addressBox_), "") == 0) {
      showMessage(gbk(kNoAddress));
      addressBox_->setFocus();
      return;
    }
    // The address as typed, in UTF-8: its host goes to its ASCII form without
    // passing through code page 936 (a host that cannot be read gives no
    // address, and the fetch then fails as any other).
    const QByteArray typed = addressBox_->text().toUtf8();
    const Text address =
        addressFromUtf8(std::string_view(typed.constData(), static_cast<std::size_t>(typed.size())));
    // The page is read in its own charset (a UTF-8 page as utf8ToGbk reads it).
    Text page;
    // A request pasted as a curl line goes out for its own address.
    const PastedRequest* request = pastedFor(address);
    waitForWork(
        [&] {
          FetchParams params;
          RequestStorage storage;
          if (request) applyRequest(*request, params, storage);
          // libcurl calls this now and then, also while nothing arrives.
          params.progress = [this](long long, long long) {
            if (stop_) throw FetchStopped{};
          };
          try {
            page = fetchSource(address.view(), params);
          } catch (const std::exception&) {
            page = Text();  // out of memory and the like: an empty page, as for any failed fetch
          }
        },
        held_);
    if (stop_) return;  // the window is closing; the box keeps what it held
    sourceBox_->setPage(std::make_shared<const Text>(std::move(page)));
    history_.addAddress(addressBox_->text());
  });
}

void MainWindow::extractCommand() {
  runCommand([this] {
    struct Check {
      QWidget* box;
      std::string_view message;
      QWidget* focus;
    };
    const Check checks[] = {{sourceBox_, kNoSource, fetchButton_},
                            {beforeBox_, kNoBefore, beforeBox_},
                            {afterBox_, kNoAfter, afterBox_}};
    for (const Check& check : checks) {
      const bool empty =
          check.box == sourceBox_ ? sourceBox_->isEmpty() : compareText(boxText(check.box), "") == 0;
      if (empty) {
        showMessage(gbk(check.message));
        check.focus->setFocus();
        return;
      }
    }
    // The button's run replaces any live one.
    liveTimer_.stop();
    cancelLive();
    liveSourceChanged_ = false;
    // A marker character that 936 cannot hold stands for the literal '?'
    // the page holds in its place, never for a quantifier.
    const Text before = markerFromQString(beforeBox_->text());
    const Text after = markerFromQString(afterBox_->text());
    MatchSource source = matchSource();
    const std::uint64_t revision = inputRevision_;
    std::shared_ptr<PageMatch> match;
    // A close request raises stop_, which ends the run at once.
    waitForWork([&] { match = matchPage(std::move(source), before, after, &stop_, extractLimits_); }, held_);
    if (stop_) return;  // the window is closing; the boxes keep what they held
    if (!present(match, revision, true)) return;
    if (isBound(match->run.stop)) {
      showMessage(gbk(kTookTooLong));
      return;
    }
    history_.addMarkers(beforeBox_->text(), afterBox_->text());
  });
}

}  // namespace srcpick
