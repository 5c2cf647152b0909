/*
 * Builds the widgets for one message of a conversation, either as a collapsed row or as an open
 * entry with header and body. ThreadEntry::present() must come first; it compares the new state
 * with the last and picks the lighter redraw: rebuild() replaces everything, renderOpen() replaces
 * the header and keeps the content where it can. An open entry listens to the message's detail and
 * its account, and their changes lead back to renderOpen(). A click can replace the very widget it
 * came from, so old widgets go through deleteLater() and many redraws wait for a later turn.
 */
#include "features/message/thread_entry.h"

#include "core/format/describe_error.h"
#include "core/format/time_texts.h"
#include "core/models/compose_rules.h"
#include "platform/os/clock_settings.h"
#include "core/providers/derived_providers.h"
#include "core/theme/quillpost_theme.h"
#include "core/widgets/components.h"
#include "features/message/attachments.h"
#include "features/message/link_opening.h"
#include "features/message/body/message_body.h"
#include "features/message/message_header.h"
#include "features/message/message_holders.h"
#include "platform/async/settled.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/messenger.h"
#include "platform/ui/surface.h"
#include "platform/ui/text_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qp::msg {

namespace {

constexpr auto kUnfold = static_cast<ui::Icon>(0xe5d7);
constexpr auto kExpandMore = static_cast<ui::Icon>(0xe5cf);
constexpr auto kExpandLess = static_cast<ui::Icon>(0xe5ce);

QString joinFull(const QList<Address>& addresses) {
  QStringList parts;
  for (const Address& a : addresses) parts << fullAddress(a);
  return parts.join(u", "_s);
}

// `own` must hold lower-case addresses: only the address asked about is lowered here.
bool isOwn(const Address& address, const QSet<QString>& own) {
  return own.contains(address.email.toLower());
}

// A row that runs `onTap` when clicked or activated from the keyboard, with rounded corners.
class Tappable final : public QWidget {
 public:
  Tappable(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Repaints the row as the pointer enters and leaves, which the underMouse() test in
    // paintEvent() relies on.
    setAttribute(Qt::WA_Hover);
  }

 protected:
  // Qt sends the release to the widget that took the press, even when the pointer has left it, so
  // the rectangle test lets the user back out by dragging off the row.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) return tap();
    QWidget::keyPressEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    if (!underMouse()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, ui::withAlpha(ui::activeTheme().colors.onSurface, 0.06));
  }

 private:
  void tap() {
    // The tap may rebuild what holds this row.
    auto run = onTap_;
    run();
  }
  std::function<void()> onTap_;
};

}  // namespace

QString senderName(const std::optional<Address>& from, const QSet<QString>& own) {
  if (!from) return u"(no sender)"_s;
  if (isOwn(*from, own)) return u"Me"_s;
  return from->displayName();
}

// Bcc is known only from the detail, so the line can grow once `detail` stops being null. With an
// own address in To and Ann in Cc it reads "to me, Ann".
QString recipientsLine(const MessageSummary& m, const MessageDetail* detail,
                       const QSet<QString>& own) {
  QList<Address> all = m.to + m.cc;
  if (detail) all += detail->bcc;
  if (all.isEmpty()) return u"No recipients"_s;
  QStringList names;
  for (const Address& a : all) names << (isOwn(a, own) ? u"me"_s : a.displayName());
  return u"to "_s + names.join(u", "_s);
}

// A name of blanks counts as none, which gives the bare address instead of an empty name before
// angle brackets.
QString fullAddress(const Address& address) {
  const QString name = address.name.value_or(QString()).trimmed();
  return name.isEmpty() ? address.email : name + u" <"_s + address.email + u'>';
}

// ----- collapsed and folded ----------------------------------------------------------------

