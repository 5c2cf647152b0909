/*
 * Turns one message's data into the widgets around its body, working from a snapshot: the
 * constructors read the message once and no setter updates them later, so a changed message needs
 * new widgets. The message's location steers the result in three spots: placeBadge picks the pill,
 * StatusBanner::of picks the banner and its buttons, and SubjectHeader leaves out the tag button
 * in trash. Nothing here alters a message; clicks go out through the onTags and run callbacks.
 * Methods such as badgeTexts, actions and buttons search the child widgets instead of keeping
 * lists, so they depend on how the constructors parent those children.
 */
#include "features/message/message_header.h"

#include "core/format/time_texts.h"
#include "platform/os/clock_settings.h"
#include "core/providers/derived_providers.h"
#include "core/theme/breakpoints.h"
#include "core/theme/colors.h"
#include "core/widgets/components.h"
#include "features/message/flow_layout.h"
#include "platform/ui/messenger.h"
#include "platform/ui/mnemonics.h"
#include "platform/ui/surface.h"
#include "platform/ui/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qp::msg {

namespace {

constexpr auto kArchive = static_cast<ui::Icon>(0xe149);
constexpr auto kSend = static_cast<ui::Icon>(0xe163);
constexpr auto kDrafts = static_cast<ui::Icon>(0xe151);
constexpr auto kReport = static_cast<ui::Icon>(0xe160);
constexpr auto kReportOff = static_cast<ui::Icon>(0xe170);
constexpr auto kTrash = static_cast<ui::Icon>(0xe92e);
constexpr auto kSnooze = static_cast<ui::Icon>(0xe046);
constexpr auto kNewLabel = static_cast<ui::Icon>(0xe609);
constexpr auto kAutoDelete = static_cast<ui::Icon>(0xea4c);
constexpr auto kRestore = static_cast<ui::Icon>(0xe938);
constexpr auto kDeleteForeverIcon = static_cast<ui::Icon>(0xe92b);
constexpr auto kEdit = static_cast<ui::Icon>(0xe3c9);

// The inbox gets no badge. The switch has no default, so the return after it only serves a value
// outside the listed ones.
std::optional<std::pair<ui::Icon, QString>> placeBadge(Location location) {
  switch (location) {
    case Location::inbox: return std::nullopt;
    case Location::archive: return std::pair{kArchive, u"Archive"_s};
    case Location::sent: return std::pair{kSend, u"Sent"_s};
    case Location::drafts: return std::pair{kDrafts, u"Drafts"_s};
    case Location::junk: return std::pair{kReport, u"Spam"_s};
    case Location::trash: return std::pair{kTrash, u"Recently deleted"_s};
  }
  return std::nullopt;
}

QPushButton* textButton(const QString& text, const QString& variant, ui::Icon icon,
                        const ui::ThemeColor& iconColor, QWidget* parent) {
  auto* button = new QPushButton(ui::literalMnemonic(text), parent);
  button->setProperty("qpVariant", variant);
  // With Icon::None the colour goes unused, which is why the Discard button can pass an empty one.
  if (icon != ui::Icon::None) ui::setButtonIcon(button, icon, 18, iconColor);
  return button;
}

}  // namespace

// Converts to local time first. The locale and the 12 or 24 hour setting are read at the call, so
// a text already built keeps the format it was made with.
QString fullDate(Timestamp time) {
  return formatFullDateTime(time.toLocalDateTime(), dateLocale(), clockSettings().use24Hour());
}

// Splits the sentence in three so that the banner can style the date alone. Without a purge time
// the whole text sits in `before`, and StatusBanner::of takes the empty date as the sign to add no
// styled part.
TrashText trashText(const std::optional<Timestamp>& purgeAt, Timestamp now) {
  if (!purgeAt)
    return {u"This message is in the provider's trash and is not deleted automatically."_s, {}, {}};
  // Both times are made local before they are compared. A result of "now" is dropped and the
  // sentence ends right after the date; a result such as "in 3 days" would give " (in 3 days)."
  // instead.
  const QString until = formatTimeUntil(purgeAt->toLocalDateTime(), now.toLocalDateTime());
  return {u"This message will be permanently deleted on "_s, fullDate(*purgeAt),
          until == u"now" ? u"."_s : u" ("_s + until + u")."_s};
}

