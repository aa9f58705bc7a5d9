#include "app/ui/command_bars.h"

#include <QEvent>
#include <QHelpEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QToolTip>
#include <algorithm>

#include "app/ui/artwork.h"
#include "app/ui/qt_result_list.h"
#include "core/string_table.h"

namespace zl {

// A toolbar button: its command, picture (ToolbarImage), tooltip text (a string table id), the
// key that runs the command from anywhere in the window, and whether a separator comes before
// it.
struct ToolbarButton {
  CommandId command;
  int image;
  int tooltip;
  QKeyCombination shortcut;
  bool separator_before = false;
};

namespace {

// The toolbar's buttons in order: those both modes show, before the host drop-down, and the
// advanced mode's, after it. Their keys are keys the drop-down's edit field does not take for
// itself, so they run the command from there too (the docs/zephlink.1 manual lists them).
constexpr ToolbarButton kBothModesButtons[] = {
    {CommandId::kLinkTest, kImgLinkTest, 20000, Qt::CTRL | Qt::Key_L},
};
// The simple mode's own buttons, after those of both modes: a second button for a command
// that the advanced mode has in its own place.
constexpr ToolbarButton kSimpleButtons[] = {
    {CommandId::kWatch, kImgWatch, 20006, QKeyCombination()},
};
constexpr ToolbarButton kAdvancedButtons[] = {
    {CommandId::kDnsLookup, kImgDnsLookup, 20001, Qt::CTRL | Qt::Key_D},
    {CommandId::kWhoIs, kImgWhoIs, 20002, Qt::CTRL | Qt::Key_I},
    {CommandId::kPing, kImgPing, 20003, Qt::CTRL | Qt::Key_P},
    {CommandId::kTraceroute, kImgTraceroute, 20004, Qt::CTRL | Qt::Key_T},
    {CommandId::kPoll, kImgPoll, 20005, Qt::CTRL | Qt::Key_R, true},
    {CommandId::kWatch, kImgWatch, 20006, Qt::CTRL | Qt::SHIFT | Qt::Key_W},
};

// How a menu item follows the window.
enum class ItemState {
  kPlain,
  kModeSwitch,  // checkable, checked in the advanced mode
  kListLock,    // it acts on the list, so it is locked with it
  kButtonHold,  // a command button's item: held with the buttons while the Link Test runs
};

// The menu bar's items in order: the title of their menu (null: an item on the bar itself), the
// text, the command, whether only the advanced mode has it, and its standard key.
struct MenuEntry {
  const char* menu;
  const char* text;
  CommandId command;
  bool advanced_only = false;
  ItemState state = ItemState::kPlain;
  QKeySequence::StandardKey key = QKeySequence::UnknownKey;
};
constexpr MenuEntry kMenuEntries[] = {
    {"&File", "E&xit", CommandId::kExit},
    // Ctrl+C copies the table wherever the keys are, but in the drop-down's text.
    {"&Edit", "&Copy", CommandId::kCopy, true, ItemState::kPlain, QKeySequence::Copy},
    {"&Options", "&Advanced", CommandId::kAdvanced, false, ItemState::kModeSwitch},
    {"&Options", "&Settings...", CommandId::kSettings, true},
    {"&Options", "&Update Server List", CommandId::kUpdateServerList},
    {"&Options", "Latency &History...", CommandId::kLatencyHistory, false, ItemState::kListLock},
    {"&Options", "&Watch", CommandId::kWatch, false, ItemState::kButtonHold},
    {nullptr, "&About", CommandId::kAbout},
};

bool IsCommandButton(CommandId command) {
  return std::find(std::begin(kCommandButtons), std::end(kCommandButtons), command) !=
         std::end(kCommandButtons);
}

// A toolbar button's tooltip as it shows: the button's text, then its key.
QString ShownToolTip(const QAction& action) {
  if (action.shortcut().isEmpty()) return action.toolTip();
  return QStringLiteral("%1 (%2)").arg(action.toolTip(),
                                       action.shortcut().toString(QKeySequence::NativeText));
}

}  // namespace

CommandBars::CommandBars(QMainWindow& window, std::function<void(CommandId)> run)
    : window_(window), run_(std::move(run)) {}

void CommandBars::BuildToolbar(QWidget* host_drop_down) {
  toolbar_ = window_.addToolBar("Commands");
  toolbar_->setObjectName("toolbar");
  toolbar_->setAccessibleName("Commands");
  toolbar_->setMovable(false);
  toolbar_->setFloatable(false);
  toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
  toolbar_->setIconSize(QSize(kToolbarImageSize, kToolbarImageSize));
  toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // A window narrower than the toolbar folds the last buttons behind the toolbar's own "more"
  // button, which Qt leaves without a name; screen readers would announce an unnamed button.
  if (auto* more = toolbar_->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
    more->setAccessibleName(QStringLiteral("More commands"));
    more->setToolTip(QStringLiteral("More commands"));
    // The folded buttons are reached through it, from the keys too.
    more->setFocusPolicy(Qt::TabFocus);
  }

  for (const ToolbarButton& b : kBothModesButtons) AddButton(b);
  for (const ToolbarButton& b : kSimpleButtons) simple_only_.push_back(AddButton(b, true));
  toolbar_->addWidget(host_drop_down);
  for (const ToolbarButton& b : kAdvancedButtons) {
    if (b.separator_before) advanced_only_.push_back(toolbar_->addSeparator());
    advanced_only_.push_back(AddButton(b));
  }

  logo_ = new QToolButton;
  logo_->setIcon(LogoImage());
  logo_->setIconSize(QSize(64, 32));
  logo_->setFixedSize(68, kToolbarImageSize + 6);
  logo_->setAutoRaise(true);
  logo_->setToolTip("Morvane on the web");
  logo_->setAccessibleName("Morvane on the web");
  connect(logo_, &QToolButton::clicked, &window_, [this] { run_(CommandId::kLogo); });
  toolbar_->addWidget(logo_);
}

QAction* CommandBars::AddButton(const ToolbarButton& b, bool simple_twin) {
  QAction* a = toolbar_->addAction(ToolbarImage(b.image), QString());
  QString tip = ToQt(LoadString(b.tooltip));
  a->setToolTip(tip);
  a->setText(tip);
  a->setIconText(tip);
  a->setShortcut(QKeySequence(b.shortcut));
  // The window's commands: connected in the window's name, as everything it runs is.
  connect(a, &QAction::triggered, &window_, [this, id = b.command] { run_(id); });
  if (QWidget* w = toolbar_->widgetForAction(a)) {
    w->setAccessibleName(tip);
    w->setAccessibleDescription(ShownToolTip(*a));
    // In the Tab order with the drop-down and the list; Space presses it, Return does what it
    // does anywhere in the window (nothing).
    w->setFocusPolicy(Qt::TabFocus);
    w->installEventFilter(this);
    button_widgets_[w] = a;
  }
  if (simple_twin) {
    simple_twins_[b.command] = a;
    return a;
  }
  buttons_[b.command] = a;
  images_[b.command] = b.image;
  return a;
}

void CommandBars::BuildMenus(bool advanced, bool list_enabled) {
  QMenuBar* bar = window_.menuBar();
  bar->clear();
  // The old menus go with their items and connections; later, as one of their items may be
  // the one being triggered right now.
  for (QObject* old : menu_objects_)
    if (old) old->deleteLater();
  menu_objects_.clear();
  menu_items_.clear();
  std::map<std::string, QMenu*> menus;
  for (const MenuEntry& e : kMenuEntries) {
    if (e.advanced_only && !advanced) continue;
    QAction* a = nullptr;
    if (e.menu) {
      QMenu*& menu = menus[e.menu];
      if (!menu) {
        menu = bar->addMenu(e.menu);
        menu_objects_.push_back(menu);
      }
      a = menu->addAction(e.text);
    } else {
      a = bar->addAction(e.text);
      menu_objects_.push_back(a);
    }
    connect(a, &QAction::triggered, &window_, [this, id = e.command] { run_(id); });
    menu_items_[e.command] = a;
    if (e.key != QKeySequence::UnknownKey) a->setShortcut(e.key);
    switch (e.state) {
      case ItemState::kPlain:
        break;
      case ItemState::kModeSwitch:
        a->setCheckable(true);
        a->setChecked(advanced);
        break;
      case ItemState::kListLock:
        a->setEnabled(list_enabled);
        break;
      case ItemState::kButtonHold:
        a->setEnabled(!commands_held_);
        break;
    }
  }
}

void CommandBars::ShowMode(bool advanced) {
  for (QAction* action : advanced_only_) action->setVisible(advanced);
  for (QAction* action : simple_only_) action->setVisible(!advanced);
}

QAction* CommandBars::SimpleButton(CommandId command) const {
  auto it = simple_twins_.find(command);
  return it == simple_twins_.end() ? nullptr : it->second;
}

void CommandBars::EnableListItems(bool enable) {
  for (const MenuEntry& e : kMenuEntries)
    if (e.state == ItemState::kListLock)
      if (QAction* item = MenuItem(e.command)) item->setEnabled(enable);
}

QAction* CommandBars::Button(CommandId command) const {
  auto it = buttons_.find(command);
  return it == buttons_.end() ? nullptr : it->second;
}

int CommandBars::ImageOf(CommandId command) const {
  auto it = images_.find(command);
  return it == images_.end() ? -1 : it->second;
}

QAction* CommandBars::MenuItem(CommandId command) const {
  auto it = menu_items_.find(command);
  return it == menu_items_.end() ? nullptr : it->second;
}

void CommandBars::EnableButton(CommandId command, bool enable) {
  if (enable && commands_held_ && IsCommandButton(command)) return;
  if (QAction* a = Button(command)) a->setEnabled(enable);
  if (QAction* twin = SimpleButton(command)) twin->setEnabled(enable);
}

bool CommandBars::IsButtonEnabled(CommandId command) const {
  const QAction* a = Button(command);
  return a && a->isEnabled();
}

void CommandBars::SetButtonImage(CommandId command, int image) {
  if (QAction* a = Button(command)) {
    a->setIcon(ToolbarImage(image));
    images_[command] = image;
    toolbar_->repaint();
  }
}

void CommandBars::HoldCommandButtons(bool hold) {
  commands_held_ = hold;
  for (const MenuEntry& e : kMenuEntries)
    if (e.state == ItemState::kButtonHold)
      if (QAction* item = MenuItem(e.command)) item->setEnabled(!hold);
  if (!hold) return;
  for (CommandId id : kCommandButtons) {
    if (QAction* a = Button(id)) a->setEnabled(false);
    if (QAction* twin = SimpleButton(id)) twin->setEnabled(false);
  }
}

bool CommandBars::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto it = button_widgets_.find(watched);
    if (it != button_widgets_.end()) {
      auto* button = static_cast<QWidget*>(watched);
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), ShownToolTip(*it->second),
                         button);
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace zl
