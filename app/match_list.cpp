/*
 * Backs the match list window. MatchListModel reads the spans of a shared PageMatch and finds each
 * row's line and column in one forward walk, which fetchMore advances in batches of kBatch. Rows
 * are therefore fetched in order, and setMatch resets the walk. A row's value is cut from the page
 * only when it is shown or copied. MatchListWindow puts the model in a table view, turns clicks,
 * Enter and shortcuts into signals, and copies rows or every value to the clipboard.
 */
#include "app/match_list.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <string_view>

#include "app/qt_text.h"
#include "text/codepage.h"

namespace srcpick {
namespace {

// Characters of a 936 text, as the box counts them (one for each byte under
// 0x80, one for a lead byte and the byte after it).
std::int64_t characters(std::string_view text) {
  // A lead byte in the last position counts alone, since no byte follows it. For example, "a"
  // followed by a lead and a trail byte counts 2.
  std::int64_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i, ++n) {
    if (isCodePageLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ++i;
  }
  return n;
}

}  // namespace

void MatchListModel::setMatch(std::shared_ptr<const PageMatch> match) {
  beginResetModel();
  match_ = std::move(match);
  // With no counted match no value extractor is built, and value() falls back to the whole span.
  values_ = match_ && match_->run.boxes.count > 0
                ? std::make_unique<MatchValue>(match_->before.view(), match_->after.view())
                : nullptr;
  places_.clear();
  walkedTo_ = 0;
  line_ = 1;
  column_ = 0;
  endResetModel();
  // The first batch is fetched at once, so the view has rows before any scrolling.
  if (canFetchMore({})) fetchMore({});
}

int MatchListModel::matchCount() const { return match_ ? static_cast<int>(match_->run.spans.size()) : 0; }

int MatchListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(places_.size());
}

int MatchListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

bool MatchListModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && static_cast<int>(places_.size()) < matchCount();
}

void MatchListModel::fetchMore(const QModelIndex& parent) {
  if (parent.isValid() || !match_) return;
  const int first = static_cast<int>(places_.size());
  // With 2500 matches, successive calls cover rows 0–999, 1000–1999 and 2000–2499. Once every row
  // is fetched, last < first and nothing changes.
  const int last = std::min(matchCount(), first + kBatch) - 1;
  if (last < first) return;
  beginInsertRows({}, first, last);
  const std::string_view page = match_->page->view();
  for (int row = first; row <= last; ++row) {
    const std::int64_t offset = match_->run.spans[static_cast<std::size_t>(row)].offset;
    // Walk on to the match, counting line ends as the box shows them (CR LF,
    // a lone LF and a lone CR each end a line) and the characters since the
    // last one, so that every row costs only the bytes since the row before.
    const auto to = static_cast<std::size_t>(offset);
    // `from` becomes the start of the current line whenever a line end is crossed. Otherwise it
    // stays at the last walked offset, so the characters are added onto column_.
    std::size_t from = static_cast<std::size_t>(walkedTo_);
    for (std::size_t at = from; at < to; ++at) {
      const char b = page[at];
      // A CR ends a line only when no LF follows it, so CR LF is counted once, at its LF. A CR
      // that is the page's last byte also ends a line.
      if (b == '\n' || (b == '\r' && (at + 1 >= page.size() || page[at + 1] != '\n'))) {
        ++line_;
        column_ = 0;
        from = at + 1;
      }
    }
    column_ += characters(page.substr(from, to > from ? to - from : 0));
    walkedTo_ = offset;
    // Lines already start at 1; columns are stored 1-based here.
    places_.push_back({line_, column_ + 1});
  }
  endInsertRows();
}

void MatchListModel::fetchUpTo(int row) {
  while (row >= rowCount() && canFetchMore({})) fetchMore({});
}

QString MatchListModel::value(int row) const {
  if (!match_ || row < 0 || row >= matchCount()) return {};
  const ExtractSpan& s = match_->run.spans[static_cast<std::size_t>(row)];
  const std::string_view whole =
      match_->page->view().substr(static_cast<std::size_t>(s.offset), static_cast<std::size_t>(s.length));
  // The value is converted from the page bytes on every call; nothing is cached.
  return toQString(values_ ? values_->of(whole).view() : whole);
}

QString MatchListModel::rowText(int row) const {
  if (row < 0 || row >= rowCount()) return {};
  const Place& p = places_[static_cast<std::size_t>(row)];
  return QStringLiteral("%1\t%2\t%3\t%4").arg(row + 1).arg(p.line).arg(p.column).arg(value(row));
}

