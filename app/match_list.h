// The match list: a window of its own beside the main window (F4 opens and
// closes it) with every match of the last run: its number, line, column and
// value (the text between the markers). A Qt table model that fetches rows
// lazily, a thousand at a time, so 300,000 matches open at once and scroll
// smoothly; lines and columns are counted in one forward walk as rows come.
// A click or Enter on a row makes that match current in the source box;
// F3/Shift+F3 in the main window move the row too. Ctrl+C copies the chosen
// rows (tab-separated), the menu copies every value (one a line) and
// switches live matching. Above the table a line says how many matches
// there are, or with none which step failed.
//   MatchListModel m; m.setMatch(run);   // "v=a;\nv=b;", markers v= and ;
//   m.data(row 1): "2", "2", "1", "b"
#pragma once

#include <QAbstractTableModel>
#include <QLabel>
#include <QString>
#include <QTableView>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/page_match.h"
#include "extract/value.h"

namespace srcpick {

class MatchListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kNumber, kLine, kColumn, kValue, kColumns };
  // Rows fetched at a time.
  static constexpr int kBatch = 1000;

  // Shows the matches of `match` (null: none).
  void setMatch(std::shared_ptr<const PageMatch> match);
  [[nodiscard]] int matchCount() const;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  [[nodiscard]] bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  // Fetches rows until `row` is one of them.
  void fetchUpTo(int row);

  // The value of match `row` (0-based), as the list shows it.
  [[nodiscard]] QString value(int row) const;
  // The text of a row: number, line, column and value, tab-separated.
  [[nodiscard]] QString rowText(int row) const;

 private:
  struct Place {
    std::int64_t line;
    std::int64_t column;
  };
  std::shared_ptr<const PageMatch> match_;
  std::unique_ptr<MatchValue> values_;
  std::vector<Place> places_;  // of the fetched rows
  // Where the forward walk stands: a byte offset, its line, and the
  // characters between that line's start and it.
  std::int64_t walkedTo_ = 0;
  std::int64_t line_ = 1;
  std::int64_t column_ = 0;
};

class MatchListWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MatchListWindow(QWidget* owner);

  void setMatch(std::shared_ptr<const PageMatch> match, const QString& why);
  // Selects the row of match `index` and scrolls to it.
  void showCurrent(int index);
  // Puts the window beside `mainFrame`, on its right.
  void placeBeside(const QRect& mainFrame);

  [[nodiscard]] MatchListModel& model() { return model_; }
  [[nodiscard]] QTableView& table() { return *table_; }
  [[nodiscard]] QString header() const { return header_->text(); }

  // Copies the chosen rows, and every value, to the clipboard.
  void copyRows();
  void copyValues();

 Q_SIGNALS:
  void matchChosen(int index);
  void toggleRequested();  // F4 in the list
  void liveSwitchRequested(bool on);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 public:
  // Whether the menu's live item shows as checked.
  bool liveShown = true;

 private:
  MatchListModel model_;
  QLabel* header_ = nullptr;
  QTableView* table_ = nullptr;
};

}  // namespace srcpick