Badge::Badge(ui::Icon icon, const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
  const ui::Theme& t = ui::activeTheme();
  auto* fill = new ui::Surface(&ui::ColorScheme::surfaceContainerHigh, 14, this);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(fill);
  auto* row = new QHBoxLayout(fill);
  row->setContentsMargins(10, 5, 10, 5);
  row->setSpacing(6);
  row->addWidget(new ui::IconView(icon, 14, &ui::ColorScheme::onSurfaceVariant, fill));
  auto* label = new ui::TextLabel(text, t.text.labelMedium, fill);
  label->setSingleLine(true);
  row->addWidget(label);
  setAccessibleName(text);
}

AccountBadge::AccountBadge(const Account& account, QWidget* parent)
    : QWidget(parent), label_(account.label) {
  const ui::Theme& t = ui::activeTheme();
  // The accent is parsed once and captured by value, because the colour function below can run
  // after this constructor has returned. That function takes surface and brightness from the theme
  // it is handed, not from `t`.
  const QColor accent = parseHexColor(account.color);
  auto* fill = new ui::Surface(ui::ThemeColor::derived([accent](const ui::Theme& theme) {
                                 return accountRowTint(accent,
                                                       theme.isDark() ? Brightness::Dark
                                                                      : Brightness::Light,
                                                       theme.colors.surface, true);
                               }),
                               14, this);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(fill);
  auto* row = new QHBoxLayout(fill);
  row->setContentsMargins(10, 5, 10, 5);
  row->setSpacing(6);
  row->addWidget(new AccountDot(accent, 8, fill), 0, Qt::AlignVCenter);
  auto* label = new ui::TextLabel(account.label, t.text.labelMedium, fill);
  label->setSingleLine(true);
  row->addWidget(label);
  // This is the text SubjectHeader::badgeTexts reports for the badge: an account labelled Work is
  // listed as "Account Work", while label() answers just "Work".
  setAccessibleName(u"Account "_s + account.label);
  setToolTip(ui::plainToolTip(account.email));
}

SubjectHeader::SubjectHeader(state::Scope& scope, const MessageDetail& detail,
                             std::function<void()> onTags, QWidget* parent)
    : QWidget(parent) {
  setObjectName(u"subjectHeader"_s);
  const ui::Theme& t = ui::activeTheme();
  const MessageSummary& m = detail.summary;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  // The width class is asked of the parent, since this widget has not been laid out yet. `style`
  // is a copy, so changing its line height leaves the shared theme untouched.
  ui::TextStyle style = isWideLayout(parent) ? t.text.headlineSmall : t.text.titleLarge;
  style.lineHeight = 1.3;
  // Trimming only serves the test: a subject of three spaces shows the placeholder, while one with
  // spaces around its words is shown as it came.
  const QString subject = m.subject.trimmed().isEmpty() ? u"(no subject)"_s : m.subject;
  auto* title = new ui::TextLabel(subject, style, this);
  title->setObjectName(u"subject"_s);
  title->setSelectable(true);
  title_ = title;
  title->setColor(&ui::ColorScheme::onSurface);
  column->addWidget(title);

  auto* badges = new QWidget(this);
  auto* flow = new FlowLayout(6, 6, false, badges);
  // An account that cannot be found simply gives no badge; the others still follow.
  if (const auto account = scope.read(accountByIdProvider(m.accountId)))
    flow->addWidget(new AccountBadge(*account, badges));
  if (const auto place = placeBadge(m.location))
    flow->addWidget(new Badge(place->first, place->second, badges));
  // Dereferencing snoozedUntil relies on isSnoozedAt being true only when a time is set. The check
  // is made once, so the badge stays for the life of this header even after that time passes.
  if (m.isSnoozedAt(Timestamp::now()))
    flow->addWidget(new Badge(kSnooze, u"Snoozed until "_s + fullDate(*m.snoozedUntil), badges));
  // Counts tags that were found, not ids: a message with two ids that both resolve to nothing is
  // treated as untagged and still gets the labelled "Add tag" button.
  bool anyTag = false;
  for (const QString& id : m.tagIds) {
    const auto tag = scope.read(tagByIdProvider(id));
    if (!tag) continue;
    anyTag = true;
    flow->addWidget(new TagChip(*tag, false, onTags, {}, badges));
  }
  // In trash no button is made and addTag_ stays null, so users of addTagButton() must check for
  // that.
  if (m.location != Location::trash) {
    addTag_ = new QPushButton(badges);
    addTag_->setObjectName(u"addTag"_s);
    addTag_->setProperty("qpVariant", u"outlined"_s);
    addTag_->setProperty("qpChip", true);
    addTag_->setProperty("qpIconOnly", anyTag);
    addTag_->setCursor(Qt::PointingHandCursor);
    // With its label the icon keeps the app's gap; alone it stays centred.
    if (anyTag) {
      addTag_->setIcon(ui::Icons::icon(kNewLabel, 16, &ui::ColorScheme::onSurfaceVariant));
      addTag_->setIconSize({16, 16});
    } else {
      ui::setButtonIcon(addTag_, kNewLabel, 16, &ui::ColorScheme::onSurfaceVariant);
    }
    // The tip doubles as the accessible name because the button carries no text once a tag is
    // shown.
    const QString tip = anyTag ? u"Edit tags"_s : u"Add tag"_s;
    if (!anyTag) addTag_->setText(u"Add tag"_s);
    addTag_->setToolTip(tip);
    addTag_->setAccessibleName(tip);
    // onTags is called without a check, so it must hold a callable; an empty std::function throws
    // when called.
    connect(addTag_, &QPushButton::clicked, this, [onTags] { onTags(); });
    if (wantsPaddedTapTargets())
      flow->addWidget(new TapTargetPadding(addTag_, {48, 48}, badges));
    else
      flow->addWidget(addTag_);
  }
  column->addWidget(badges);
}