CollapsedEntry::CollapsedEntry(const MessageSummary& m, const QSet<QString>& own,
                               std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)), sender_(senderName(m.from, own)) {
  setObjectName(u"collapsed_"_s + m.id);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  // The whole row is one tap target, so its name carries both the sender and the snippet.
  setAccessibleName(sender_ + u", "_s + m.snippet);
  const ui::Theme& t = ui::activeTheme();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 12, 4, 12);
  row->setSpacing(12);
  row->addWidget(new SenderAvatar(m.from, 32, this), 0, Qt::AlignVCenter);
  auto* lines = new QVBoxLayout();
  lines->setSpacing(2);
  // Bold marks an unread message, medium a read one. The weight is fixed here, so a change of
  // isRead needs a new row, which ThreadEntry::present() makes.
  auto* name = new ui::TextLabel(sender_, t.text.bodyMedium.withWeight(
                                              m.isRead ? QFont::Medium : QFont::Bold),
                                 this);
  name->setSingleLine(true);
  name->setColor(&ui::ColorScheme::onSurface);
  auto* snippet = new ui::TextLabel(m.snippet, t.text.bodySmall, this);
  snippet->setSingleLine(true);
  snippet->setColor(&ui::ColorScheme::onSurfaceVariant);
  lines->addWidget(name);
  lines->addWidget(snippet);
  // Only the text column has a stretch factor: it takes the spare width, and the time stays at the
  // far edge.
  row->addLayout(lines, 1);
  auto* time = new ListTime(m.date.toLocalDateTime(), t.text.labelSmall, this);
  time->setColor(&ui::ColorScheme::onSurfaceVariant);
  row->addWidget(time, 0, Qt::AlignVCenter);
}

void CollapsedEntry::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  // The callback can replace this row while it runs, so a local copy is called and no member is
  // touched after it returns.
  auto run = onTap_;
  run();
}

void CollapsedEntry::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) {
    auto run = onTap_;
    return run();
  }
  QWidget::keyPressEvent(event);
}

// Hover is tracked by hand here, and each change asks for a repaint, since paintEvent() decides on
// the tint from hovered_ alone.
void CollapsedEntry::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void CollapsedEntry::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

void CollapsedEntry::paintEvent(QPaintEvent*) {
  if (!hovered_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 8, 8);
  p.fillPath(path, ui::withAlpha(ui::activeTheme().colors.onSurface, 0.06));
}

// `hidden` counts the messages left out. foldEntries() keeps the first and last of a run, so three
// collapsed entries give "1 more message" and five give "3 more messages".
FoldedMessages::FoldedMessages(int hidden, std::function<void()> onUnfold, QWidget* parent)
    : QWidget(parent) {
  setObjectName(u"foldedMessages"_s);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(8);
  row->addWidget(ui::makeDivider(this), 1, Qt::AlignVCenter);
  chip_ = new QPushButton(hidden == 1 ? u"1 more message"_s
                                      : QString::number(hidden) + u" more messages"_s,
                          this);
  chip_->setProperty("qpVariant", u"outlined"_s);
  ui::setButtonIcon(chip_, kUnfold, 18, &ui::ColorScheme::onSurfaceVariant);
  connect(chip_, &QPushButton::clicked, this, [onUnfold] { onUnfold(); });
  row->addWidget(chip_);
  row->addWidget(ui::makeDivider(this), 1, Qt::AlignVCenter);
}

// ----- the header of an open entry ----------------------------------------------------------

