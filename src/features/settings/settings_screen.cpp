#include "features/settings/settings_screen.h"

#include "core/api/server_url.h"
#include "core/format/describe_error.h"
#include "core/providers/accounts_controller.h"
#include "core/providers/derived_providers.h"
#include "core/providers/local_state.h"
#include "core/providers/session_providers.h"
#include "core/providers/settings_controller.h"
#include "core/providers/tags_controller.h"
#include "core/router/route_table.h"
#include "core/theme/colors.h"
#include "core/widgets/components.h"
#include "core/widgets/feedback.h"
#include "core/widgets/settings_blocks.h"
#include "features/settings/licenses.h"
#include "features/settings/settings_dialogs.h"
#include "features/settings/settings_kit.h"
#include "platform/ui/overlays.h"
#include "platform/ui/switch.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QPainter>
#include <QStyle>
#include <QUrl>

namespace qp {

using namespace kit;
namespace {

const QString kVersion = QStringLiteral("0.1.0");
constexpr int kPresets[] = {7, 14, 30, 60, 90};

struct SwipeChoice {
  SwipeAction action;
  const char16_t* label;
};
constexpr SwipeChoice kSwipeChoices[] = {
    {SwipeAction::none, u"Nothing"},         {SwipeAction::archive, u"Archive"},
    {SwipeAction::delete_, u"Delete"},       {SwipeAction::toggleRead, u"Read / unread"},
    {SwipeAction::toggleFlag, u"Flag"},      {SwipeAction::togglePin, u"Pin"},
    {SwipeAction::snooze, u"Snooze"}};

QWidget* footerText(const QString& text) {
  return makeText(text, QStringLiteral("small"), nullptr, true);
}

QWidget* section(const QString& title, std::vector<QWidget*> rows, QWidget* footer = nullptr,
                 const QString& name = {}) {
  auto* s = new SettingsSection(title, std::move(rows), true, footer);
  if (!name.isEmpty()) s->setObjectName(name);
  return s;
}

ui::Switch* makeSwitch(bool on, const QString& name, std::function<void(bool)> onToggled) {
  auto* sw = new ui::Switch;
  sw->setCheckable(true);
  sw->setChecked(on);
  sw->setObjectName(name);
  QObject::connect(sw, &QAbstractButton::clicked, sw, [onToggled](bool checked) { onToggled(checked); });
  return sw;
}

// The account entries of a drop-down: a colour dot and the label.
void addAccountEntries(QComboBox* box, const QList<Account>& accounts) {
  for (const Account& a : accounts) {
    QPixmap dot(10, 10);
    dot.fill(Qt::transparent);
    QPainter p(&dot);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(parseHexColor(a.color));
    p.drawEllipse(0, 0, 10, 10);
    p.end();
    const QString label = box->fontMetrics().elidedText(a.label, Qt::ElideRight, 140);
    box->addItem(QIcon(dot), label, a.id);
  }
}

QString undoValueText(int seconds) {
  return seconds == 0 ? QStringLiteral("Off") : QString::number(seconds) + u" seconds";
}

QString undoNoteText(int seconds) {
  return seconds > 0 ? QStringLiteral("How long you can take a sent mail back.")
                     : QStringLiteral("Mail is sent right away and cannot be taken back.");
}

}  // namespace

std::pair<QString, bool> accountsSubtitle(const QList<Account>& accounts) {
  QStringList troubled;
  for (const Account& a : accounts)
    if (a.status == AccountStatus::error || a.status == AccountStatus::reauthRequired)
      troubled << a.label;
  if (!troubled.isEmpty())
    return {troubled.join(u", ") + (troubled.size() == 1 ? u" needs" : u" need") + u" attention",
            true};
  if (accounts.isEmpty()) return {QStringLiteral("Connect Gmail, Outlook, GMX and others"), false};
  QStringList labels;
  for (const Account& a : accounts) labels << a.label;
  return {labels.join(u", "), false};
}

QString tagsSubtitle(const std::optional<int>& tagCount) {
  if (!tagCount) return QStringLiteral("Shared by all accounts");
  if (*tagCount == 0) return QStringLiteral("Tags instead of folders, for all accounts");
  return QString::number(*tagCount) + (*tagCount == 1 ? u" tag" : u" tags") +
         u", shared by all accounts";
}

SettingsScreen::SettingsScreen(state::Scope& scope, QWidget* parent)
    : QWidget(parent), scope_(scope), frame_(new kit::PageFrame) {
  setObjectName(QStringLiteral("settingsScreen"));
  *frame_ = buildPageFrame(this, scope_, QStringLiteral("Settings"));
  const auto again = [this](const auto&...) { render_.request(); };
  subs_ += scope_.listen(settingsProvider, again);
  subs_ += scope_.listen(accountsProvider, again);
  subs_ += scope_.listen(tagsProvider, again);
  subs_ += scope_.listen(prefsProvider, again);
  subs_ += scope_.listen(sessionProvider, again);
  subs_ += scope_.listen(outboxCountsProvider, again);
  subs_ += scope_.listen(serverHealthProvider, again);
  render();
}

SettingsScreen::~SettingsScreen() {
  subs_.clear();
  delete frame_;
}

void SettingsScreen::render() {
  // A rebuild under a dragging slider would end the drag; the release renders.
  if (undoSlider_ && undoSlider_->isSliderDown()) return;
  const int scrolled = frame_->scroll->verticalScrollBar()->value();
  if (body_) {
    body_->hide();
    body_->deleteLater();
  }
  undoSlider_ = nullptr;
  undoValue_ = undoNote_ = nullptr;
  body_ = new QWidget(frame_->content);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(24);
  column->addWidget(organizeSection());
  const auto settings = scope_.read(settingsProvider);
  if (const Settings* s = settings.current()) {
    column->addWidget(retentionSection(*s));
    column->addWidget(sendingSection(*s));
    column->addWidget(privacySection(*s));
    column->addWidget(notificationsSection(*s));
  } else if (settings.hasError()) {
    auto* retry = makeButton(QStringLiteral("Try again"), QStringLiteral("tonal"), nullptr,
                             std::nullopt, QStringLiteral("settingsRetry"));
    connect(retry, &QPushButton::clicked, this,
            [this] { scope_.invalidate(settingsProvider); });
    auto* notice = new Notice(makeText(describeError(settings.error), QStringLiteral("body"), nullptr),
                              NoticeTone::error, std::nullopt,
                              QStringLiteral("Could not load the server settings"), {retry});
    notice->setObjectName(QStringLiteral("settingsError"));
    column->addWidget(notice);
  } else {
    auto* loading = new LoadingView;
    loading->setMinimumHeight(120);
    column->addWidget(loading);
  }
  column->addWidget(appearanceSection());
  column->addWidget(swipeSection());
  column->addWidget(securitySection());
  column->addWidget(aboutSection());
  frame_->column->addWidget(body_);
  body_->show();
  frame_->scroll->verticalScrollBar()->setValue(scrolled);
}

QWidget* SettingsScreen::organizeSection() {
  const auto accountsValue = scope_.read(accountsProvider);
  const QList<Account> accounts = accountsValue.current() ? *accountsValue.current() : QList<Account>{};
  const auto [subtitle, trouble] = accountsSubtitle(accounts);
  auto* accountsRow = new SettingsRow(glyph::alternateEmail, QStringLiteral("Accounts"), subtitle);
  accountsRow->setObjectName(QStringLiteral("accountsRow"));
  accountsRow->subtitleLabel()->setSingleLine(true);
  if (trouble) accountsRow->subtitleLabel()->setColor(&ui::ColorScheme::error);
  auto* dots = new QWidget;
  auto* dotRow = new QHBoxLayout(dots);
  dotRow->setContentsMargins(0, 0, 0, 0);
  dotRow->setSpacing(4);
  for (int i = 0; i < std::min<int>(5, accounts.size()); ++i)
    dotRow->addWidget(new AccountDot(parseHexColor(accounts[i].color), 10, dots));
  accountsRow->addTrailing(dots);
  accountsRow->addChevron();
  accountsRow->setAction([this] {
    scope_.read(routerProvider)->push(QStringLiteral("/settings/accounts")).detach();
  });

  const auto tagsValue = scope_.read(tagsProvider);
  const std::optional<int> tagCount =
      tagsValue.current() ? std::optional<int>(int(tagsValue.current()->size())) : std::nullopt;
  auto* tagsRow = new SettingsRow(glyph::label, QStringLiteral("Tags"), tagsSubtitle(tagCount));
  tagsRow->setObjectName(QStringLiteral("tagsRow"));
  tagsRow->addChevron();
  tagsRow->setAction(
      [this] { scope_.read(routerProvider)->push(QStringLiteral("/settings/tags")).detach(); });

  auto* rulesRow = new SettingsRow(glyph::rule, QStringLiteral("Rules"),
                                   QStringLiteral("Tag and sort new mail automatically"));
  rulesRow->setObjectName(QStringLiteral("rulesRow"));
  rulesRow->addChevron();
  rulesRow->setAction(
      [this] { scope_.read(routerProvider)->push(QStringLiteral("/settings/rules")).detach(); });
  return section(QStringLiteral("Mail"), {accountsRow, tagsRow, rulesRow}, nullptr,
                 QStringLiteral("mailSection"));
}

QWidget* SettingsScreen::retentionSection(const Settings& s) {
  const int days = s.trashRetentionDays;
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(16, 12, 16, 16);
  column->setSpacing(12);
  auto* line = new QHBoxLayout();
  line->setSpacing(16);
  line->addWidget(new ui::IconView(glyph::restoreFromTrash, 24, &ui::ColorScheme::onSurfaceVariant));
  auto* text = makeText(u"Keep deleted mail for " + daysText(days), QStringLiteral("body"), box);
  text->setObjectName(QStringLiteral("retentionText"));
  line->addWidget(text, 1);
  column->addLayout(line);
  auto* chips = new FlowBox(8, 8);
  chips->setObjectName(QStringLiteral("retentionChips"));
  bool preset = false;
  const auto chip = [this](const QString& label, bool selected, const QString& name) {
    auto* b = makeButton(label, selected ? QStringLiteral("tonal") : QStringLiteral("outlined"),
                         nullptr, std::nullopt, name);
    b->setCheckable(true);
    b->setChecked(selected);
    if (selected)
      b->setIcon(ui::Icons::icon(glyph::check, 18,
                                 ui::ThemeColor(&ui::ColorScheme::onSecondaryContainer)));
    return b;
  };
  for (int p : kPresets) {
    preset = preset || p == days;
    auto* b = chip(QString::number(p) + u" days", p == days, u"retention_" + QString::number(p));
    connect(b, &QPushButton::clicked, this, [this, p] { changeRetention(p); });
    chips->add(b);
  }
  auto* custom = chip(preset ? QStringLiteral("Custom") : u"Custom: " + QString::number(days),
                      !preset, QStringLiteral("retention_custom"));
  if (preset)
    custom->setIcon(ui::Icons::icon(glyph::edit, 18, ui::ThemeColor(&ui::ColorScheme::primary)));
  connect(custom, &QPushButton::clicked, this, [this, days] {
    QPointer<SettingsScreen> self(this);
    showRetentionDialog(this, days)
        .then(this,
              [self](const std::optional<int>& chosen) {
                if (chosen && isShown(self)) self->changeRetention(*chosen);
              })
        .detach();
  });
  chips->add(custom);
  column->addWidget(chips);
  return section(QStringLiteral("Recently deleted"), {box},
                 footerText(QStringLiteral(
                     "Deleting a mail moves it to the trash of your provider right away. "
                     "Quillpost keeps it under Recently deleted with a countdown and Restore, "
                     "then deletes it for good. Gmail and Outlook empty their trash after 30 "
                     "days \u2014 Quillpost keeps an encrypted copy, so Restore still works after "
                     "that.")),
                 QStringLiteral("retentionSection"));
}

void SettingsScreen::changeRetention(int days) {
  const std::optional<Settings> current = settingsNow();
  if (!current || days == current->trashRetentionDays) return;
  QPointer<SettingsScreen> self(this);
  auto proceed = [self, days] {
    if (!isShown(self)) return;
    const std::optional<Settings> now = self->settingsNow();
    if (now) self->save(now->copyWith({.trashRetentionDays = days}));
  };
  if (days > current->trashRetentionDays) {
    proceed();
    return;
  }
  std::shared_ptr<QuillpostApi> api;
  try {
    api = scope_.read(apiProvider);
  } catch (...) {
    return;
  }
  auto count = countPurgedByRetention(api, days);
  showShorterRetentionDialog(this, days, count)
      .then(this, [proceed](bool yes) {
        if (yes) proceed();
      })
      .detach();
}

QWidget* SettingsScreen::sendingSection(const Settings& s) {
  const OutboxCounts counts = scope_.read(outboxCountsProvider);
  QStringList parts;
  if (counts.failed > 0) parts << QString::number(counts.failed) + u" not sent";
  if (counts.pending > 0) parts << QString::number(counts.pending) + u" waiting to be sent";
  const bool failed = counts.failed > 0;
  auto* outbox = new SettingsRow(failed ? glyph::error : glyph::outbox, QStringLiteral("Outbox"),
                                 parts.isEmpty()
                                     ? QStringLiteral("Scheduled mail and mail that could not be sent")
                                     : parts.join(u" \u00b7 "));
  outbox->setObjectName(QStringLiteral("outboxRow"));
  if (failed) {
    outbox->iconView()->setColor(&ui::ColorScheme::error);
    outbox->subtitleLabel()->setColor(&ui::ColorScheme::error);
  }
  outbox->addChevron();
  outbox->setAction([this] { scope_.read(routerProvider)->push(Routes::outbox).detach(); });

  const int stored = s.undoSendSeconds;
  auto* undo = new SettingsRow(glyph::undo, QStringLiteral("Undo send"));
  undo->setObjectName(QStringLiteral("undoSendRow"));
  undoValue_ = makeText(QString(), QStringLiteral("body"), nullptr, true);
  undoValue_->setObjectName(QStringLiteral("undoSendValue"));
  undo->addTrailing(undoValue_);
  undoSlider_ = new QSlider(Qt::Horizontal);
  undoSlider_->setObjectName(QStringLiteral("undoSendSlider"));
  undoSlider_->setRange(0, 60);
  undoSlider_->setSingleStep(10);
  undoSlider_->setPageStep(10);
  undoSlider_->setTickInterval(10);
  undoSlider_->setTickPosition(QSlider::TicksBelow);
  // A stored value beyond the range shows at the end; the texts keep the stored value.
  undoSlider_->setValue(std::clamp(undoDraft_.value_or(stored), 0, 60));
  undo->addBelow(undoSlider_);
  undoNote_ = makeText(QString(), QStringLiteral("small"), nullptr, true);
  undoNote_->setObjectName(QStringLiteral("undoSendNote"));
  undo->addBelow(undoNote_);
  showUndoValue(undoDraft_.value_or(stored));
  connect(undoSlider_, &QSlider::valueChanged, this, [this](int value) {
    const int snapped = qRound(value / 10.0) * 10;
    undoDraft_ = snapped;
    showUndoValue(snapped);
    if (!undoSlider_->isSliderDown()) saveUndoSend(snapped);  // keys and clicks on the track
  });
  connect(undoSlider_, &QSlider::sliderReleased, this, [this] {
    saveUndoSend(qRound(undoSlider_->value() / 10.0) * 10);
  });

  auto* from = new SettingsRow(glyph::send, QStringLiteral("Send new mail from"));
  from->setObjectName(QStringLiteral("sendFromRow"));
  const auto accountsValue = scope_.read(accountsProvider);
  const QList<Account> accounts = accountsValue.current() ? *accountsValue.current() : QList<Account>{};
  if (accounts.isEmpty()) {
    from->subtitleLabel()->setText(QStringLiteral("No accounts yet"));
    from->subtitleLabel()->show();
  } else {
    auto* box = new QComboBox;
    box->setObjectName(QStringLiteral("defaultAccountBox"));
    box->setAccessibleName(QStringLiteral("Send new mail from"));
    box->addItem(QStringLiteral("First account"), QString());
    addAccountEntries(box, accounts);
    const int index = s.defaultAccountId ? box->findData(*s.defaultAccountId) : -1;
    box->setCurrentIndex(index > 0 ? index : 0);
    connect(box, &QComboBox::activated, this, [this, box](int i) {
      const std::optional<Settings> now = settingsNow();
      if (!now) return;
      const QString id = box->itemData(i).toString();
      save(now->copyWith({.defaultAccountId = id.isEmpty() ? std::optional<QString>()
                                                           : std::optional<QString>(id)}));
    });
    from->addTrailing(box);
  }
  return section(QStringLiteral("Sending"), {outbox, undo, from}, nullptr,
                 QStringLiteral("sendingSection"));
}

void SettingsScreen::showUndoValue(int seconds) {
  if (undoValue_) undoValue_->setText(undoValueText(seconds));
  if (undoNote_) undoNote_->setText(undoNoteText(seconds));
  if (undoSlider_) {
    undoSlider_->setToolTip(seconds == 0 ? QStringLiteral("Off") : QString::number(seconds) + u" s");
    undoSlider_->setAccessibleDescription(
        seconds == 0 ? QStringLiteral("Off, mail is sent right away") : undoValueText(seconds));
  }
}

void SettingsScreen::saveUndoSend(int seconds) {
  const std::optional<Settings> now = settingsNow();
  if (!now) return;
  undoDraft_ = seconds;
  QPointer<SettingsScreen> self(this);
  saveSettings(this, scope_, now->copyWith({.undoSendSeconds = seconds}))
      .finally([self] {
        if (!self) return;
        self->undoDraft_.reset();
        self->render_.request();
      })
      .detach();
}

QWidget* SettingsScreen::privacySection(const Settings& s) {
  auto* row = new SettingsRow(glyph::hideImage, QStringLiteral("Block remote images"),
                              QStringLiteral("Images from the web can tell senders when you read "
                                             "their mail. You can still load them for a single "
                                             "message."));
  row->addTrailing(makeSwitch(s.blockRemoteImages, QStringLiteral("blockImagesSwitch"),
                              [this](bool on) {
                                const std::optional<Settings> now = settingsNow();
                                if (now) save(now->copyWith({.blockRemoteImages = on}));
                              }));
  return section(QStringLiteral("Privacy"), {row}, nullptr, QStringLiteral("privacySection"));
}

QWidget* SettingsScreen::notificationsSection(const Settings& s) {
  auto* row = new SettingsRow(glyph::notifications, QStringLiteral("New mail notifications"),
                              QStringLiteral("For unread mail arriving in your inbox"));
  row->addTrailing(makeSwitch(s.notificationsEnabled, QStringLiteral("notificationsSwitch"),
                              [this](bool on) {
                                const std::optional<Settings> now = settingsNow();
                                if (now) save(now->copyWith({.notificationsEnabled = on}));
                              }));
  // A desktop program: notifications show while it runs; there is no push here.
  return section(QStringLiteral("Notifications"), {row},
                 footerText(QStringLiteral("Quillpost shows a notification for new mail in your "
                                           "inbox while the app is running, also when its window "
                                           "is in the background.")),
                 QStringLiteral("notificationsSection"));
}

QWidget* SettingsScreen::appearanceSection() {
  const AppPrefs prefs = scope_.read(prefsProvider);
  auto* theme = new SettingsRow(glyph::palette, QStringLiteral("Theme"));
  theme->setObjectName(QStringLiteral("themeRow"));
  theme->addBelow(new SegmentedChoice(
      {QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")},
      int(prefs.themeMode), [this](int i) {
        scope_.notifier(prefsProvider)->update([i](const AppPrefs& p) {
          return p.copyWith({.themeMode = ThemeMode(i)});
        });
      }));
  auto* density = new SettingsRow(glyph::density, QStringLiteral("Message list"));
  density->setObjectName(QStringLiteral("densityRow"));
  density->addBelow(new SegmentedChoice(
      {QStringLiteral("Comfortable"), QStringLiteral("Compact")}, int(prefs.density),
      [this](int i) {
        scope_.notifier(prefsProvider)->update([i](const AppPrefs& p) {
          return p.copyWith({.density = ListDensity(i)});
        });
      }));
  return section(QStringLiteral("Appearance"), {theme, density},
                 footerText(QStringLiteral("Appearance and swipe actions apply to this device.")),
                 QStringLiteral("appearanceSection"));
}

QWidget* SettingsScreen::swipeSection() {
  const AppPrefs prefs = scope_.read(prefsProvider);
  const auto row = [this](const QString& title, SwipeAction current, bool right) {
    auto* r = new SettingsRow(std::nullopt, title);
    auto* box = new QComboBox;
    box->setObjectName(right ? QStringLiteral("swipeRightBox") : QStringLiteral("swipeLeftBox"));
    box->setAccessibleName(title);
    for (const SwipeChoice& c : kSwipeChoices) {
      box->addItem(QString::fromUtf16(c.label), int(c.action));
      if (c.action == current) box->setCurrentIndex(box->count() - 1);
    }
    connect(box, &QComboBox::activated, this, [this, box, right](int i) {
      const auto action = SwipeAction(box->itemData(i).toInt());
      scope_.notifier(prefsProvider)->update([action, right](const AppPrefs& p) {
        return right ? p.copyWith({.swipeRight = action}) : p.copyWith({.swipeLeft = action});
      });
    });
    r->addTrailing(box);
    return r;
  };
  return section(QStringLiteral("Swipe actions"),
                 {row(QStringLiteral("Swipe right"), prefs.swipeRight, true),
                  row(QStringLiteral("Swipe left"), prefs.swipeLeft, false)},
                 footerText(QStringLiteral("On touch screens: swipe a message in the list.")),
                 QStringLiteral("swipeSection"));
}

QWidget* SettingsScreen::securitySection() {
  auto* devices = new SettingsRow(glyph::devices, QStringLiteral("Devices"),
                                  QStringLiteral("Where you are signed in"));
  devices->setObjectName(QStringLiteral("devicesRow"));
  devices->addChevron();
  devices->setAction(
      [this] { scope_.read(routerProvider)->push(QStringLiteral("/settings/devices")).detach(); });
  const SessionState session = scope_.read(sessionProvider);
  const StoredSession* stored = session.session();
  auto* password = new SettingsRow(glyph::password, QStringLiteral("Change password"),
                                   stored ? u"For " + stored->user.username : QString());
  password->setObjectName(QStringLiteral("changePasswordRow"));
  password->setAction([this] { showChangePasswordDialog(this, scope_).detach(); });
  auto* logoutRow = new SettingsRow(glyph::logout, QStringLiteral("Log out"));
  logoutRow->setObjectName(QStringLiteral("logoutRow"));
  logoutRow->iconView()->setColor(&ui::ColorScheme::error);
  logoutRow->titleLabel()->setColor(&ui::ColorScheme::error);
  logoutRow->setAction([this] { logout(); });
  return section(QStringLiteral("Your Quillpost user"), {devices, password, logoutRow}, nullptr,
                 QStringLiteral("securitySection"));
}

void SettingsScreen::logout() {
  QPointer<SettingsScreen> self(this);
  confirm(this, QStringLiteral("Log out on this device?"),
          QStringLiteral("Your mail, tags and settings stay on your Quillpost server. You can "
                         "sign in again any time."),
          QStringLiteral("Log out"))
      .then(this,
            [self](bool yes) {
              if (yes && isShown(self))
                self->scope_.notifier(sessionProvider)->logout().detach();
            })
      .detach();
}

QWidget* SettingsScreen::aboutSection() {
  auto* app = new SettingsRow(glyph::info, QStringLiteral("Quillpost app"), u"Version " + kVersion);
  const SessionState session = scope_.read(sessionProvider);
  QString server = session.session() ? displayServer(session.session()->serverUrl) : QString();
  if (session.isLoggedIn()) {
    const auto health = scope_.read(serverHealthProvider);
    if (const Health* h = health.current())
      server += u" \u00b7 version " + h->version;
    else if (health.hasError())
      server += QStringLiteral(" \u00b7 not reachable right now");
  }
  auto* serverRow = new SettingsRow(glyph::dns, QStringLiteral("Server"), server);
  serverRow->setObjectName(QStringLiteral("serverRow"));
  auto* docs = new SettingsRow(glyph::book, QStringLiteral("Documentation"),
                               QStringLiteral("Setup guide, architecture and API"));
  docs->setObjectName(QStringLiteral("docsRow"));
  docs->addTrailing(new ui::IconView(glyph::openInNew, 20, &ui::ColorScheme::onSurfaceVariant));
  docs->setAction([this] { openLink(this, scope_, QuillpostLinks::docs()).detach(); });
  auto* licenses = new SettingsRow(glyph::gavel, QStringLiteral("Open-source licenses"));
  licenses->setObjectName(QStringLiteral("licensesRow"));
  licenses->addChevron();
  licenses->setAction([this] { showLicenses(); });
  return section(QStringLiteral("About"), {app, serverRow, docs, licenses}, nullptr,
                 QStringLiteral("aboutSection"));
}

void SettingsScreen::showLicenses() {
  // The toolkit's own licence page is a modal window of its own; the same facts as a dialog,
  // with the whole text of each licence.
  ui::DialogSpec spec;
  spec.title = QStringLiteral("Quillpost");
  spec.message = u"Version " + kVersion + u"\n\nBuilt with Qt " +
                 QString::fromLatin1(qVersion()) +
                 u" and the components below, under their licences.";
  spec.maxMessageWidth = 680;
  spec.content = createLicensesView();
  spec.buttons = {{QStringLiteral("Close"), ui::ButtonVariant::Text, 0}};
  ui::showDialog(this, std::move(spec)).closed().detach();
}

std::optional<Settings> SettingsScreen::settingsNow() {
  return scope_.read(settingsProvider).value;
}

void SettingsScreen::save(const Settings& s) {
  saveSettings(this, scope_, s).detach();
}

}  // namespace qp