QVariant MatchListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  // Number, line and column are right-aligned; the value column keeps the default alignment.
  if (role == Qt::TextAlignmentRole && index.column() != kValue)
    return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
  // The tooltip carries the same text as the cell, so a value cut off by the column width can be
  // read in full.
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const Place& p = places_[static_cast<std::size_t>(index.row())];
  switch (index.column()) {
    case kNumber:
      return index.row() + 1;
    case kLine:
      return QVariant::fromValue(p.line);
    case kColumn:
      return QVariant::fromValue(p.column);
    case kValue:
      return value(index.row());
    default:
      return {};
  }
}

QVariant MatchListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kNumber:
      return fromUtf8("序号");
    case kLine:
      return fromUtf8("行");
    case kColumn:
      return fromUtf8("列");
    case kValue:
      return fromUtf8("值");
    default:
      return {};
  }
}

MatchListWindow::MatchListWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("匹配列表"));
  setWindowTitle(fromUtf8("匹配列表"));
  resize(360, 324);
  header_ = new QLabel(this);
  header_->setWordWrap(true);
  table_ = new QTableView(this);
  table_->setModel(&model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(false);
  table_->verticalHeader()->hide();
  // Rows of one height: the view never measures 300,000 of them.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // A row is the font's height plus 4 pixels of room.
  table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  table_->setColumnWidth(MatchListModel::kNumber, 60);
  table_->setColumnWidth(MatchListModel::kLine, 60);
  table_->setColumnWidth(MatchListModel::kColumn, 50);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(header_);
  layout->addWidget(table_);

  connect(table_, &QTableView::clicked, this, [this](const QModelIndex& i) { Q_EMIT matchChosen(i.row()); });
  connect(table_, &QTableView::activated, this,
          [this](const QModelIndex& i) { Q_EMIT matchChosen(i.row()); });
  // WidgetShortcut makes Ctrl+C copy only while the table has focus.
  auto* copy = new QShortcut(QKeySequence::Copy, table_, nullptr, nullptr, Qt::WidgetShortcut);
  connect(copy, &QShortcut::activated, this, &MatchListWindow::copyRows);
  auto* f4 = new QShortcut(QKeySequence(Qt::Key_F4), this);
  connect(f4, &QShortcut::activated, this, [this] { Q_EMIT toggleRequested(); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
}

void MatchListWindow::setMatch(std::shared_ptr<const PageMatch> match, const QString& why) {
  const int count = match ? match->run.boxes.count : 0;
  model_.setMatch(std::move(match));
  // The count is shown whenever there are matches or no reason was given. Only an empty run that
  // comes with a reason shows that reason.
  header_->setText(count > 0 || why.isEmpty() ? fromUtf8("%1 个匹配").arg(count) : why);
}

void MatchListWindow::showCurrent(int index) {
  if (index < 0 || index >= model_.matchCount()) return;
  // The row may not be fetched yet, and index() on an unfetched row would not be valid, so rows
  // are fetched up to it first.
  model_.fetchUpTo(index);
  const QModelIndex at = model_.index(index, 0);
  table_->selectionModel()->setCurrentIndex(at,
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  table_->scrollTo(at);
}

void MatchListWindow::placeBeside(const QRect& mainFrame) { move(mainFrame.right() + 1, mainFrame.top()); }

void MatchListWindow::copyRows() {
  QList<int> rows;
  for (const QModelIndex& i : table_->selectionModel()->selectedRows()) rows.append(i.row());
  // Selected rows are sorted so that they are copied top to bottom.
  std::sort(rows.begin(), rows.end());
  QStringList lines;
  for (int row : rows) lines.append(model_.rowText(row));
  // With nothing selected, the clipboard is left as it was.
  if (!lines.isEmpty()) QApplication::clipboard()->setText(lines.join(u'\n'));
}

void MatchListWindow::copyValues() {
  QStringList lines;
  lines.reserve(model_.matchCount());
  // Every match is read, fetched or not, because value() indexes the run's spans rather than
  // places_.
  for (int row = 0; row < model_.matchCount(); ++row) lines.append(model_.value(row));
  QApplication::clipboard()->setText(lines.join(u'\n'));
}

void MatchListWindow::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(fromUtf8("复制所选行"), QKeySequence::Copy, this, &MatchListWindow::copyRows);
  menu.addAction(fromUtf8("复制全部值"), this, &MatchListWindow::copyValues);
  menu.addSeparator();
  QAction* live = menu.addAction(fromUtf8("实时匹配"));
  live->setCheckable(true);
  // The menu only mirrors liveShown. Toggling it emits a request and leaves the flag itself
  // unchanged.
  live->setChecked(liveShown);
  connect(live, &QAction::toggled, this, [this](bool on) { Q_EMIT liveSwitchRequested(on); });
  menu.exec(event->globalPos());
}

}  // namespace srcpick