SenderHeader::SenderHeader(state::Scope& scope, const MessageSummary& m,
                           const MessageDetail* detail, const QSet<QString>& own,
                           std::function<void()> onToggle, QWidget* menu, bool detailsShown,
                           std::function<void()> onDetails, QWidget* parent)
    : QWidget(parent) {
  setObjectName(u"senderHeader"_s);
  const ui::Theme& t = ui::activeTheme();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);

  auto* first = new QHBoxLayout();
  first->setSpacing(12);
  first->addWidget(new SenderAvatar(m.from, 40, this), 0, Qt::AlignTop);
  // Without onToggle, as for a lone message, the sender area is a plain widget: no hand cursor, no
  // focus stop, no tint, and toggleArea_ is null.
  QWidget* who = onToggle ? static_cast<QWidget*>(new Tappable(onToggle, this)) : new QWidget(this);
  toggleArea_ = onToggle ? who : nullptr;
  auto* lines = new QVBoxLayout(who);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(2);
  auto* sender = new ui::TextLabel(QString(), t.text.titleMedium, who);
  sender->setObjectName(u"senderLine"_s);
  senderLabel_ = sender;
  sender->setSingleLine(true);
  sender->setSelectable(true);
  sender->setColor(&ui::ColorScheme::onSurface);
  // With a name, name and address become two labels side by side, each selectable by itself;
  // without one, the address takes the sender's place.
  QString senderText;
  if (!m.from) {
    senderText = u"(no sender)"_s;
  } else if (const QString name = m.from->name.value_or(QString()).trimmed(); !name.isEmpty()) {
    senderText = name;
    auto* email = new ui::TextLabel(m.from->email, t.text.bodySmall, who);
    email->setSingleLine(true);
    email->setSelectable(true);
    email->setColor(&ui::ColorScheme::onSurfaceVariant);
    auto* nameRow = new QHBoxLayout();
    nameRow->setSpacing(8);  // the two spaces between name and address
    nameRow->addWidget(sender);
    nameRow->addWidget(email, 1, Qt::AlignBaseline);
    lines->addLayout(nameRow);
  } else {
    senderText = m.from->email;
  }
  sender->setText(senderText);
  // The visible label may hold the name alone, so the accessible name adds the address after two
  // spaces. senderLine() returns this text, not the label's.
  sender->setAccessibleName(m.from && m.from->name && !m.from->name->trimmed().isEmpty()
                                ? senderText + u"  "_s + m.from->email
                                : senderText);
  // The count is zero only when no name row was added; otherwise `sender` already sits in that
  // row, and adding it again would pull it out.
  if (lines->count() == 0) lines->addWidget(sender);
  const QString dateText = fullDate(m.date);
  auto* date = new ui::TextLabel(dateText, t.text.bodySmall, who);
  date->setObjectName(u"dateLine"_s);
  date->setSingleLine(true);
  date->setSelectable(true);
  date->setColor(&ui::ColorScheme::onSurfaceVariant);
  lines->addWidget(date);
  first->addWidget(who, 1);
  if (menu) {
    // The menu button arrives without a parent; from here the header owns it and takes it along
    // when it is replaced.
    menu->setParent(this);
    first->addWidget(menu, 0, Qt::AlignTop);
  }
  column->addLayout(first);

  auto* line = new Tappable(onDetails, this);
  line->setObjectName(u"recipientsLine"_s);
  const QString chevronLabel = detailsShown ? u"Hide details"_s : u"Show recipients"_s;
  line->setAccessibleName(chevronLabel);
  auto* lineRow = new QHBoxLayout(line);
  lineRow->setContentsMargins(0, 4, 0, 4);
  lineRow->setSpacing(2);
  auto* recipients = new ui::TextLabel(recipientsLine(m, detail, own), t.text.bodySmall, line);
  recipients->setObjectName(u"recipients"_s);
  recipientsLabel_ = recipients;
  recipients->setSingleLine(true);
  recipients->setSelectable(true);
  recipients->setColor(&ui::ColorScheme::onSurfaceVariant);
  // Both on the line's centre: a line made taller (a padded tap target) keeps them side by side.
  lineRow->addWidget(recipients, 0, Qt::AlignVCenter);
  auto* chevron = new ui::IconView(detailsShown ? kExpandLess : kExpandMore, 18,
                                   &ui::ColorScheme::onSurfaceVariant, line);
  chevron->setAccessibleName(chevronLabel);
  lineRow->addWidget(chevron, 0, Qt::AlignVCenter);
  lineRow->addStretch(1);
  // Stays the tappable row itself, even when a padding widget is wrapped around it below.
  recipientsButton_ = line;
  auto* indented = new QHBoxLayout();
  // 52 is the 40 pixel avatar plus the 12 of spacing after it, which lines the recipients up with
  // the sender's name. The details box below uses the same indent.
  indented->setContentsMargins(52, 0, 0, 0);
  indented->addWidget(wantsPaddedTapTargets() ? static_cast<QWidget*>(new TapTargetPadding(line))
                                               : line);
  column->addLayout(indented);

  if (detailsShown) {
    auto* box = new ui::Surface(&ui::ColorScheme::surfaceContainerLow, 12, this);
    box->setObjectName(u"addressDetails"_s);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(12, 12, 12, 8);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(4);
    const auto addRow = [&](const QString& label, const QString& value) {
      // A new grid already counts one row, so the first pair goes to row 1 and row 0 stays empty;
      // each later pair takes the row after.
      const int r = grid->rowCount();
      auto* l = new ui::TextLabel(label, t.text.bodySmall, box);
      l->setColor(&ui::ColorScheme::onSurfaceVariant);
      auto* v = new ui::TextLabel(value, t.text.bodySmall, box);
      v->setColor(&ui::ColorScheme::onSurface);
      v->setSelectable(true);
      v->setObjectName(u"detail_"_s + label);
      grid->addWidget(l, r, 0, Qt::AlignTop);
      grid->addWidget(v, r, 1);
    };
    // Rows appear only for what the message has, and Reply to and Bcc also wait for the detail.
    // Date is the one row that is always there.
    if (m.from) addRow(u"From"_s, fullAddress(*m.from));
    if (detail && !detail->replyTo.isEmpty()) addRow(u"Reply to"_s, joinFull(detail->replyTo));
    if (!m.to.isEmpty()) addRow(u"To"_s, joinFull(m.to));
    if (!m.cc.isEmpty()) addRow(u"Cc"_s, joinFull(m.cc));
    if (detail && !detail->bcc.isEmpty()) addRow(u"Bcc"_s, joinFull(detail->bcc));
    addRow(u"Date"_s, dateText);
    // A one-time read: the header does not follow the account. ThreadEntry listens to it and
    // builds a new header when its label or address changes.
    if (const auto account = scope.read(accountByIdProvider(m.accountId)))
      addRow(u"Account"_s, account->label + u" · "_s + account->email);
    grid->setColumnStretch(1, 1);
    details_ = box;
    auto* detailsRow = new QHBoxLayout();
    detailsRow->setContentsMargins(52, 6, 0, 0);
    detailsRow->addWidget(box);
    column->addLayout(detailsRow);
  }
}

