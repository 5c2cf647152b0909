/*
 * Shows the sessions signed in to the account and lets the user end the other ones. The controller
 * loads the list through the api and sorts it; the screen listens to that list and rebuilds its
 * whole body from it as an error, a loading view or rows. Signing out asks first, deletes the
 * sessions one after the other and then invalidates the list, so the rows come from a new load and
 * are not edited in place.
 */
#include "features/settings/devices_screen.h"

#include "core/format/time_texts.h"
#include "core/providers/session_providers.h"
#include "core/widgets/components.h"
#include "core/widgets/feedback.h"
#include "core/widgets/settings_blocks.h"
#include "features/settings/settings_kit.h"
#include "platform/async/settled.h"
#include "platform/os/date_formatter.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/focus_keeper.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/surface.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace qp {

using namespace kit;

state::BuildResult<QList<Session>> SessionsController::build(state::Ref& ref) {
  // Watched and not just read, so that the list follows a change of the api.
  api_ = ref.watch(apiProvider);
  return requireApi(api_).listSessions().then(
      [](const QList<Session>& sessions) { return sorted(sessions); });
}

QList<Session> SessionsController::sorted(QList<Session> sessions) {
  // This device comes first, then the most recently seen. If this device was seen at 9:00 and
  // others at 10:00 and 11:00, the order is 9:00, 11:00, 10:00. The stable sort leaves equal
  // entries in the server's order.
  std::stable_sort(sessions.begin(), sessions.end(), [](const Session& a, const Session& b) {
    if (a.current != b.current) return a.current;
    return a.lastSeenAt > b.lastSeenAt;
  });
  return sessions;
}

QString describeLastSeen(Timestamp lastSeenAt, const QString& locale, Timestamp now) {
  // The difference is in microseconds, and the division drops the started minute. A time slightly
  // ahead of now gives zero or less and so reads "Active now".
  const qint64 minutes = (now - lastSeenAt).count() / (60LL * 1000 * 1000);
  if (minutes < 5) return QStringLiteral("Active now");
  if (minutes < 60) return u"Active " + QString::number(minutes) + u" minutes ago";
  // Whole hours again: 119 minutes give 1 and the singular "1 hour ago". Minutes need no singular,
  // as they start at 5 here.
  const qint64 hours = minutes / 60;
  if (hours < 24)
    return u"Active " + QString::number(hours) + (hours == 1 ? u" hour ago" : u" hours ago");
  // Covers 24 to 47 full hours; from 48 on, the local date is given.
  if (hours < 48) return QStringLiteral("Active yesterday");
  return u"Active " +
         os::DateFormatter::format(lastSeenAt.toLocalDateTime(), u"yMMMd", locale);
}

QString platformLabel(DevicePlatform platform) {
  // There is no default, so a compiler can warn when a new platform lacks a case. Values without a
  // case of their own end at "Other".
  switch (platform) {
    case DevicePlatform::android:
      return QStringLiteral("Android");
    case DevicePlatform::ios:
      return QStringLiteral("iOS");
    case DevicePlatform::windows:
      return QStringLiteral("Windows");
    case DevicePlatform::macos:
      return QStringLiteral("macOS");
    case DevicePlatform::linux:
      return QStringLiteral("Linux");
    case DevicePlatform::web:
      return QStringLiteral("Web");
    case DevicePlatform::other:
      break;
  }
  return QStringLiteral("Other");
}

QString deviceTitle(const Session& session) {
  // A name of blanks counts as none. An unnamed Linux session becomes "Linux device", but an
  // unknown platform gets its own text.
  const QString name = session.deviceName.trimmed();
  if (!name.isEmpty()) return name;
  // A session signed in without a name still needs a row title, a button name and a question.
  if (session.platform == DevicePlatform::other) return QStringLiteral("Unnamed device");
  return platformLabel(session.platform) + u" device";
}

namespace {

ui::Icon platformIcon(DevicePlatform platform) {
  // A new platform needs a case here as well as in platformLabel.
  switch (platform) {
    case DevicePlatform::android:
      return glyph::android;
    case DevicePlatform::ios:
      return glyph::iphone;
    case DevicePlatform::windows:
      return glyph::desktopWindows;
    case DevicePlatform::macos:
      return glyph::laptopMac;
    case DevicePlatform::linux:
      return glyph::computer;
    case DevicePlatform::web:
      return glyph::globe;
    case DevicePlatform::other:
      break;
  }
  return glyph::devicesOther;
}

}  // namespace

