/*
 * Compares each new outbox list with what the user has already been told, and announces what is
 * new. A failure queues for a banner, one at a time, and also gets a desktop notification when the
 * window is not in front; a warning gets a short snack. What was told is kept in the preferences,
 * so a restart does not repeat it. A closing banner brings up the next in the queue, until
 * dispose() ends it.
 */
#include "features/compose/send_failure_notices.h"

#include "core/providers/outbox_controller.h"
#include "core/providers/send_failure_alerts.h"
#include "core/providers/session_providers.h"
#include "core/storage/preferences_store.h"
#include "features/compose/outbox_commands.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/mnemonics.h"
#include "platform/ui/overlays.h"
#include "platform/ui/surface.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QBoxLayout>
#include <QDebug>
#include <QPushButton>
#include <QSet>
#include <chrono>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

// A message that was sent but still carries an error text.
bool isWarning(const OutboxItem& item) {
  return item.status == OutboxStatus::sent && !item.error.value_or(QString()).trimmed().isEmpty();
}

// The prefix keeps it apart from the failure key of the same item, so a message that failed and is
// later sent with a warning is told both times.
QString warningKey(const OutboxItem& item) {
  return u"w:"_s + item.id;
}

}  // namespace

SendFailureNotices::SendFailureNotices(state::Scope& scope, std::function<ui::Messenger*()> messenger)
    : scope_(&scope), messenger_(std::move(messenger)) {}

void SendFailureNotices::update(const QList<OutboxItem>* items) {
  // No list is not an empty list: treating it as one would forget everything already told.
  if (!items || disposed_ || !scope_) return;
  latest_ = *items;
  auto prefs = scope_->read(sharedPreferencesProvider);
  const QStringList stored = prefs->getStringList(storeKey).value_or(QStringList());
  QSet<QString> announced(stored.cbegin(), stored.cend());
  // Failures whose desktop notification is still on its way are not stored yet; without toldHere_
  // the next update would tell them again.
  announced.unite(toldHere_);
  QStringList next;
  for (const OutboxItem& item : latest_) {
    if (item.status == OutboxStatus::failed) {
      next << item.id;
      if (!announced.contains(item.id)) announceFailure(item);
    } else if (isWarning(item)) {
      next << warningKey(item);
      if (!announced.contains(warningKey(item))) announceWarning(item);
    }
  }
  // What left the failed state is forgotten, so failing again is told again.
  toldHere_.intersect(QSet<QString>(next.cbegin(), next.cend()));
  // Set before store(), which writes this list.
  toldNow_ = next;
  store();
  // The item on the banner was sent, retried or removed in the meantime, so both its banner and
  // its notification go.
  if (bannerItem_ && !failedItem(*bannerItem_)) {
    scope_->read(sendFailureAlertsProvider)->dismiss(*bannerItem_);
    if (banner_) banner_->close();
  }
}

void SendFailureNotices::dispose() {
  // Set first, because closing the banner leads to showNext(), which must not open another one.
  disposed_ = true;
  queue_.clear();
  if (banner_ && messenger_ && messenger_()) banner_->close();
  banner_.reset();
  bannerItem_.reset();
}

void SendFailureNotices::store() {
  if (!scope_) return;
  auto prefs = scope_->read(sharedPreferencesProvider);
  const QStringList stored = prefs->getStringList(storeKey).value_or(QStringList());
  // A failure counts as told only once its desktop notification is out: a restart before
  // that tells it again.
  QStringList next = toldNow_;
  next.removeIf([this](const QString& key) { return notifying_.contains(key); });
  // Compared as sets, so a mere change of order writes nothing.
  if (QSet<QString>(next.cbegin(), next.cend()) == QSet<QString>(stored.cbegin(), stored.cend()))
    return;
  // A failed write is only logged; within this run toldHere_ still keeps a failure from being told
  // twice.
  prefs->setStringList(storeKey, next)
      .onError([](std::exception_ptr) {
        qDebug().noquote() << u"Quillpost: could not store the announced send failures"_s;
      })
      .detach();
}

void SendFailureNotices::announceFailure(const OutboxItem& item) {
  auto alerts = scope_->read(sendFailureAlertsProvider);
  toldHere_.insert(item.id);
  if (!alerts->windowInFront()) {
    // While the id is in here, store() leaves it out of the preferences.
    notifying_.insert(item.id);
    // The notification may outlast this object, hence the weak pointer and the copied id.
    alerts->show(item)
        .finally([weak = QPointer<SendFailureNotices>(this), id = item.id] {
          if (!weak) return;
          weak->notifying_.remove(id);
          if (!weak->disposed_) weak->store();
        })
        .detach();
  }
  // An item already on the banner or waiting is not queued again.
  if (bannerItem_ != item.id && !queue_.contains(item.id)) queue_ << item.id;
  showNext();
}

void SendFailureNotices::announceWarning(const OutboxItem& item) {
  ui::Messenger* messenger = messenger_ ? messenger_() : nullptr;
  if (!messenger) return;  // still counts as told
  messenger->showSnack({.text = u"“"_s + outboxSubject(item) + u"”: "_s + item.error->trimmed(),
                        .duration = std::chrono::seconds(10)});
}

// The pointer leads into latest_ and holds only until the next update() replaces that list.
const OutboxItem* SendFailureNotices::failedItem(const QString& id) const {
  for (const OutboxItem& item : latest_)
    if (item.id == id) return item.status == OutboxStatus::failed ? &item : nullptr;
  return nullptr;
}