QString SenderHeader::senderLine() const {
  return senderLabel_->accessibleName();
}

QString SenderHeader::recipients() const {
  return recipientsLabel_->text();
}

// ----- the content of an open entry ---------------------------------------------------------

MessageContent::MessageContent(state::Scope& scope, const MessageDetail& detail, QWidget* parent)
    : QWidget(parent), scope_(scope), detail_(detail), column_(new QVBoxLayout(this)) {
  setObjectName(u"messageContent"_s);
  // The application's style draws text edits as fields; a body is text on the page, and its
  // height is its document's, so a field's padding would cut its last lines.
  setStyleSheet(u"QTextEdit, QTextEdit:focus { border: none; padding: 0px; }"_s);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  rebuild();
}

void MessageContent::setDetail(const MessageDetail& detail) {
  // The body area is built from these fields. A detail that differs elsewhere, say in its read
  // mark, is stored without touching the widgets, so a text selection survives.
  const bool same = detail.bodyHtml == detail_.bodyHtml && detail.bodyText == detail_.bodyText &&
                    detail.remoteImagesBlocked == detail_.remoteImagesBlocked &&
                    detail.attachments == detail_.attachments;
  // A refusal belongs to one HTML text, so new HTML gets a fresh try. This must run before detail_
  // is overwritten, or there would be nothing to compare.
  if (detail.bodyHtml != detail_.bodyHtml) htmlRefused_ = false;
  detail_ = detail;
  if (!same) rebuild();
}