DevicesScreen::DevicesScreen(state::Scope& scope, QWidget* parent)
    : QWidget(parent), scope_(scope), frame_(new PageFrame) {
  setObjectName(QStringLiteral("devicesScreen"));
  *frame_ = buildPageFrame(this, scope_, QStringLiteral("Devices"));
  // The same button as the bar's Back, so both icons have one size.
  auto* refresh = ui::iconButton(ui::Icon::Refresh, QStringLiteral("Reload"), frame_->bar,
                                 {.color = &ui::ColorScheme::onSurface, .pointing = true});
  refresh->setObjectName(QStringLiteral("reloadDevices"));
  connect(refresh, &QToolButton::clicked, this, [this] { reload().detach(); });
  frame_->bar->addAction(refresh);
  // The listener asks for a render and does not build the page within the notification itself.
  subs_ += scope_.listen(sessionsProvider, [this](const auto&) { render_.request(); });
  // Must exist before the first render, which uses it right away.
  keeper_ = new ui::FocusKeeper(frame_->content);
  render();
}

DevicesScreen::~DevicesScreen() {
  // The subscriptions end first, so no change of the list can ask for a render while the screen is
  // being taken down.
  subs_.clear();
  delete frame_;
}

Future<void> DevicesScreen::reload() {
  // Invalidating comes before asking for the future, so that the wait is for the new load and not
  // for the old result.
  scope_.invalidate(sessionsProvider);
  auto loading = scope_.future(sessionsProvider);
  try {
    co_await loading;
  } catch (...) {
    // The page shows the failure.
  }
}

void DevicesScreen::render() {
  // Pairs with the replace at the end: focus is held before the body changes and handed on once
  // the new one stands.
  keeper_->hold();
  QWidget* old = body_;
  const auto value = scope_.read(sessionsProvider);
  const QList<Session>* sessions = value.current();
  // An error or the loading view appears just when there is no list at all. A value that still has
  // a list is shown as rows, even if it also carries an error.
  if (!sessions && value.hasError()) {
    body_ = new ErrorView(value.error, [this] { scope_.invalidate(sessionsProvider); });
  } else if (!sessions) {
    body_ = new LoadingView;
  } else {
    body_ = new QWidget;
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(makeText(QStringLiteral("You are signed in to Quillpost on these devices. "
                                              "Sign out any device you no longer use or do not "
                                              "recognize."),
                               QStringLiteral("small"), body_, true));
    std::vector<QWidget*> rows;
    QList<Session> others;
    for (const Session& s : *sessions) {
      rows.push_back(tile(s));
      if (!s.current) others << s;
    }
    auto* section = new SettingsSection(QString(), std::move(rows), true);
    section->setObjectName(QStringLiteral("devicesSection"));
    column->addWidget(section);
    // One other device already has a button in its row, so this one appears from two others on.
    if (others.size() > 1) {
      auto* all = makeDangerButton(QStringLiteral("Sign out all other devices"), body_, glyph::logout);
      all->setObjectName(QStringLiteral("signOutAll"));
      // The list is captured by value: the button signs out the devices that were on the page when
      // it was built, not ones that came later.
      connect(all, &QPushButton::clicked, this, [this, others] { revoke(others).detach(); });
      column->addWidget(all, 0, Qt::AlignRight);
    }
    column->addStretch(1);
  }
  body_->setParent(frame_->content);
  frame_->column->addWidget(body_, 1);
  // Made visible before the swap, because a hidden widget cannot take the focus over from the old
  // body.
  body_->show();
  // A device signed out hands its focus to the next row, before its row goes.
  keeper_->replace({old});
}