// Answers the text on screen, so a blank subject reads back as "(no subject)".
QString SubjectHeader::subject() const {
  return title_->text();
}

// Searches at every depth and lets the casts pick out the three badge types. The labels and icons
// inside the pills match none of them, and neither does the add button, so they add no entries.
QStringList SubjectHeader::badgeTexts() const {
  QStringList texts;
  for (QObject* child : findChildren<QWidget*>()) {
    if (auto* b = qobject_cast<Badge*>(child)) texts << b->text();
    if (auto* a = qobject_cast<AccountBadge*>(child)) texts << a->accessibleName();
    if (auto* chip = qobject_cast<TagChip*>(child)) texts << chip->chip()->text();
  }
  return texts;
}

// `text` arrives without a parent and is adopted here. It should be a QLabel or a ui::TextLabel,
// the two types text() can read back.
StatusBanner::StatusBanner(ui::Icon icon, QWidget* text, bool danger, QWidget* parent)
    : QWidget(parent), danger_(danger), text_(text) {
  setObjectName(u"statusBanner"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 12, 8);
  column->setSpacing(8);
  auto* row = new QHBoxLayout();
  row->setSpacing(12);
  row->addWidget(new ui::IconView(icon, 20,
                                  danger ? ui::ThemeColor(&ui::ColorScheme::error)
                                         : ui::ThemeColor(&ui::ColorScheme::onSurfaceVariant),
                                  this),
                 0, Qt::AlignTop);
  text->setParent(this);
  row->addWidget(text, 1);
  column->addLayout(row);
  actionRow_ = new QWidget(this);
  // The layout attaches itself to actionRow_, where addAction later fetches it through layout().
  new FlowLayout(4, 4, true, actionRow_);
  column->addWidget(actionRow_);
}

void StatusBanner::addAction(QPushButton* button) {
  // The buttons are created as children of the banner and move to the row here; actions() looks
  // only at the row's direct children.
  button->setParent(actionRow_);
  actionRow_->layout()->addWidget(button);
}

QList<QPushButton*> StatusBanner::actions() const {
  return actionRow_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
}

QString StatusBanner::text() const {
  // The trash label holds markup, so its readable text comes from the property that
  // StatusBanner::of sets beside it. Any other widget type gives an empty string.
  if (auto* label = qobject_cast<QLabel*>(text_)) {
    return label->property("plainText").toString();
  }
  if (auto* label = qobject_cast<ui::TextLabel*>(text_)) return label->text();
  return {};
}

