// The route watch's icon in the desktop's tray: coloured by the last minute's rating at the
// server, its tooltip the server's median, jitter and loss, its menu Open, Route History..., Save
// a report..., Stop watching, Quit.
// An interface, so that window tests hand in a fake; QtWatchTray is the desktop's.
#pragma once

#include <QIcon>
#include <QString>
#include <functional>
#include <memory>

class QSystemTrayIcon;
class QMenu;

namespace zl {

class WatchTray {
 public:
  struct Handlers {
    std::function<void()> open;  // the icon's click and its menu's "Open"
    std::function<void()> route_history;  // "Route History...": the route over time
    std::function<void()> save_report;    // "Save a report..."
    std::function<void()> stop;  // "Stop watching"
    std::function<void()> quit;  // "Quit"
  };
  virtual ~WatchTray() = default;
  // Whether the desktop shows a tray now (it may come and go with the panel).
  virtual bool Available() const = 0;
  virtual void SetHandlers(Handlers handlers) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool Visible() const = 0;
  // rating: probe/rating_scale.h's 0..7 (7: nothing answered, or nothing yet).
  virtual void SetState(int rating, const QString& tooltip) = 0;
};

// The icon of a rating: a disc of the rating's colour, drawn for the tray at 16 to 64 pixels.
QIcon WatchTrayIcon(int rating);

class QtWatchTray : public WatchTray {
 public:
  QtWatchTray();
  ~QtWatchTray() override;
  bool Available() const override;
  void SetHandlers(Handlers handlers) override;
  void Show() override;
  void Hide() override;
  bool Visible() const override;
  void SetState(int rating, const QString& tooltip) override;
  QMenu* menu() const { return menu_.get(); }

 private:
  Handlers handlers_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace zl