QWidget* DevicesScreen::tile(const Session& s) {
  const ui::Theme& t = ui::activeTheme();
  auto* row = new QWidget;
  row->setObjectName(u"session_" + s.id);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(16, 12, 12, 12);
  layout->setSpacing(16);
  auto* circle = new ui::Surface(s.current ? ui::ThemeColor(&ui::ColorScheme::primaryContainer)
                                           : ui::ThemeColor(&ui::ColorScheme::surfaceContainerHighest),
                                 22, row);
  circle->setFixedSize(44, 44);
  // The icon carries no text, so the platform is named here for screen readers.
  circle->setAccessibleName(platformLabel(s.platform));
  auto* icon = new ui::IconView(platformIcon(s.platform), 24,
                                s.current ? ui::ThemeColor(&ui::ColorScheme::onPrimaryContainer)
                                          : ui::ThemeColor(&ui::ColorScheme::onSurfaceVariant),
                                circle);
  // No layout places the icon; the offset centres it by hand, as (44 - 24) / 2 = 10. A new size of
  // circle or icon needs a new offset.
  icon->setGeometry(10, 10, 24, 24);
  layout->addWidget(circle, 0, Qt::AlignVCenter);
  auto* column = new QVBoxLayout();
  column->setSpacing(2);
  auto* nameLine = new QHBoxLayout();
  nameLine->setSpacing(8);
  auto* name = new ui::TextLabel(deviceTitle(s), t.text.titleMedium, row);
  name->setColor(&ui::ColorScheme::onSurface);
  nameLine->addWidget(name);
  if (s.current) {
    auto* badge = new ui::Surface(ui::ThemeColor(&ui::ColorScheme::primaryContainer), 8, row);
    badge->setObjectName(QStringLiteral("thisDeviceBadge"));
    auto* badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(8, 2, 8, 2);
    auto* text = new ui::TextLabel(QStringLiteral("This device"), t.text.labelMedium, badge);
    text->setColor(&ui::ColorScheme::onPrimaryContainer);
    badgeLayout->addWidget(text);
    nameLine->addWidget(badge);
  }
  nameLine->addStretch(1);
  column->addLayout(nameLine);
  const QString locale = dateLocale();
  // The row of this device reads "Active now" whatever its last seen time says, since it is in use
  // at this moment.
  auto* details = makeText(
      platformLabel(s.platform) + u" \u00b7 Signed in " +
          os::DateFormatter::format(s.createdAt.toLocalDateTime(), u"yMMMd", locale) + u" \u00b7 " +
          (s.current ? QStringLiteral("Active now") : describeLastSeen(s.lastSeenAt, locale)),
      QStringLiteral("small"), row, true);
  details->setObjectName(QStringLiteral("sessionDetails"));
  column->addWidget(details);
  layout->addLayout(column, 1);
  // This device gets no button, so this page cannot end its own session.
  if (!s.current) {
    auto* signOut = makeDangerButton(QStringLiteral("Sign out"), row);
    signOut->setObjectName(QStringLiteral("signOutButton"));
    // The visible text is the same in each row; the device name tells the buttons apart for screen
    // readers.
    signOut->setAccessibleName(u"Sign out " + deviceTitle(s));
    // The session is copied because the list it came from may be replaced before the click.
    connect(signOut, &QPushButton::clicked, this, [this, s] { revoke({s}).detach(); });
    layout->addWidget(signOut, 0, Qt::AlignVCenter);
  }
  return row;
}

Future<void> DevicesScreen::revoke(QList<Session> sessions) {
  if (sessions.isEmpty()) co_return;
  // The screen can be destroyed while the question is open or a request runs. The pointer turns
  // null then, so it is checked after waiting and before the screen is used.
  QPointer<DevicesScreen> self(this);
  const bool one = sessions.size() == 1;
  auto asking = confirm(
      this,
      u"Sign out " +
          (one ? QString(u"\u201c" + deviceTitle(sessions[0]) + u"\u201d")
               : QString(u"all " + QString::number(sessions.size()) + u" other devices")) +
          u"?",
      QStringLiteral("The device needs your Quillpost password to sign in again. Its push "
                     "notifications stop."),
      QStringLiteral("Sign out"), true);
  const bool yes = co_await asking;
  if (!yes || !self) co_return;
  std::shared_ptr<QuillpostApi> api;
  try {
    api = scope_.read(apiProvider);
  } catch (...) {
    co_return;  // signed out meanwhile
  }
  // Taken while the screen is known to exist, before the waits below.
  state::Scope& scope = scope_;
  std::exception_ptr failure;
  for (const Session& s : sessions) {
    auto deleting = api->deleteSession(s.id);
    // The error comes back as a value, so the loop can stop at it and still reach the steps below.
    // If the second of three devices fails, the first stays signed out, the third is not tried and
    // the error is shown.
    failure = (co_await settled(deleting)).error;
    if (failure) break;  // the rest are not tried
  }
  // The outcome is reported just when the screen is still shown, with the single device's name or
  // the text for all.
  if (isShown(self)) {
    if (failure)
      showErrorSnack(self, failure);
    else
      showSnack(self, one ? deviceTitle(sessions[0]) + u" was signed out"
                          : QStringLiteral("All other devices were signed out"));
  }
  // Whatever happened, show which devices are left.
  if (self) scope.invalidate(sessionsProvider);
}

}  // namespace qp