void MessageContent::rebuild() {
  // takeAt() hands the layout item over, so it is deleted here. Its widget goes later, because
  // rebuild() can run inside a signal of the body itself, and is hidden at once because it stays a
  // child until then.
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  banner_ = nullptr;
  const QPointer<QWidget> self(this);
  const QString id = detail_.summary.id;
  // Checks `self` first, so a link opened after this widget is gone yields false. The scope is
  // captured by itself, not through `this`.
  LinkHandler onLink = [self, &scope = scope_](const QString& address,
                                               const std::optional<QString>& text) {
    if (!self) return ready(false);
    return openMailLink(self, scope, address, text);
  };
  if (detail_.remoteImagesBlocked) {
    // loadingImages_ carries a load in progress over to the new banner when the content is rebuilt
    // meanwhile.
    banner_ = new BlockedImagesBanner([this] { loadImages().detach(); }, loadingImages_, this);
    column_->addWidget(banner_);
    column_->addSpacing(16);
  }
  const QString html = detail_.bodyHtml.value_or(QString());
  if (!html.trimmed().isEmpty() && !htmlRefused_) {
    auto* body = new HtmlMailBody(html, onLink, detail_.remoteImagesBlocked, this);
    // The body can turn its HTML down after it was put in place. The flag makes the next pass skip
    // the HTML branch; without it rebuild() would build the same body again.
    connect(body, &HtmlMailBody::refused, this, [this] {
      htmlRefused_ = true;
      rebuild();
    });
    if (body->isUsable()) {
      body_ = body;
    } else {
      // Nothing uses this body yet: it is in no layout and body_ was not set to it, so it can go
      // at once.
      delete body;
      body_ = nullptr;
    }
  } else {
    body_ = nullptr;
  }
  if (!body_) {
    QString text = detail_.bodyText.value_or(QString());
    if (!html.trimmed().isEmpty()) {
      // The HTML was too large or too deep to lay out: its text, and a word on why.
      auto* note = new ui::TextLabel(kFormattedTooLarge.toString(), ui::activeTheme().text.bodySmall, this);
      note->setObjectName(u"formattedTooLarge"_s);
      note->setColor(&ui::ColorScheme::onSurfaceVariant);
      column_->addWidget(note);
      column_->addSpacing(12);
      // The message's own plain text comes first; text drawn from the HTML is used only when that
      // is blank.
      if (text.trimmed().isEmpty()) text = htmlToText(html);
    }
    body_ = new PlainTextBody(text, onLink, this);
  }
  body_->setObjectName(u"messageBody"_s);
  column_->addWidget(body_);
  // listedAttachments() decides here only whether the list appears; AttachmentList receives the
  // full set.
  if (!listedAttachments(detail_.attachments).isEmpty()) {
    column_->addSpacing(24);
    column_->addWidget(new AttachmentList(scope_, id, detail_.attachments, this));
  }
}

Future<void> MessageContent::loadImages() {
  // Looked up before the wait, and held weakly since the messenger can go in the meantime.
  const QPointer<ui::Messenger> messenger(ui::Messenger::of(this));
  loadingImages_ = true;
  if (banner_) banner_->setLoading(true);
  auto controller = scope_.notifier(messageDetailProvider(detail_.summary.id));
  auto loading = controller->loadImages();
  // settled() hands a failure back as a value, so the loading state below is reset after success
  // and error alike. A cancelled wait is passed on first, before any member is used.
  const auto [failure] = co_await settled(guarded(this, loading));
  if (isCancelled(failure)) std::rethrow_exception(failure);
  if (failure && messenger) messenger->showSnack({.text = describeError(failure)});
  loadingImages_ = false;
  // banner_ is read anew: if the content was rebuilt during the wait, it may be another banner
  // than at the start, or none.
  if (banner_) banner_->setLoading(false);
}

// ----- the entry ----------------------------------------------------------------------------

ThreadEntry::ThreadEntry(state::Scope& scope, std::function<void(const MessageSummary&)> onToggle,
                         RunEntryCommand run, QWidget* parent)
    : QWidget(parent),
      scope_(scope),
      onToggle_(std::move(onToggle)),
      run_(std::move(run)),
      column_(new QVBoxLayout(this)) {
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
}

ThreadEntry::~ThreadEntry() {
  detailSub_.close();
  accountSub_.close();
}

void ThreadEntry::present(const MessageSummary& message, bool open, bool several,
                          const QSet<QString>& own) {
  // Compared before the members are overwritten below. The first call, opening or closing, and a
  // change between a lone message and several each alter which widgets exist, so they need
  // rebuild().
  const bool shapeChanged = !built_ || open != open_ || several != several_;
  const bool changed = shapeChanged || !(message == message_) || own != own_;
  message_ = message;
  setObjectName(u"entry_"_s + message.id);
  // An entry that is opened again starts with its address details hidden.
  if (open != open_) detailsShown_ = false;
  open_ = open;
  several_ = several;
  own_ = own;
  if (shapeChanged) return rebuild();
  if (changed) {
    // An open entry gets a new header and can keep its body; a collapsed row takes its texts in
    // its constructor, so it is made anew.
    if (open_)
      renderOpen();
    else
      rebuild();
  }
}