// Inbox, archive and sent messages fall to the default case and yield null, so callers must check
// the result. A banner that is made belongs to `parent`.
StatusBanner* StatusBanner::of(const MessageDetail& detail, RunCommand run, QWidget* parent) {
  using C = MessageCommand;
  const ui::Theme& t = ui::activeTheme();
  const auto plainText = [&](const QString& text) {
    auto* label = new ui::TextLabel(text, t.text.bodyMedium);
    label->setColor(&ui::ColorScheme::onSurface);
    return label;
  };
  // Copies `run` and the command into the slot, since the buttons are clicked long after this
  // function has returned.
  const auto runs = [run](C c) { return [run, c] { run(c); }; };
  StatusBanner* banner = nullptr;
  switch (detail.summary.location) {
    case Location::trash: {
      const TrashText text = trashText(detail.summary.purgeAt);
      auto* label = new QLabel;
      label->setWordWrap(true);
      label->setTextFormat(Qt::RichText);
      label->setFont(t.text.bodyMedium.font);
      // The label is rich text, so each part is escaped before the markup goes round the date.
      // With an empty date the span is left out altogether.
      label->setText(text.before.toHtmlEscaped() +
                     (text.date.isEmpty() ? QString()
                                          : u"<span style=\"font-weight:600\">"_s +
                                                text.date.toHtmlEscaped() + u"</span>"_s) +
                     text.after.toHtmlEscaped());
      // Must be kept in step with the markup above, as text() reads this and not the label.
      label->setProperty("plainText", text.plain());
      label->setTextInteractionFlags(Qt::TextSelectableByMouse);
      banner = new StatusBanner(kAutoDelete, label, true, parent);
      auto* restore = textButton(u"Restore"_s, u"text"_s, kRestore, &ui::ColorScheme::primary,
                                 banner);
      connect(restore, &QPushButton::clicked, banner, runs(C::restore));
      banner->addAction(restore);
      auto* forever = textButton(u"Delete forever"_s, u"text"_s, kDeleteForeverIcon,
                                 &ui::ColorScheme::error, banner);
      forever->setObjectName(u"dangerButton"_s);
      forever->setStyleSheet(u"color: "_s + t.colors.error.name());
      connect(forever, &QPushButton::clicked, banner, runs(C::deleteForever));
      banner->addAction(forever);
      break;
    }
    case Location::drafts: {
      banner = new StatusBanner(kDrafts, plainText(u"This is a draft. It has not been sent."_s),
                                false, parent);
      auto* discard = textButton(u"Discard"_s, u"text"_s, ui::Icon::None, {}, banner);
      connect(discard, &QPushButton::clicked, banner, runs(C::discardDraft));
      banner->addAction(discard);
      auto* edit = textButton(u"Edit draft"_s, u"tonal"_s, kEdit,
                              &ui::ColorScheme::onSecondaryContainer, banner);
      connect(edit, &QPushButton::clicked, banner, runs(C::editDraft));
      banner->addAction(edit);
      break;
    }
    case Location::junk: {
      banner = new StatusBanner(
          kReport,
          plainText(u"This message is in Spam. Be careful with links and attachments."_s), false,
          parent);
      auto* notSpam = textButton(u"Not spam"_s, u"text"_s, kReportOff, &ui::ColorScheme::primary,
                                 banner);
      connect(notSpam, &QPushButton::clicked, banner, runs(C::notSpam));
      banner->addAction(notSpam);
      break;
    }
    default:
      break;
  }
  return banner;
}

void StatusBanner::paintEvent(QPaintEvent*) {
  // The theme is looked up at each paint, so the background takes on new colours with the next
  // repaint. The danger tint uses more of the error colour in a dark theme, 0.14 against 0.08.
  const ui::Theme& t = ui::activeTheme();
  QColor fill = t.colors.surfaceContainerHigh;
  if (danger_)
    fill = ui::blend(ui::withAlpha(t.colors.error, t.isDark() ? 0.14 : 0.08),
                     t.colors.surfaceContainerLow);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 12, 12);
  p.fillPath(path, fill);
}

ReplyButtons::ReplyButtons(const QList<MessageCommand>& commands, const MessageSummary& message,
                           RunCommand run, QWidget* parent)
    : QWidget(parent) {
  setObjectName(u"replyButtons"_s);
  setProperty(ui::kKeepClearOfSnacks, true);
  auto* flow = new FlowLayout(8, 8, false, this);
  // Walks its own fixed order, so the order of `commands` has no effect, duplicates give one
  // button and other commands are passed over: forward, archive, reply becomes Reply, then
  // Forward. An empty list leaves the row without buttons.
  for (MessageCommand c : {MessageCommand::reply, MessageCommand::replyAll, MessageCommand::forward}) {
    if (!commands.contains(c)) continue;
    const CommandLook look = commandLook(c, message);
    auto* button = textButton(look.label, u"outlined"_s, look.icon, &ui::ColorScheme::primary, this);
    connect(button, &QPushButton::clicked, this, [run, c] { run(c); });
    flow->addWidget(button);
  }
}

QList<QPushButton*> ReplyButtons::buttons() const {
  // Works because textButton is given this widget as parent; a button wrapped in another widget
  // would not be found.
  return findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
}

}  // namespace qp::msg
