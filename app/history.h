// The boxes' history, only when the user asks for it: off by default, so the
// window saves nothing of what was typed (people rely on that on shared
// machines). Turned on (Ctrl+Shift+H, or the match list's menu; the choice
// is kept), the last 20 addresses and marker pairs are kept in QSettings
// and offered by the boxes' drop-down completion. An address is kept
// without its user information, and nothing of a pasted request (cookies,
// Authorization and other headers) is ever kept.
//   History h; h.setEnabled(true); h.addAddress("http://u:p@h.tld/a");
//   h.addresses()->stringList() == {"http://h.tld/a"}
#pragma once

#include <QString>
#include <QStringListModel>

namespace srcpick {

class History {
 public:
  static constexpr int kMostKept = 20;

  // Reads the choice and, when on, what was kept.
  History();

  [[nodiscard]] bool enabled() const { return enabled_; }
  // Turning it off forgets everything kept.
  void setEnabled(bool on);

  // Records a use (the newest first, no repeats); nothing when off.
  void addAddress(const QString& address);
  void addMarkers(const QString& before, const QString& after);

  // What the completion offers.
  [[nodiscard]] QStringListModel* addresses() { return &addresses_; }
  [[nodiscard]] QStringListModel* befores() { return &befores_; }
  [[nodiscard]] QStringListModel* afters() { return &afters_; }

  // `address` without user information ("http://u:p@h/" -> "http://h/").
  [[nodiscard]] static QString withoutCredentials(const QString& address);

 private:
  void save();
  bool enabled_ = false;
  QStringListModel addresses_, befores_, afters_;
};

}  // namespace srcpick