void ThreadEntry::rebuild() {
  built_ = true;
  // The old subscriptions end first: a collapsed entry then follows nothing, and an open one sets
  // up its own again below.
  detailSub_.close();
  accountSub_.close();
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  separator_ = several_ ? ui::makeDivider(this) : nullptr;
  // The pointers must be cleared along with the widgets: renderOpen() takes a non-null header_,
  // content_ or notice_ for a live child of the current bodyHolder_.
  collapsed_ = nullptr;
  header_ = nullptr;
  menu_ = nullptr;
  content_ = nullptr;
  notice_ = nullptr;
  bodyHolder_ = nullptr;
  if (separator_) column_->addWidget(separator_);
  if (!open_) {
    collapsed_ = new CollapsedEntry(message_, own_, [this] { onToggle_(message_); }, this);
    column_->addWidget(collapsed_);
    return;
  }
  column_->addSpacing(16);
  bodyHolder_ = new QWidget(this);
  bodyColumn_ = new QVBoxLayout(bodyHolder_);
  bodyColumn_->setContentsMargins(0, 0, 0, 0);
  bodyColumn_->setSpacing(16);
  column_->addWidget(bodyHolder_);
  column_->addSpacing(16);
  const QPointer<ThreadEntry> self(this);
  detailSub_ = scope_.listen(messageDetailProvider(message_.id), [self](const auto&) {
    // Rebuilt on a later turn: the change may come from a button of this entry.
    if (self) runLater(self, [self] { self->renderOpen(); });
  });
  // Only what the row shows: a sync's status changes of the account rebuild nothing.
  const auto shownOf = [](const std::optional<Account>& a) -> QString {
    // The line break keeps label and address apart, so "ab" with "c" differs from "a" with "bc".
    // No account gives an empty text, so one that appears later counts as a change.
    return a ? a->label + u'\n' + a->email : QString();
  };
  // Taken before listening, so that the first notification has the account's present state to be
  // compared with.
  accountShown_ = shownOf(scope_.read(accountByIdProvider(message_.accountId)));
  accountSub_ = scope_.listen(accountByIdProvider(message_.accountId),
                              [self, shownOf](const std::optional<Account>& account) {
                                if (!self || shownOf(account) == self->accountShown_) return;
                                self->accountShown_ = shownOf(account);
                                runLater(self, [self] { self->renderOpen(); });
                              });
  renderOpen();
}

void ThreadEntry::renderHeader(const MessageDetail* detail) {
  // Once the detail is there, its own summary is shown instead of the one from present(), in the
  // menu as well.
  const MessageSummary& shown = detail ? detail->summary : message_;
  menu_ = nullptr;
  if (several_ && detail) {
    // The command can run long after this call, while `detail` points into a local of
    // renderOpen(), so the menu carries its own copy.
    const MessageDetail copy = *detail;
    const auto run = run_;
    menu_ = new MenuButton(u"Reply or forward"_s,
                           commandMenu({MessageCommand::reply, MessageCommand::replyAll,
                                        MessageCommand::forward},
                                       shown, [run, copy](MessageCommand c) { run(copy, c); },
                                       nullptr));
    menu_->setObjectName(u"entryMenu"_s);
  }
  std::function<void()> toggle;
  // Left empty for a lone message, which SenderHeader takes to mean that the sender area cannot be
  // clicked.
  if (several_) toggle = [this] { onToggle_(message_); };
  const QPointer<ThreadEntry> self(this);
  header_ = new SenderHeader(scope_, shown, detail, own_, toggle, menu_, detailsShown_,
                             [self] {
                               if (!self) return;
                               // The flag lives in the entry because each render replaces the
                               // header. The redraw waits for a later turn, since it discards the
                               // row whose click is being handled.
                               self->detailsShown_ = !self->detailsShown_;
                               runLater(self, [self] { self->renderOpen(); });
                             },
                             bodyHolder_);
}

