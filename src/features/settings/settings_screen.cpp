/*
 * Builds the settings page once and then keeps its widgets in step with the app's state. The
 * constructor lays out the sections, subscribes to the state holders and draws; from then on a
 * change in one of them only requests render(), which reads the current values from the scope and
 * hands them to the refresh methods. The sections that need the server's settings are built when
 * the first value arrives, with a loading view or an error notice in their place until then. Click
 * handlers do not keep state of their own: they save a changed copy of the current settings or
 * update the local preferences, and the result comes back through the same render path. The
 * undo-send slider is the exception, as it holds a draft value until its saves have ended.
 */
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
#include "platform/ui/mnemonics.h"
#include "platform/ui/overlays.h"
#include "platform/ui/switch.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"
#include "platform/ui/value_slider.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QPainter>
#include <QStyle>
#include <QUrl>

namespace qp {

using namespace kit;
namespace {

const QString kVersion = QStringLiteral("0.1.0");
// Arrow keys on the undo-send slider: one save once the value has rested this long.
constexpr std::chrono::milliseconds kUndoSendSettle{500};
// One chip is made for each entry, in this order, and refreshRetention pairs chip and entry by
// index. Changing the list needs no other edit as long as both loops keep walking it in the same
// order.
constexpr int kPresets[] = {7, 14, 30, 60, 90};

struct SwipeChoice {
  SwipeAction action;
  const char16_t* label;
};
// The boxes store the action as item data and look entries up by it, so the order here is only the
// order on screen. An action that is missing from this table would leave its box with no entry
// selected.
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

// `spoken` is the row's title: a switch shows no text of its own for a screen reader to say.
ui::Switch* makeSwitch(bool on, const QString& name, const QString& spoken,
                       std::function<void(bool)> onToggled) {
  auto* sw = new ui::Switch;
  sw->setCheckable(true);
  sw->setChecked(on);
  sw->setObjectName(name);
  sw->setAccessibleName(spoken);
  // The signal is clicked and not toggled, because setChecked emits toggled as well. With clicked,
  // a refresh can set the switch from the stored value without starting another save.
  QObject::connect(sw, &QAbstractButton::clicked, sw, [onToggled](bool checked) { onToggled(checked); });
  return sw;
}

// The account entries of a drop-down: a colour dot and the label.
void addAccountEntries(QComboBox* box, const QList<Account>& accounts) {
  for (const Account& a : accounts) {
    QPixmap dot(10, 10);
    // A new pixmap has undefined contents, so without this fill the corners around the dot could
    // show stray pixels.
    dot.fill(Qt::transparent);
    QPainter p(&dot);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(parseHexColor(a.color));
    p.drawEllipse(0, 0, 10, 10);
    // Painting has to be over before the pixmap is copied into an icon.
    p.end();
    // Only the visible text is cut at 140 pixels. The account's id travels as item data, so two
    // labels that are cut to the same text still select different accounts.
    const QString label = box->fontMetrics().elidedText(a.label, Qt::ElideRight, 140);
    box->addItem(QIcon(dot), label, a.id);
  }
}

QString undoValueText(int seconds) {
  return seconds == 0 ? QStringLiteral("Off") : QString::number(seconds) + u" seconds";
}

// The slider moves in steps of 10 seconds.
int snappedUndoSeconds(int value) {
  // qRound goes to the nearest step and takes halves upwards here: 14 gives 1.4 and so 10, while
  // 15 gives 1.5 and so 20. A drag can stop between steps, so the slider's raw value goes through
  // this rounding before it is shown or saved.
  return qRound(value / 10.0) * 10;
}

// The short form for the label at the handle and the tool tip, "20 s" where the row itself says
// "20 seconds".
QString undoDragLabel(int seconds) {
  return seconds == 0 ? QStringLiteral("Off") : QString::number(seconds) + u" s";
}

// A screen reader user hears the consequence of zero here, since the note that explains it is a
// separate label below the slider.
QString undoSpokenValue(int seconds) {
  return seconds == 0 ? QStringLiteral("Off, mail is sent right away") : undoValueText(seconds);
}

QString undoNoteText(int seconds) {
  return seconds > 0 ? QStringLiteral("How long you can take a sent mail back.")
                     : QStringLiteral("Mail is sent right away and cannot be taken back.");
}

}  // namespace

// Returns the text and whether it is a warning, which the caller turns into the error colour.
// Accounts in trouble push out the normal list: with Work, Home and Club, of which only Work has
// an error, the result is "Work needs attention" and true. With Work and Home both failing it is
// "Work, Home need attention".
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

// No value and zero are different cases: without a value the text makes no claim about the number,
// while zero gets a hint on what tags are for. One tag gives "1 tag, shared by all accounts", two
// give "2 tags, ...".
QString tagsSubtitle(const std::optional<int>& tagCount) {
  if (!tagCount) return QStringLiteral("Shared by all accounts");
  if (*tagCount == 0) return QStringLiteral("Tags instead of folders, for all accounts");
  return QString::number(*tagCount) + (*tagCount == 1 ? u" tag" : u" tags") +
         u", shared by all accounts";
}

SettingsScreen::SettingsScreen(state::Scope& scope, QWidget* parent)
    : QWidget(parent), scope_(scope), frame_(new PageFrame) {
  setObjectName(QStringLiteral("settingsScreen"));
  *frame_ = buildPageFrame(this, scope_, QStringLiteral("Settings"));
  // The widgets must exist before the first render, because the refresh methods write to them
  // without checking for null.
  build();
  // Takes and ignores whatever arguments a listener is handed, so that one callback fits holders
  // of different types.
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
  // The subscriptions go first, so no change of a holder can request a render while the page is
  // being taken down.
  subs_.clear();
  delete frame_;
}

// The rows are made once; every change of a holder updates them in place, so the focus, an
// open drop-down and the scroll position stay where they are.
void SettingsScreen::build() {
  body_ = new QWidget(frame_->content);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(24);
  column->addWidget(organizeSection());
  // Only this part of the column depends on the server's settings. The sections before and after
  // it stay usable while the settings load or when loading has failed, and this container keeps
  // their place in the page meanwhile.
  server_ = new QWidget(body_);
  serverColumn_ = new QVBoxLayout(server_);
  serverColumn_->setContentsMargins(0, 0, 0, 0);
  serverColumn_->setSpacing(24);
  loading_ = new LoadingView;
  loading_->setMinimumHeight(120);
  serverColumn_->addWidget(loading_);
  column->addWidget(server_);
  column->addWidget(appearanceSection());
  column->addWidget(swipeSection());
  column->addWidget(securitySection());
  column->addWidget(aboutSection());
  frame_->column->addWidget(body_);
  body_->show();
}

// The middle part shows one of three states: the sections when there are settings, the loading
// view when there are neither settings nor an error, and the notice when there is an error and
// nothing to show. The method can run at any time after build(), and running it twice with the
// same values leaves the page as it was.
void SettingsScreen::render() {
  refreshOrganize();
  const auto settings = scope_.read(settingsProvider);
  if (const Settings* s = settings.current()) {
    // Built on the first value and kept from then on. It has to come before the refresh, which
    // writes to the widgets made here.
    if (!serverSections_) buildServerSections();
    refreshServerSections(*s);
  }
  // If the settings lose their value again, the sections are hidden and not deleted, so they come
  // back as the same widgets.
  if (serverSections_) serverSections_->setVisible(settings.current() != nullptr);
  loading_->setVisible(!settings.current() && !settings.hasError());
  // An error counts only while there is no value. If a reload fails but settings are still at
  // hand, the text stays empty and the sections remain on screen.
  const QString failure =
      !settings.current() && settings.hasError() ? describeError(settings.error) : QString();
  // The same failure after another try leaves the notice alone, so its retry button is not
  // replaced under the user's focus.
  if (!failure.isEmpty() && !(loadError_ && loadErrorText_ == failure)) {
    // Made for the failure's text, which may change with each try.
    delete loadError_;
    loadErrorText_ = failure;
    auto* retry = makeButton(QStringLiteral("Try again"), QStringLiteral("tonal"), nullptr,
                             std::nullopt, QStringLiteral("settingsRetry"));
    // Invalidating the holder is all a retry does; its new state reaches the page through the
    // listener, which swaps the notice for the loading view or the sections.
    connect(retry, &QPushButton::clicked, this,
            [this] { scope_.invalidate(settingsProvider); });
    loadError_ = new Notice(makeText(failure, QStringLiteral("body"), nullptr),
                            NoticeTone::error, std::nullopt,
                            QStringLiteral("Could not load your settings"), {retry});
    loadError_->setObjectName(QStringLiteral("settingsError"));
    serverColumn_->addWidget(loadError_);
  } else if (failure.isEmpty() && loadError_) {
    // deleteLater acts only once control is back in the event loop, so the notice is hidden now to
    // leave the page at once. Clearing the pointer makes a later failure build a new one.
    loadError_->hide();
    loadError_->deleteLater();
    loadError_ = nullptr;
  }
  refreshAppearance();
  refreshSecurity();
  refreshAbout();
}

void SettingsScreen::buildServerSections() {
  serverSections_ = new QWidget(server_);
  auto* column = new QVBoxLayout(serverSections_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(24);
  column->addWidget(retentionSection());
  column->addWidget(sendingSection());
  column->addWidget(privacySection());
  column->addWidget(notificationsSection());
  // Index 0 puts the sections ahead of the loading view, which is already in this layout, and of a
  // notice that may have been added.
  serverColumn_->insertWidget(0, serverSections_);
}

// Called only once buildServerSections has run, as the labels and switches it writes to do not
// exist before that.
void SettingsScreen::refreshServerSections(const Settings& s) {
  refreshRetention(s.trashRetentionDays);
  refreshSending(s);
  // A click has already flipped the switch by itself. This line ties it to the stored setting
  // again, so a change that was not stored is turned back by the next render.
  blockImages_->setChecked(s.blockRemoteImages);
  notifications_->setChecked(s.notificationsEnabled);
}

QWidget* SettingsScreen::organizeSection() {
  accountsRow_ = new SettingsRow(glyph::alternateEmail, QStringLiteral("Accounts"), QString());
  accountsRow_->setObjectName(QStringLiteral("accountsRow"));
  accountsRow_->subtitleLabel()->setSingleLine(true);
  // The dots have a container of their own so that refreshOrganize can replace them without
  // touching the row's other trailing widgets.
  accountDots_ = new QWidget;
  auto* dotRow = new QHBoxLayout(accountDots_);
  dotRow->setContentsMargins(0, 0, 0, 0);
  dotRow->setSpacing(4);
  accountsRow_->addTrailing(accountDots_);
  accountsRow_->addChevron();
  accountsRow_->setAction([this] {
    scope_.read(routerProvider)->push(QStringLiteral("/settings/accounts")).detach();
  });

  tagsRow_ = new SettingsRow(glyph::label, QStringLiteral("Tags"), QString());
  tagsRow_->setObjectName(QStringLiteral("tagsRow"));
  tagsRow_->addChevron();
  tagsRow_->setAction(
      [this] { scope_.read(routerProvider)->push(QStringLiteral("/settings/tags")).detach(); });

  auto* rulesRow = new SettingsRow(glyph::rule, QStringLiteral("Rules"),
                                   QStringLiteral("Tag and sort new mail automatically"));
  rulesRow->setObjectName(QStringLiteral("rulesRow"));
  rulesRow->addChevron();
  rulesRow->setAction(
      [this] { scope_.read(routerProvider)->push(QStringLiteral("/settings/rules")).detach(); });
  return section(QStringLiteral("Mail"), {accountsRow_, tagsRow_, rulesRow}, nullptr,
                 QStringLiteral("mailSection"));
}

// An accounts holder without a value is treated as an empty list, so the row then shows the text
// for having no accounts and no dots. Tags keep the two cases apart.
void SettingsScreen::refreshOrganize() {
  const auto accountsValue = scope_.read(accountsProvider);
  const QList<Account> accounts = accountsValue.current() ? *accountsValue.current() : QList<Account>{};
  const auto [subtitle, trouble] = accountsSubtitle(accounts);
  accountsRow_->subtitleLabel()->setText(subtitle);
  accountsRow_->subtitleLabel()->setVisible(!subtitle.isEmpty());
  accountsRow_->subtitleLabel()->setColor(trouble ? &ui::ColorScheme::error
                                                  : &ui::ColorScheme::onSurfaceVariant);
  // The dots take no focus: they are made again.
  auto* dotRow = static_cast<QHBoxLayout*>(accountDots_->layout());
  // takeAt hands over the layout item but does not delete it or its widget, so both are freed
  // here. It returns null once the layout is empty, which ends the loop.
  while (QLayoutItem* item = dotRow->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // At most five dots are drawn: eight accounts show the colours of the first five.
  for (int i = 0; i < std::min<int>(5, accounts.size()); ++i)
    dotRow->addWidget(new AccountDot(parseHexColor(accounts[i].color), 10, accountDots_));

  const auto tagsValue = scope_.read(tagsProvider);
  // The optional carries the difference between a tag list that has not arrived and one that is
  // empty, which a plain 0 would lose.
  const std::optional<int> tagCount =
      tagsValue.current() ? std::optional<int>(int(tagsValue.current()->size())) : std::nullopt;
  tagsRow_->subtitleLabel()->setText(tagsSubtitle(tagCount));
  tagsRow_->subtitleLabel()->show();
}

// Builds the row of preset chips and the custom chip with no text and no choice marked;
// refreshRetention fills both in during the same render. Each chip leads to changeRetention, so
// presets and custom values share its confirmation for shorter times.
QWidget* SettingsScreen::retentionSection() {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(16, 12, 16, 16);
  column->setSpacing(12);
  auto* line = new QHBoxLayout();
  line->setSpacing(16);
  line->addWidget(new ui::IconView(glyph::restoreFromTrash, 24, &ui::ColorScheme::onSurfaceVariant));
  retentionText_ = makeText(QString(), QStringLiteral("body"), box);
  retentionText_->setObjectName(QStringLiteral("retentionText"));
  line->addWidget(retentionText_, 1);
  column->addLayout(line);
  auto* chips = new FlowBox(8, 8);
  chips->setObjectName(QStringLiteral("retentionChips"));
  const auto chip = [this](const QString& label, const QString& name) {
    auto* b = makeButton(label, QStringLiteral("outlined"), nullptr, std::nullopt, name);
    b->setCheckable(true);
    return b;
  };
  retentionChips_.clear();
  for (int p : kPresets) {
    auto* b = chip(QString::number(p) + u" days", u"retention_" + QString::number(p));
    // A click toggles a checkable button; what it shows follows the setting, not the click.
    connect(b, &QPushButton::clicked, this, [this, p] {
      // With 30 days stored, a click on "7 days" checks that chip and changeRetention asks for
      // confirmation. The render right after it marks whatever is stored, so 30 stays marked until
      // 7 has really been saved.
      changeRetention(p);
      render();
    });
    chips->add(b);
    retentionChips_.append(b);
  }
  customRetention_ = chip(QStringLiteral("Custom"), QStringLiteral("retention_custom"));
  connect(customRetention_, &QPushButton::clicked, this, [this] {
    // Takes back the toggle that the click caused, so a cancelled dialog leaves the right chip
    // marked.
    render();
    const std::optional<Settings> now = settingsNow();
    if (!now) return;
    // The dialog's answer comes later, when the page may already be gone; the guarded pointer
    // turns null in that case.
    QPointer<SettingsScreen> self(this);
    showRetentionDialog(this, now->trashRetentionDays)
        .then(this,
              [self](const std::optional<int>& chosen) {
                // No value means that the dialog was left without a choice. A chosen value still
                // goes through changeRetention, so a shorter custom time is confirmed like a
                // shorter preset.
                if (chosen && isShown(self)) self->changeRetention(*chosen);
              })
        .detach();
  });
  chips->add(customRetention_);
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

namespace {

// Keeps the three signs of a chosen chip together: the checked state, the tonal look and the check
// mark. A chip that is not chosen loses its icon unless the caller gives one, as the custom chip
// does with its pen.
void markChip(QPushButton* b, bool selected, std::optional<ui::Icon> unselectedIcon = {}) {
  b->setChecked(selected);
  b->setProperty("qpVariant", selected ? QStringLiteral("tonal") : QStringLiteral("outlined"));
  if (selected)
    b->setIcon(ui::Icons::icon(glyph::check, 18,
                               ui::ThemeColor(&ui::ColorScheme::onSecondaryContainer)));
  else if (unselectedIcon)
    b->setIcon(ui::Icons::icon(*unselectedIcon, 18, ui::ThemeColor(&ui::ColorScheme::primary)));
  else
    b->setIcon(QIcon());
  // A style does not notice a changed dynamic property by itself. Removing and applying the polish
  // again makes it read qpVariant anew.
  b->style()->unpolish(b);
  b->style()->polish(b);
}

}  // namespace

// With 30 days the third chip is marked and the last one reads "Custom". With 45 days no preset
// matches, so the last chip is marked and reads "Custom: 45". Either way one chip is marked.
void SettingsScreen::refreshRetention(int days) {
  retentionText_->setText(u"Keep deleted mail for " + daysText(days));
  bool preset = false;
  for (qsizetype i = 0; i < retentionChips_.size(); ++i) {
    const bool selected = kPresets[i] == days;
    preset = preset || selected;
    markChip(retentionChips_[i], selected);
  }
  ui::setLiteralText(customRetention_,
                    preset ? QStringLiteral("Custom") : u"Custom: " + QString::number(days));
  markChip(customRetention_, !preset, glyph::edit);
}

// A longer time is saved at once, as it removes nothing early. A shorter one can purge mail that
// is being kept, so it is saved only after a yes: from 30 days, 60 saves directly and 14 asks
// first. The value already stored, or settings that are not there, end the call without effect.
void SettingsScreen::changeRetention(int days) {
  const std::optional<Settings> current = settingsNow();
  if (!current || days == current->trashRetentionDays) return;
  QPointer<SettingsScreen> self(this);
  auto proceed = [self, days] {
    if (!isShown(self)) return;
    // The settings are read again instead of using the copy from the start. The dialog may have
    // been open for a while, and saving the old copy would overwrite other settings changed in the
    // meantime.
    const std::optional<Settings> now = self->settingsNow();
    if (now) self->save(now->copyWith({.trashRetentionDays = days}));
  };
  if (days > current->trashRetentionDays) {
    proceed();
    return;
  }
  std::shared_ptr<QuillpostApi> api;
  // Reading the API can throw. The count for the dialog cannot be made then, so the shorter time
  // is neither asked about nor saved.
  try {
    api = scope_.read(apiProvider);
  } catch (...) {
    return;
  }
  // The count is requested before the dialog is opened and passed to it, so the user can see what
  // the shorter time would remove.
  auto count = countPurgedByRetention(api, days);
  showShorterRetentionDialog(this, days, count)
      .then(this, [proceed](bool yes) {
        if (yes) proceed();
      })
      .detach();
}

QWidget* SettingsScreen::sendingSection() {
  outboxRow_ = new SettingsRow(glyph::outbox, QStringLiteral("Outbox"), QString());
  outboxRow_->setObjectName(QStringLiteral("outboxRow"));
  outboxRow_->addChevron();
  outboxRow_->setAction([this] { scope_.read(routerProvider)->push(Routes::outbox).detach(); });

  auto* undo = new SettingsRow(glyph::undo, QStringLiteral("Undo send"));
  undo->setObjectName(QStringLiteral("undoSendRow"));
  undoValue_ = makeText(QString(), QStringLiteral("body"), nullptr, true);
  undoValue_->setObjectName(QStringLiteral("undoSendValue"));
  undo->addBesideTitle(undoValue_);
  // Both texts use the rounded value, so they name what would be saved and not the exact position:
  // a handle at 37 reads "40 s".
  undoSlider_ = new ui::ValueSlider(
      [](int value) { return undoDragLabel(snappedUndoSeconds(value)); },
      [](int value) { return undoSpokenValue(snappedUndoSeconds(value)); });
  undoSlider_->setObjectName(QStringLiteral("undoSendSlider"));
  undoSlider_->setAccessibleName(QStringLiteral("Undo send"));
  undoSlider_->setRange(0, 60);
  undoSlider_->setSingleStep(10);
  undoSlider_->setPageStep(10);
  undoSlider_->setTickInterval(10);
  undoSlider_->setTickPosition(QSlider::TicksBelow);
  undo->addBelow(undoSlider_);
  undoNote_ = makeText(QString(), QStringLiteral("small"), nullptr, true);
  undoNote_->setObjectName(QStringLiteral("undoSendNote"));
  undo->addBelow(undoNote_);
  // Runs for drags, keys and clicks on the track, but not for refreshes, which block the slider's
  // signals. During a drag it only updates the draft and the texts; sliderReleased does the
  // saving.
  connect(undoSlider_, &QSlider::valueChanged, this, [this](int value) {
    const int snapped = snappedUndoSeconds(value);
    // The draft takes precedence over the stored value in refreshSending, so a render caused by
    // something else cannot throw the choice back halfway.
    undoDraft_ = snapped;
    showUndoValue(snapped);
    // Keys and clicks on the track: one save once the value has settled.
    if (!undoSlider_->isSliderDown())
      undoSettle_ = scope_.timers().singleShot(kUndoSendSettle, this,
                                                [this, snapped] { saveUndoSend(snapped); });
  });
  connect(undoSlider_, &QSlider::sliderReleased, this, [this] {
    // A key press shortly before the drag may have left a timer running. Without the cancel, its
    // older value could be saved after this one.
    undoSettle_.cancel();
    saveUndoSend(qRound(undoSlider_->value() / 10.0) * 10);
  });

  auto* from = new SettingsRow(glyph::send, QStringLiteral("Send new mail from"));
  from->setObjectName(QStringLiteral("sendFromRow"));
  sendFromRow_ = from;
  defaultAccount_ = new QComboBox;
  defaultAccount_->setObjectName(QStringLiteral("defaultAccountBox"));
  defaultAccount_->setAccessibleName(QStringLiteral("Send new mail from"));
  // activated is emitted for a choice by the user and not for setCurrentIndex, so filling or
  // refreshing the box does not save anything.
  connect(defaultAccount_, &QComboBox::activated, this, [this](int i) {
    const std::optional<Settings> now = settingsNow();
    if (!now) return;
    // The "First account" entry carries an empty id. It is saved as no default account at all, not
    // as an account with an empty id.
    const QString id = defaultAccount_->itemData(i).toString();
    save(now->copyWith({.defaultAccountId = id.isEmpty() ? std::optional<QString>()
                                                         : std::optional<QString>(id)}));
  });
  from->addTrailing(defaultAccount_);
  return section(QStringLiteral("Sending"), {outboxRow_, undo, from}, nullptr,
                 QStringLiteral("sendingSection"));
}

// Updates the outbox row, the slider and the account box. The outbox shows failures first and
// takes the error look as soon as there is one: two failed and one pending give "2 not sent · 1
// waiting to be sent" in the error colour, while one pending alone keeps the normal look.
void SettingsScreen::refreshSending(const Settings& s) {
  const OutboxCounts counts = scope_.read(outboxCountsProvider);
  QStringList parts;
  if (counts.failed > 0) parts << QString::number(counts.failed) + u" not sent";
  if (counts.pending > 0) parts << QString::number(counts.pending) + u" waiting to be sent";
  const bool failed = counts.failed > 0;
  outboxRow_->iconView()->setIcon(failed ? glyph::error : glyph::outbox);
  outboxRow_->iconView()->setColor(failed ? &ui::ColorScheme::error
                                          : &ui::ColorScheme::onSurfaceVariant);
  outboxRow_->subtitleLabel()->setText(
      parts.isEmpty() ? QStringLiteral("Scheduled mail and mail that could not be sent")
                      : parts.join(u" \u00b7 "));
  outboxRow_->subtitleLabel()->setColor(failed ? &ui::ColorScheme::error
                                               : &ui::ColorScheme::onSurfaceVariant);
  outboxRow_->subtitleLabel()->show();

  // The value being chosen stays until its save has ended.
  const int shown = undoDraft_.value_or(s.undoSendSeconds);
  // While the user holds the handle it belongs to them; moving it from here would pull it away
  // from the pointer.
  if (!undoSlider_->isSliderDown()) {
    // Without the blocker, setValue would emit valueChanged, whose handler would take the stored
    // value for a new draft and start a timer to save it.
    const QSignalBlocker quiet(undoSlider_);
    // A stored value beyond the range shows at the end; the texts keep the stored value.
    undoSlider_->setValue(std::clamp(shown, 0, 60));
  }
  showUndoValue(shown);

  const auto accountsValue = scope_.read(accountsProvider);
  const QList<Account> accounts = accountsValue.current() ? *accountsValue.current() : QList<Account>{};
  // A fingerprint of what the box shows: id, label and colour. The entries are made anew only when
  // it differs, so a change of an account's status alone does not disturb an open drop-down.
  QStringList entries;
  for (const Account& a : accounts) entries << a.id + u'\n' + a.label + u'\n' + a.color;
  if (entries != defaultAccountEntries_) {
    defaultAccountEntries_ = entries;
    const QSignalBlocker quiet(defaultAccount_);
    defaultAccount_->clear();
    defaultAccount_->addItem(QStringLiteral("First account"), QString());
    addAccountEntries(defaultAccount_, accounts);
  }
  defaultAccount_->setVisible(!accounts.isEmpty());
  sendFromRow_->subtitleLabel()->setText(accounts.isEmpty() ? QStringLiteral("No accounts yet")
                                                            : QString());
  sendFromRow_->subtitleLabel()->setVisible(accounts.isEmpty());
  const int index = s.defaultAccountId ? defaultAccount_->findData(*s.defaultAccountId) : -1;
  const QSignalBlocker quiet(defaultAccount_);
  // findData gives -1 for an account that is no longer in the list, and the line above uses -1 for
  // no default as well. Both end at 0, the "First account" entry.
  defaultAccount_->setCurrentIndex(index > 0 ? index : 0);
}

// The slider's handler and refreshSending both go through here, so the value, the note and the
// tool tip cannot disagree.
void SettingsScreen::showUndoValue(int seconds) {
  if (undoValue_) undoValue_->setText(undoValueText(seconds));
  if (undoNote_) undoNote_->setText(undoNoteText(seconds));
  if (undoSlider_) undoSlider_->setToolTip(undoDragLabel(seconds));
}

// Saves can overlap, so undoSaving_ counts those under way and the draft is dropped only when the
// last has ended. Say 10 is stored and 20 and then 30 are chosen quickly: the count goes to 2, the
// end of the first save leaves it at 1 and the page keeps showing 30, and the end of the second
// lets the stored value take over.
void SettingsScreen::saveUndoSend(int seconds) {
  undoSettle_.cancel();
  const std::optional<Settings> now = settingsNow();
  if (!now) return;
  // Being equal to the stored value is enough only when no save is under way. With 10 stored and
  // 20 on its way, going back to 10 must still be sent, or 20 would win.
  if (now->undoSendSeconds == seconds && !undoSaving_) {
    // Back where it was: nothing to send.
    undoDraft_.reset();
    // The handle may rest between steps: with 30 stored and the handle released at 33, there is
    // nothing to save, and this render moves it back to 30.
    render_.request();
    return;
  }
  undoDraft_ = seconds;
  ++undoSaving_;
  QPointer<SettingsScreen> self(this);
  saveSettings(this, scope_, now->copyWith({.undoSendSeconds = seconds}))
      .finally([self] {
        // This runs after failed saves too, so the count always comes down again. After a failure
        // the draft is dropped in the same way and the render shows the value that is really
        // stored.
        if (!self) return;
        // A later move waits for its own save, or for its value to settle.
        if (--self->undoSaving_ == 0 && !self->undoSettle_.isActive()) self->undoDraft_.reset();
        self->render_.request();
      })
      .detach();
}

QWidget* SettingsScreen::privacySection() {
  auto* row = new SettingsRow(glyph::hideImage, QStringLiteral("Block remote images"),
                              QStringLiteral("Images from the web can tell senders when you read "
                                             "their mail. You can still load them for a single "
                                             "message."));
  row->setObjectName(QStringLiteral("blockImagesRow"));
  // The switch starts off only as a placeholder: refreshServerSections sets the stored value in
  // the same render that builds this section.
  blockImages_ = makeSwitch(false, QStringLiteral("blockImagesSwitch"),
                            QStringLiteral("Block remote images"), [this](bool on) {
    const std::optional<Settings> now = settingsNow();
    if (now) save(now->copyWith({.blockRemoteImages = on}));
  });
  row->addTrailing(blockImages_);
  return section(QStringLiteral("Privacy"), {row}, nullptr, QStringLiteral("privacySection"));
}

QWidget* SettingsScreen::notificationsSection() {
  auto* row = new SettingsRow(glyph::notifications, QStringLiteral("New mail notifications"),
                              QStringLiteral("For unread mail arriving in your inbox"));
  notifications_ = makeSwitch(false, QStringLiteral("notificationsSwitch"),
                              QStringLiteral("New mail notifications"), [this](bool on) {
    const std::optional<Settings> now = settingsNow();
    if (now) save(now->copyWith({.notificationsEnabled = on}));
  });
  row->addTrailing(notifications_);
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
  // The index of a segment is used directly as the ThemeMode value, in both directions. The labels
  // must therefore stand in the order of the enumerators; the density choice below relies on the
  // same rule for ListDensity.
  themeChoice_ = new SegmentedChoice(
      {QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")},
      int(prefs.themeMode), [this](int i) {
        // The update is a function of the preferences as they are when it is applied, so it
        // changes this one field and leaves the others alone.
        scope_.notifier(prefsProvider)->update([i](const AppPrefs& p) {
          return p.copyWith({.themeMode = ThemeMode(i)});
        });
      });
  theme->addBelow(themeChoice_);
  auto* density = new SettingsRow(glyph::density, QStringLiteral("Message list"));
  density->setObjectName(QStringLiteral("densityRow"));
  densityChoice_ = new SegmentedChoice(
      {QStringLiteral("Comfortable"), QStringLiteral("Compact")}, int(prefs.density),
      [this](int i) {
        scope_.notifier(prefsProvider)->update([i](const AppPrefs& p) {
          return p.copyWith({.density = ListDensity(i)});
        });
      });
  density->addBelow(densityChoice_);
  return section(QStringLiteral("Appearance"), {theme, density},
                 footerText(QStringLiteral("Appearance and swipe actions apply to this device.")),
                 QStringLiteral("appearanceSection"));
}

QWidget* SettingsScreen::swipeSection() {
  // Builds either row; the flag picks the object name, the preference that is written and the
  // member that keeps the box. That member must be set here, since refreshAppearance uses both
  // boxes without a check.
  const auto row = [this](const QString& title, bool right) {
    auto* r = new SettingsRow(std::nullopt, title);
    auto* box = new QComboBox;
    box->setObjectName(right ? QStringLiteral("swipeRightBox") : QStringLiteral("swipeLeftBox"));
    box->setAccessibleName(title);
    for (const SwipeChoice& c : kSwipeChoices) box->addItem(QString::fromUtf16(c.label), int(c.action));
    // box and right are captured by value because they are locals of the row helper, which has
    // long returned when the user makes a choice.
    connect(box, &QComboBox::activated, this, [this, box, right](int i) {
      const auto action = SwipeAction(box->itemData(i).toInt());
      scope_.notifier(prefsProvider)->update([action, right](const AppPrefs& p) {
        return right ? p.copyWith({.swipeRight = action}) : p.copyWith({.swipeLeft = action});
      });
    });
    r->addTrailing(box);
    (right ? swipeRight_ : swipeLeft_) = box;
    return r;
  };
  return section(QStringLiteral("Swipe actions"),
                 {row(QStringLiteral("Swipe right"), true), row(QStringLiteral("Swipe left"), false)},
                 footerText(QStringLiteral("On touch screens: swipe a message in the list.")),
                 QStringLiteral("swipeSection"));
}

void SettingsScreen::refreshAppearance() {
  const AppPrefs prefs = scope_.read(prefsProvider);
  themeChoice_->setSelected(int(prefs.themeMode));
  densityChoice_->setSelected(int(prefs.density));
  for (auto [box, action] : {std::pair(swipeRight_, prefs.swipeRight),
                             std::pair(swipeLeft_, prefs.swipeLeft)}) {
    const QSignalBlocker quiet(box);
    // Finds the entry by its action and not by its position, which keeps this right when the table
    // of choices is reordered.
    box->setCurrentIndex(box->findData(int(action)));
  }
}

QWidget* SettingsScreen::securitySection() {
  auto* devices = new SettingsRow(glyph::devices, QStringLiteral("Devices"),
                                  QStringLiteral("Where you are signed in"));
  devices->setObjectName(QStringLiteral("devicesRow"));
  devices->addChevron();
  devices->setAction(
      [this] { scope_.read(routerProvider)->push(QStringLiteral("/settings/devices")).detach(); });
  passwordRow_ = new SettingsRow(glyph::password, QStringLiteral("Change password"), QString());
  passwordRow_->setObjectName(QStringLiteral("changePasswordRow"));
  passwordRow_->setAction([this] { showChangePasswordDialog(this, scope_).detach(); });
  auto* logoutRow = new SettingsRow(glyph::logout, QStringLiteral("Log out"));
  logoutRow->setObjectName(QStringLiteral("logoutRow"));
  logoutRow->iconView()->setColor(&ui::ColorScheme::error);
  logoutRow->titleLabel()->setColor(&ui::ColorScheme::error);
  logoutRow->setAction([this] { logout(); });
  return section(QStringLiteral("Your Quillpost user"), {devices, passwordRow_, logoutRow}, nullptr,
                 QStringLiteral("securitySection"));
}

// Without a stored session there is no user to name, and the empty subtitle is hidden so that it
// takes no room in the row.
void SettingsScreen::refreshSecurity() {
  const SessionState session = scope_.read(sessionProvider);
  const StoredSession* stored = session.session();
  const QString subtitle = stored ? u"For " + stored->user.username : QString();
  passwordRow_->subtitleLabel()->setText(subtitle);
  passwordRow_->subtitleLabel()->setVisible(!subtitle.isEmpty());
}

// Only a yes on a page that is still shown logs out. The task is detached because the page may be
// closed as a result of it and so should not be the one waiting.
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

// The app and server rows get no action, so they only show facts, while documentation and licences
// can be activated. The server row's text is left to refreshAbout.
QWidget* SettingsScreen::aboutSection() {
  auto* app = new SettingsRow(glyph::info, QStringLiteral("Quillpost app"), u"Version " + kVersion);
  serverRow_ = new SettingsRow(glyph::dns, QStringLiteral("Server"), QString());
  serverRow_->setObjectName(QStringLiteral("serverRow"));
  auto* docs = new SettingsRow(glyph::book, QStringLiteral("Documentation"),
                               QStringLiteral("Setup guide, architecture and API"));
  docs->setObjectName(QStringLiteral("docsRow"));
  docs->addTrailing(new ui::IconView(glyph::openInNew, 20, &ui::ColorScheme::onSurfaceVariant));
  docs->setAction([this] { openLink(this, scope_, QuillpostLinks::docs()).detach(); });
  auto* licenses = new SettingsRow(glyph::gavel, QStringLiteral("Open-source licenses"));
  licenses->setObjectName(QStringLiteral("licensesRow"));
  licenses->addChevron();
  licenses->setAction([this] { showLicenses(); });
  return section(QStringLiteral("About"), {app, serverRow_, docs, licenses}, nullptr,
                 QStringLiteral("aboutSection"));
}

// The line starts with the server's name and adds what the health check knows: the version, or
// that the server cannot be reached. While the check has neither a result nor an error, the name
// stands alone. A known version is preferred over an error.
void SettingsScreen::refreshAbout() {
  const SessionState session = scope_.read(sessionProvider);
  QString server = session.session() ? displayServer(session.session()->serverUrl) : QString();
  // Health is looked at only for a logged-in session, so a logged-out page does not add a state to
  // a server it is not using.
  if (session.isLoggedIn()) {
    const auto health = scope_.read(serverHealthProvider);
    if (const Health* h = health.current())
      server += u" \u00b7 version " + h->version;
    else if (health.hasError())
      server += QStringLiteral(" \u00b7 not reachable right now");
  }
  serverRow_->subtitleLabel()->setText(server);
  serverRow_->subtitleLabel()->setVisible(!server.isEmpty());
}

void SettingsScreen::showLicenses() {
  // The toolkit's own licence page is a modal window of its own; the same facts as a dialog,
  // with the whole text of each licence.
  ui::DialogSpec spec;
  spec.title = QStringLiteral("Quillpost");
  // qVersion() reports the Qt library loaded at run time, which can be newer than the one the
  // program was built with.
  spec.message = u"Version " + kVersion + u"\n\nBuilt with Qt " +
                 QString::fromLatin1(qVersion()) +
                 u" and the components below, under their licences.";
  spec.maxMessageWidth = 680;
  spec.content = createLicensesView();
  spec.buttons = {{QStringLiteral("Close"), ui::ButtonVariant::Text, 0}};
  // The dialog has a single button and its result does not matter, so nothing waits for it to
  // close.
  ui::showDialog(this, std::move(spec)).closed().detach();
}

// Gives a copy of the settings at the time of the call, or nothing when they have no value.
// Handlers call it when they run instead of capturing settings when the row is built, and must
// check the result before using it.
std::optional<Settings> SettingsScreen::settingsNow() {
  return scope_.read(settingsProvider).value;
}

// Takes a complete set of settings, so callers start from settingsNow() and change one field with
// copyWith; starting from an older copy would write old values back. saveUndoSend does not use
// this shortcut because it has to know when its save ends.
void SettingsScreen::save(const Settings& s) {
  saveSettings(this, scope_, s).detach();
}

}  // namespace qp
