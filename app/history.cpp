/*
 * Keeps three newest-first lists (addresses, before-markers, after-markers) in QStringListModels,
 * loaded from QSettings at construction only when the stored choice is on. Each change writes
 * everything back through save; while off, additions do nothing and save deletes the stored lists,
 * keeping only the choice.
 */
#include "app/history.h"

#include <QSettings>

namespace srcpick {
namespace {

// Moves the text to the front, dropping any earlier copy, then trims the list to kMostKept; an
// empty text leaves the model untouched.
void addNewest(QStringListModel& model, const QString& text) {
  if (text.isEmpty()) return;
  QStringList list = model.stringList();
  list.removeAll(text);
  list.prepend(text);
  while (list.size() > History::kMostKept) list.removeLast();
  model.setStringList(list);
}

}  // namespace

History::History() {
  QSettings settings;
  enabled_ = settings.value(QStringLiteral("history/enabled"), false).toBool();
  if (!enabled_) return;
  addresses_.setStringList(settings.value(QStringLiteral("history/addresses")).toStringList());
  befores_.setStringList(settings.value(QStringLiteral("history/befores")).toStringList());
  afters_.setStringList(settings.value(QStringLiteral("history/afters")).toStringList());
}

void History::setEnabled(bool on) {
  enabled_ = on;
  if (!on) {
    addresses_.setStringList({});
    befores_.setStringList({});
    afters_.setStringList({});
  }
  save();
}

void History::addAddress(const QString& address) {
  if (!enabled_) return;
  // Only addresses are stripped; markers are stored as typed.
  addNewest(addresses_, withoutCredentials(address));
  save();
}

void History::addMarkers(const QString& before, const QString& after) {
  if (!enabled_) return;
  addNewest(befores_, before);
  addNewest(afters_, after);
  save();
}

QString History::withoutCredentials(const QString& address) {
  // The host part runs from after "//" to the first '/', '?' or '#'; user
  // information ends at its last '@'.
  const qsizetype scheme = address.indexOf(QStringLiteral("//"));
  const qsizetype start = scheme < 0 ? 0 : scheme + 2;
  qsizetype end = address.size();
  for (const QChar c : {u'/', u'?', u'#'}) {
    const qsizetype at = address.indexOf(c, start);
    if (at >= 0 && at < end) end = at;
  }
  if (end <= start) return address;
  const qsizetype at = address.lastIndexOf(u'@', end - 1);
  if (at < start) return address;
  return address.left(start) + address.mid(at + 1);
}

void History::save() {
  QSettings settings;
  settings.setValue(QStringLiteral("history/enabled"), enabled_);
  // Turning history off also deletes the stored lists.
  if (!enabled_) {
    settings.remove(QStringLiteral("history/addresses"));
    settings.remove(QStringLiteral("history/befores"));
    settings.remove(QStringLiteral("history/afters"));
    return;
  }
  settings.setValue(QStringLiteral("history/addresses"), addresses_.stringList());
  settings.setValue(QStringLiteral("history/befores"), befores_.stringList());
  settings.setValue(QStringLiteral("history/afters"), afters_.stringList());
}

}  // namespace srcpick