void ThreadEntry::renderOpen() {
  // A deferred call can arrive after the entry was collapsed; then there is no body to draw into.
  if (!open_ || !bodyHolder_) return;
  const auto value = scope_.read(messageDetailProvider(message_.id));
  // While a reload runs, the copy it kept stays on screen instead of giving way to the spinner.
  // `detail` is null after an error or while a load has nothing to show.
  const MessageDetail* detail = value.hasData() || (value.isLoading() && value.value)
                                    ? &*value.value
                                    : nullptr;
  // A failed reload shows its error and "Try again", not the copy it kept.

  // The header is cheap and follows every copy; the body only its own changes.
  if (header_) {
    bodyColumn_->removeWidget(header_);
    header_->hide();
    header_->deleteLater();
  }
  renderHeader(detail);
  // Index 0 keeps the header above content or a notice already there. The show() is needed because
  // a child made under a visible parent starts hidden.
  bodyColumn_->insertWidget(0, header_);
  header_->show();

  if (detail) {
    if (notice_) {
      notice_->hide();
      notice_->deleteLater();
      notice_ = nullptr;
    }
    if (content_) {
      // setDetail() decides whether the body changes, so a render for another reason, such as the
      // address details, leaves it in place.
      content_->setDetail(*detail);
    } else {
      content_ = new MessageContent(scope_, *detail, bodyHolder_);
      bodyColumn_->addWidget(content_);
      content_->show();
    }
    return;
  }
  // Dropping the content also drops its htmlRefused_ flag; a later success builds a new
  // MessageContent that tries the HTML afresh.
  if (content_) {
    content_->hide();
    content_->deleteLater();
    content_ = nullptr;
  }
  // Notices are replaced, not updated: the spinner, the error with its button and the deletion
  // text are different widgets.
  if (notice_) {
    notice_->hide();
    notice_->deleteLater();
  }
  const ui::Theme& t = ui::activeTheme();
  if (value.hasError() && isMessageGone(value.error)) {
    // The label itself is notice_ here, without a retry button, and bodyNotice() has to handle
    // that case apart.
    auto* text = new ui::TextLabel(u"This message was permanently deleted."_s, t.text.bodyMedium,
                                   bodyHolder_);
    text->setObjectName(u"bodyNotice"_s);
    text->setColor(&ui::ColorScheme::onSurface);
    notice_ = text;
  } else if (value.hasError()) {
    notice_ = new QWidget(bodyHolder_);
    auto* row = new QHBoxLayout(notice_);
    row->setContentsMargins(0, 0, 0, 0);
    auto* text = new ui::TextLabel(describeError(value.error), t.text.bodyMedium, notice_);
    text->setObjectName(u"bodyNotice"_s);
    text->setColor(&ui::ColorScheme::error);
    row->addWidget(text, 1);
    auto* retry = new QPushButton(u"Try again"_s, notice_);
    retry->setProperty("qpVariant", u"text"_s);
    const QString id = message_.id;
    // The button redraws nothing itself: the provider's new state reaches renderOpen() through
    // detailSub_.
    connect(retry, &QPushButton::clicked, this,
            [this, id] { scope_.invalidate(messageDetailProvider(id)); });
    row->addWidget(retry);
  } else {
    notice_ = new QWidget(bodyHolder_);
    auto* box = new QVBoxLayout(notice_);
    box->setContentsMargins(0, 24, 0, 24);
    auto* spinner = new ui::CircularProgress(40, 4, notice_);
    box->addWidget(spinner, 0, Qt::AlignHCenter);
  }
  bodyColumn_->addWidget(notice_);
  notice_->show();
}

QString ThreadEntry::bodyNotice() const {
  // findChild() searches below notice_, not notice_ itself, so the label of a deleted message
  // needs the cast. The spinner's notice has no such label and gives an empty text.
  const auto* label = notice_ ? notice_->findChild<ui::TextLabel*>(u"bodyNotice"_s) : nullptr;
  if (!label && notice_) label = qobject_cast<const ui::TextLabel*>(notice_);
  return label ? label->text() : QString();
}

}  // namespace qp::msg