void SendFailureNotices::showNext() {
  // One banner at a time: the next waits until the closed one has cleared bannerItem_.
  if (bannerItem_ || disposed_) return;
  ui::Messenger* messenger = messenger_ ? messenger_() : nullptr;
  // Without a messenger the queue stays as it is for a later call.
  if (!messenger) return;
  const OutboxItem* item = nullptr;
  while (!queue_.isEmpty() && !item) item = failedItem(queue_.takeFirst());
  if (!item) return;
  // Entries that no longer failed were skipped above. The copy is needed because latest_ may be
  // replaced while the banner shows.
  const OutboxItem shown = *item;
  // Ties the closed handler to its own banner, so that a late close does not let go of a newer
  // one.
  const quint64 count = ++bannerCount_;
  bannerItem_ = shown.id;
  ui::BannerSpec spec;
  spec.text = sendFailureText(shown);
  spec.content = [this, shown](QWidget* parent) { return buildBanner(parent, shown); };
  banner_ = messenger->showBanner(std::move(spec));
  banner_->closed()
      .then(this,
            [this, id = shown.id, count](ui::SnackClose) {
              if (bannerItem_ == id) bannerItem_.reset();
              if (bannerCount_ == count) banner_.reset();
              showNext();
            })
      .detach();
}

QWidget* SendFailureNotices::buildBanner(QWidget* parent, const OutboxItem& item) {
  const ui::Theme& t = ui::activeTheme();
  auto* banner = new ui::Surface(ui::ThemeColor(&ui::ColorScheme::errorContainer), 0, parent);
  banner->setObjectName(u"send-failure-"_s + item.id);
  ui::setAccessibleRole(banner, QAccessible::AlertMessage);
  auto* row = new QHBoxLayout(banner);
  row->setContentsMargins(16, 12, 12, 8);
  row->setSpacing(16);
  row->addWidget(new ui::IconView(ui::Icon::ErrorOutline, 24,
                                  ui::ThemeColor(&ui::ColorScheme::onErrorContainer), banner),
                 0, Qt::AlignTop);
  auto* column = new QVBoxLayout();
  column->setSpacing(4);
  auto* text = new ui::TextLabel(sendFailureText(item), t.text.bodyMedium, banner);
  text->setObjectName(u"sendFailureText"_s);
  text->setMaxLines(4);
  text->setColor(&ui::ColorScheme::onErrorContainer);
  // An ignored width lets the text wrap to the room there is instead of widening the banner.
  text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  column->addWidget(text);
  // Gathers the failure and the hint into one name, so a screen reader speaks them together.
  QString spoken = text->text();
  if (mayHaveBeenDelivered(item)) {
    auto* hint = new ui::TextLabel(QString::fromUtf16(kMayHaveArrivedText), t.text.bodySmall, banner);
    hint->setObjectName(u"sendFailureHint"_s);
    hint->setColor(&ui::ColorScheme::onErrorContainer);
    hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(hint);
    spoken += u' ' + hint->text();
  }
  banner->setAccessibleName(spoken);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  buttons->addStretch(1);
  auto addButton = [&](const QString& label, ui::ButtonVariant variant) {
    auto* button = new QPushButton(ui::literalMnemonic(label), banner);
    ui::setButtonVariant(button, variant);
    button->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(button);
    return button;
  };
  auto* dismiss = addButton(u"Dismiss"_s, ui::ButtonVariant::Text);
  auto* edit = addButton(u"Edit"_s, ui::ButtonVariant::Text);
  auto* retry = addButton(u"Retry"_s, ui::ButtonVariant::Destructive);
  // Dismiss leaves the item failed and told, and its desktop notification where it is.
  connect(dismiss, &QPushButton::clicked, this, [this] {
    if (banner_) banner_->close(ui::SnackClose::Dismissed);
  });
  connect(edit, &QPushButton::clicked, this, [this, item] { act(false, item); });
  connect(retry, &QPushButton::clicked, this, [this, item] { act(true, item); });
  column->addLayout(buttons);
  row->addLayout(column, 1);
  ui::mergeAccessibleTexts(banner);
  return banner;
}

// The item comes by value: closing the banner may destroy the button whose handler holds it.
void SendFailureNotices::act(bool retry, OutboxItem item) {
  if (disposed_ || !scope_) return;
  if (banner_) banner_->close(ui::SnackClose::Action);
  ui::Messenger* messenger = messenger_ ? messenger_() : nullptr;
  auto running = retry ? retryOutboxItem(*scope_, messenger, item)
                       : editOutboxItem(*scope_, messenger, item);
  // The command may outlast the scope, so the scope is checked again when it ends.
  QPointer<state::Scope> scope = scope_;
  running
      .then(this,
            [scope, id = item.id](bool done) {
              // The desktop notification stays when the command was not carried out.
              if (done && scope) scope->read(sendFailureAlertsProvider)->dismiss(id);
            })
      .detach();
}

// The listener shares ownership of the notices, so they live at least as long as the subscription
// keeps it.
state::Subscription followOutbox(state::Scope& scope, std::shared_ptr<SendFailureNotices> notices) {
  return scope.listen(
      outboxProvider,
      [notices](const state::AsyncValue<QList<OutboxItem>>& value) { notices->update(value.current()); },
      true);
}

}  // namespace qp
