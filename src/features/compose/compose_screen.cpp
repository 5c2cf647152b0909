/*
 * Builds the message editor and takes a message from loading to a send, a saved draft or a
 * discard. load() fetches accounts, settings and perhaps an original, fill() puts them into the
 * fields, and render() derives what is shown and enabled from loaded_, busy_, wide_ and
 * loadError_. input() gathers the fields into the ComposeInput that saving and sending hand over.
 * busy_ keeps a second save or send from starting, and left_ lets the screen be left once.
 * pending_ and pendingDraft_ carry a request with a lost answer into the next attempt. After a
 * wait, coroutines go on through guarded() or a QPointer check.
 */
#include "features/compose/compose_screen.h"

#include "core/format/describe_error.h"
#include "core/format/time_texts.h"
#include "core/models/compose_rules.h"
#include "core/pickers/time_pickers.h"
#include "core/providers/accounts_controller.h"
#include "core/providers/session_providers.h"
#include "core/providers/settings_controller.h"
#include "core/providers/unsaved_work.h"
#include "core/router/route_table.h"
#include "core/theme/breakpoints.h"
#include "core/theme/colors.h"
#include "core/widgets/components.h"
#include "core/widgets/feedback.h"
#include "core/widgets/settings_blocks.h"
#include "features/compose/compose_flow.h"
#include "features/compose/compose_icons.h"
#include "features/compose/send_notice.h"
#include "platform/async/run_later.h"
#include "platform/os/clock_settings.h"
#include "platform/router/router.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/icons.h"
#include "platform/ui/messenger.h"
#include "platform/ui/overlays.h"
#include "platform/ui/surface.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

using ui::kCancel;
// Dialog answers used next to kCancel, so they have to differ from it as well as from each other.
constexpr int kSaveDraft = 1;
constexpr int kDiscard = 2;
constexpr int kSend = 3;

// How long closing the window or signing out waits for a draft to be saved.
constexpr auto kKeepLimit = std::chrono::seconds(5);

QWidget* divider(QWidget* parent) {
  auto* line = new ui::Surface(&ui::ColorScheme::outlineVariant, 0, parent);
  line->setFixedHeight(1);
  return line;
}

const ui::IconButtonLook kBarButton{.size = 40};

// Counts the text still being typed along with the finished addresses, so a half-written recipient
// already makes the message dirty. Duplicates are dropped, so typing an address that the row
// already holds changes nothing.
QString joinedAddresses(const RecipientsController* row) {
  QStringList parts;
  for (const Address& a : dedupeAddresses(row->addresses() + parseAddresses(row->text())))
    parts.append(formatAddress(a));
  return parts.join(u',');
}

// The attachments a reader sees in the list: an inline part without a content id is one too.
QList<Attachment> listedOriginals(const std::optional<MessageDetail>& original) {
  // Stays empty without an original. fill() then leaves the include switch off and render() hides
  // its row.
  QList<Attachment> listed;
  if (original)
    for (const Attachment& a : original->attachments)
      if (!a.inline_ || !a.contentId) listed.append(a);
  return listed;
}

// Compares the modifiers exactly, apart from the keypad bit that Qt adds for keys of the number
// pad. Ctrl+Enter on the keypad matches ControlModifier; Ctrl+Shift+Enter does not.
bool isPlainOrKeypad(const QKeyEvent* key, Qt::KeyboardModifiers wanted) {
  return (key->modifiers() & ~Qt::KeypadModifier) == wanted;
}

// On macOS Qt reports Command as ControlModifier and Control as MetaModifier, so either key sends
// there.
bool isSendKey(const QKeyEvent* key) {
  return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
         (isPlainOrKeypad(key, Qt::ControlModifier) || isPlainOrKeypad(key, Qt::MetaModifier));
}

}  // namespace

ComposeScreen::ComposeScreen(state::Scope& scope, ComposeArgs args, QWidget* parent)
    : QWidget(parent), scope_(scope), args_(std::move(args)) {
  setObjectName(u"qpComposeScreen"_s);
  // Holds the focus while it opens and for Escape; as a Tab stop it would show nothing.
  setFocusPolicy(Qt::ClickFocus);
  // Made before the widgets, because the recipient fields and the attachment run are handed these
  // objects. snapshot() and input() read recipients and uploads from them too.
  to_ = new RecipientsController(this);
  cc_ = new RecipientsController(this);
  bcc_ = new RecipientsController(this);
  uploads_ = new ComposeUploads(scope_, this);
  TimerService& timers = scope_.timers();
  const auto& text = ui::activeTheme().text;

  panel_ = new QWidget(this);
  panel_->setObjectName(u"qpComposePanel"_s);
  panel_->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(panel_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Header: close, title, actions.
  header_ = new QWidget(panel_);
  auto* head = new QHBoxLayout(header_);
  head->setContentsMargins(8, 0, 16, 0);
  head->setSpacing(8);
  header_->setFixedHeight(64);
  close_ = ui::iconButton(ui::Icon::Close, u"Close"_s, header_, kBarButton);
  connect(close_, &QToolButton::clicked, this, &ComposeScreen::requestClose);
  titleLabel_ = new ui::TextLabel(title(), text.titleLarge, header_);
  titleLabel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  actions_ = new QWidget(header_);
  auto* acts = new QHBoxLayout(actions_);
  acts->setContentsMargins(0, 0, 0, 0);
  acts->setSpacing(0);
  attach_ = ui::iconButton(compose_icons::attachFile, u"Attach files"_s, actions_, kBarButton);
  connect(attach_, &QToolButton::clicked, this, [this] { pickFiles().detach(); });
  scheduleIcon_ =
      ui::iconButton(compose_icons::scheduleSend, u"Schedule send"_s, actions_, kBarButton);
  connect(scheduleIcon_, &QToolButton::clicked, this, [this] { schedule().detach(); });
  more_ = ui::iconButton(compose_icons::moreVert, u"More"_s, actions_, kBarButton);
  // Popped up, not the button's own menu: that one runs an event loop of its own.
  auto* menu = moreMenu_ = new QMenu(more_);
  connect(more_, &QToolButton::clicked, this, [this] {
    moreMenu_->popup(more_->mapToGlobal(QPoint(0, more_->height())));
  });
  auto* scheduleEntry = menu->addAction(ui::Icons::icon(compose_icons::scheduleSend, 20,
                                                        &ui::ColorScheme::onSurfaceVariant),
                                        u"Schedule send"_s);
  // render() finds the entry by this name and shows it only in the narrow layout, where the
  // schedule button in the bar is hidden.
  scheduleEntry->setObjectName(u"schedule"_s);
  connect(scheduleEntry, &QAction::triggered, this, [this] { schedule().detach(); });
  connect(menu->addAction(
              ui::Icons::icon(compose_icons::drafts, 20, &ui::ColorScheme::onSurfaceVariant),
              u"Save draft"_s),
          &QAction::triggered, this, [this] { saveDraft().detach(); });
  connect(menu->addAction(
              ui::Icons::icon(ui::Icon::Delete, 20, &ui::ColorScheme::onSurfaceVariant),
              u"Discard"_s),
          &QAction::triggered, this, [this] { discard().detach(); });
  sendWide_ = new QPushButton(u"Send"_s, actions_);
  sendWide_->setProperty("qpVariant", u"filled"_s);
  ui::setButtonIcon(sendWide_, compose_icons::send, 18, &ui::ColorScheme::onPrimary);
  connect(sendWide_, &QPushButton::clicked, this, [this] { send().detach(); });
  sendProgress_ = new ButtonProgress(sendWide_);
  sendProgress_->setColor(ui::ThemeColor(&ui::ColorScheme::onSurface, 0.6));
  sendProgress_->hide();
  // Lets eventFilter() move the progress ring when the button gets a new size.
  sendWide_->installEventFilter(this);
  sendNarrow_ = ui::iconButton(compose_icons::send, u"Send"_s, actions_,
                               {.size = 40, .color = &ui::ColorScheme::onPrimary});
  sendNarrow_->setProperty("qpVariant", u"filled"_s);
  connect(sendNarrow_, &QToolButton::clicked, this, [this] { send().detach(); });
  acts->addWidget(attach_);
  acts->addWidget(scheduleIcon_);
  acts->addWidget(more_);
  acts->addSpacing(4);
  acts->addWidget(sendWide_);
  acts->addWidget(sendNarrow_);
  head->addWidget(close_);
  head->addWidget(titleLabel_, 1, Qt::AlignVCenter);
  head->addWidget(actions_);
  column->addWidget(header_);
  topBar_ = divider(panel_);
  column->addWidget(topBar_);

  progress_ = new QProgressBar(panel_);
  // A range from 0 to 0 makes QProgressBar show an endless busy animation instead of a share done.
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(2);
  progress_->hide();
  column->addWidget(progress_);

  content_ = new QStackedWidget(panel_);
  column->addWidget(content_, 1);

  // The editor.
  auto* scroll = new QScrollArea(content_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);
  // Clear (and the editor below), so the panel's rounded shape painted behind shows at its
  // bottom corners.
  scroll->viewport()->setAutoFillBackground(false);
  editor_ = new QWidget(scroll);
  auto* rows = new QVBoxLayout(editor_);
  rows->setContentsMargins(0, 0, 0, 24);
  rows->setSpacing(0);

  auto* fromRow = new QWidget(editor_);
  auto* fromLine = new QHBoxLayout(fromRow);
  fromLine->setContentsMargins(16, 4, 8, 4);
  fromLine->setSpacing(0);
  auto* fromLabel = new ui::TextLabel(u"From"_s, text.bodyLarge, fromRow);
  fromLabel->setColor(&ui::ColorScheme::onSurfaceVariant);
  fromLabel->setFixedWidth(64);
  from_ = new AccountOptionBox(fromRow);
  from_->setAccessibleName(u"From account"_s);
  from_->setProperty("qpRounded", true);
  from_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // `activated` comes only from a choice by the user, so setCurrentIndex() in showAccounts() does
  // not lead back into changeAccount().
  connect(from_, &QComboBox::activated, this,
          [this](int index) { changeAccount(from_->itemData(index).toString()); });
  fromLine->addWidget(fromLabel, 0, Qt::AlignVCenter);
  fromLine->addWidget(from_, 1);
  rows->addWidget(fromRow);
  rows->addWidget(divider(editor_));

  toField_ = new RecipientField(scope_, u"To"_s, to_, timers, editor_);
  ccBcc_ = new QPushButton(u"Cc/Bcc"_s, toField_);
  ccBcc_->setProperty("qpVariant", u"text"_s);
  ccBcc_->setToolTip(u"Show Cc and Bcc (Ctrl+Shift+C, or Shift+Tab from To)"_s);
  connect(ccBcc_, &QPushButton::clicked, this, &ComposeScreen::showCc);
  auto* ccKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), this);
  // Works while the focus is on the screen or in a widget inside it, and stays quiet for the rest
  // of the window.
  ccKey->setContext(Qt::WidgetWithChildrenShortcut);
  connect(ccKey, &QShortcut::activated, this, [this] {
    // isHidden() asks for the row's own flag, so the answer does not depend on whether the screen
    // itself is on view. showCc() moves the focus only if the toggle had it, hence the setFocus()
    // that follows.
    if (ccRows_->isHidden()) showCc();
    ccField_->input()->setFocus(Qt::ShortcutFocusReason);
  });
  toField_->setTrailing(ccBcc_);
  rows->addWidget(toField_);
  rows->addWidget(divider(editor_));
  ccRows_ = new QWidget(editor_);
  auto* ccColumn = new QVBoxLayout(ccRows_);
  ccColumn->setContentsMargins(0, 0, 0, 0);
  ccColumn->setSpacing(0);
  ccField_ = new RecipientField(scope_, u"Cc"_s, cc_, timers, ccRows_);
  bccField_ = new RecipientField(scope_, u"Bcc"_s, bcc_, timers, ccRows_);
  ccColumn->addWidget(ccField_);
  ccColumn->addWidget(divider(ccRows_));
  ccColumn->addWidget(bccField_);
  ccColumn->addWidget(divider(ccRows_));
  ccRows_->hide();
  rows->addWidget(ccRows_);

  subject_ = new QLineEdit(editor_);
  subject_->setFrame(false);
  // Borderless, as the rows between dividers are; the application's sheet frames other fields.
  subject_->setStyleSheet(u"border: none; background: transparent;"_s);
  subject_->setPlaceholderText(u"Subject"_s);
  subject_->setAccessibleName(u"Subject"_s);
  subject_->setTextMargins(16, 16, 16, 16);
  subject_->setFont(ui::activeTheme().text.bodyLarge.font);
  subject_->installEventFilter(this);
  // body_ is made further down. The lambda reads the member when Enter is pressed, after the
  // constructor has set it.
  connect(subject_, &QLineEdit::returnPressed, this, [this] { body_->setFocus(); });
  rows->addWidget(subject_);
  rows->addWidget(divider(editor_));

  attachmentsRun_ = new ComposeAttachmentRun(uploads_, editor_);
  attachmentsRun_->setObjectName(u"qpAttachments"_s);
  attachmentsRun_->hide();
  rows->addWidget(attachmentsRun_);

  originalsRow_ = new OriginalAttachmentsRow(editor_);
  originalsSwitch_ = originalsRow_->includeSwitch();
  // `toggled` also fires when fill() sets the switch. That is harmless to the state, as fill()
  // passes the value the member already has.
  connect(originalsSwitch_, &QAbstractButton::toggled, this,
          [this](bool on) { includeOriginalAttachments_ = on; });
  originalsRow_->hide();
  rows->addWidget(originalsRow_);

  body_ = new QPlainTextEdit(editor_);
  body_->setFrameShape(QFrame::NoFrame);
  // Named, so the rule stays off the editor's scroll bars.
  body_->setStyleSheet(
      u"QPlainTextEdit, QPlainTextEdit:focus { border: none; background: transparent; }"_s);
  body_->setPlaceholderText(u"Write your message"_s);
  body_->setFont(ui::activeTheme().text.bodyLarge.font);
  body_->setAccessibleName(u"Message"_s);
  // Room for twelve lines: with a line spacing of 20 that is 264 pixels. In a low window the
  // scroll area then scrolls the whole form instead of squeezing the body further.
  body_->setMinimumHeight(body_->fontMetrics().lineSpacing() * 12 + 24);
  body_->installEventFilter(this);
  auto* bodyBox = new QVBoxLayout;
  bodyBox->setContentsMargins(16, 12, 16, 0);
  bodyBox->addWidget(body_);
  rows->addLayout(bodyBox, 1);
  scroll->setWidget(editor_);
  editor_->setAutoFillBackground(false);  // setWidget() turned it on
  // Has to be the first page added, because render() shows the editor as widget(0).
  content_->addWidget(scroll);
  // Tab goes from field to field, so a blank typed a moment too early never presses the
  // toggle (and sends the rest of the subject into Cc); the toggle sits before To instead.
  QWidget::setTabOrder(from_, ccBcc_);
  // Each call puts its second widget right behind its first, so the chain must be built from front
  // to back. Reordering the calls can pull links apart that were already made.
  QWidget::setTabOrder(ccBcc_, toField_->input());
  QWidget::setTabOrder(toField_->input(), ccField_->input());
  QWidget::setTabOrder(ccField_->input(), bccField_->input());
  QWidget::setTabOrder(bccField_->input(), subject_);

  noAccount_ = new EmptyState(compose_icons::alternateEmail, u"No mail account yet"_s,
                              u"Add an account in Settings to send mail."_s, nullptr, content_);
  content_->addWidget(noAccount_);

  subs_ += scope_.listen(accountsProvider, [this](const auto& value) {
    // A value without a list leaves the last known accounts in place.
    if (const auto* list = value.current()) {
      accounts_ = *list;
      // Before loading is done fill() has not chosen an account, so there is nothing to replace.
      // The check runs ahead of showAccounts() so that the box selects the replacement and not the
      // removed id.
      if (loaded_) keepSendingAccount();
      showAccounts();
      render_.request();
    }
  });
  // The first callback tells whether something would be lost; the second tries to put it away and
  // answers whether the screen may go.
  scope_.read(unsavedWorkProvider)
      ->add(this, [this] { return holdsUnsaved(); }, [this] { return keepForLater(); });
  load().detach();
  // Called directly, so the widgets have a consistent first state before the constructor returns.
  render();
}

ComposeScreen::~ComposeScreen() = default;

// The mode decides first. A new message with a prefill, such as one that is reopened, is named
// after what it answers, and a reply link wins over a forward link.
QString ComposeScreen::title() const {
  switch (args_.mode) {
    case ComposeMode::reply:
      return u"Reply"_s;
    case ComposeMode::replyAll:
      return u"Reply all"_s;
    case ComposeMode::forward:
      return u"Forward"_s;
    case ComposeMode::editDraft:
      return u"Edit draft"_s;
    case ComposeMode::newMessage:
      break;
  }
  if (args_.prefill && args_.prefill->inReplyToId) return u"Reply"_s;
  if (args_.prefill && args_.prefill->forwardOfId) return u"Forward"_s;
  return u"New message"_s;
}

// Both send buttons exist all the time; wide_ picks the one that render() shows.
QAbstractButton* ComposeScreen::sendButton() const {
  return wide_ ? static_cast<QAbstractButton*>(sendWide_) : sendNarrow_;
}
QAbstractButton* ComposeScreen::scheduleButton() const { return scheduleIcon_; }
QAbstractButton* ComposeScreen::closeButton() const { return close_; }
QAbstractButton* ComposeScreen::ccBccButton() const { return ccBcc_; }
QAbstractButton* ComposeScreen::attachButton() const { return attach_; }

// ---- loading ---------------------------------------------------------------------------------

Future<void> ComposeScreen::load() {
  // Runs from the constructor and again from the retry of the error view. Clearing both members
  // makes the next render() show the loading view.
  loaded_ = false;
  loadError_ = nullptr;
  render_.request();
  try {
    auto accounts = scope_.future(accountsProvider);
    accounts_ = co_await guarded(this, accounts);
    std::optional<Settings> settings;
    try {
      auto reading = scope_.future(settingsProvider);
      settings = co_await guarded(this, reading);
    } catch (...) {
      // Without settings there is no default account; the first one is used.
    }
    std::optional<MessageDetail> original;
    std::optional<QString> replyParent;
    // loadsMessage() has to imply that messageId is set, as it is dereferenced without a test.
    if (args_.loadsMessage()) {
      auto api = scope_.read(apiProvider);
      auto fetching = api->getMessage(*args_.messageId);
      original = co_await guarded(this, fetching);
      // Only a draft needs this lookup: for a reply, fill() uses the opened message itself as the
      // parent.
      if (args_.mode == ComposeMode::editDraft) {
        auto looking = findReplyParent(api, *original);
        replyParent = co_await guarded(this, looking);
      }
    }
    fill(settings, original, replyParent);
    loaded_ = true;
    // Taken after fill(), so what the screen put in itself does not count as a change. A prefilled
    // message gets an empty baseline that no snapshot equals, because snapshot() joins eight parts
    // with separators; it is dirty from the start and closing it asks.
    baseline_ = args_.prefill ? QString() : snapshot();
    // Rendered at once and not by request, so that the editor page is in front by the time a field
    // gets the focus.
    render();
    focusFirstField();
  } catch (...) {
    const auto error = std::current_exception();
    // A cancelled wait is passed on before any member is touched; other errors go to the error
    // view.
    if (isCancelled(error)) throw;
    loadError_ = error;
  }
  render_.request();
}

// Takes the content from the prefill if there is one, else from the original, else leaves the
// fields as they are. The account comes after that, and the body last, because the signature
// depends on the account.
void ComposeScreen::fill(const std::optional<Settings>& settings,
                         const std::optional<MessageDetail>& original,
                         const std::optional<QString>& replyParent) {
  original_ = original;
  QSet<QString> own;
  for (const Account& a : accounts_) own.insert(a.email.toLower());
  const QString dateText =
      original ? formatFullDateTime(original->summary.date.toLocalDateTime(), dateLocale(),
                                    clockSettings().use24Hour())
               : QString();
  // A retry of the load starts from nothing again.
  inReplyToId_.reset();
  forwardOfId_.reset();
  draftId_.reset();
  includeOriginalAttachments_ = false;
  quotedBlock_.reset();
  std::optional<QString> wanted;
  QString body;
  // True while the body is to be built here from signature and quote. Prefills and drafts bring a
  // finished text that may hold a signature already, so they clear it.
  bool fresh = true;
  if (args_.prefill) {
    const ComposeInput& p = *args_.prefill;
    fresh = false;
    // An empty id leaves `wanted` unset, and the choice falls to the default account below.
    if (!p.accountId.isEmpty()) wanted = p.accountId;
    to_->setAddresses(p.to);
    cc_->setAddresses(p.cc);
    bcc_->setAddresses(p.bcc);
    subject_->setText(p.subject);
    // The editor holds plain text only, so a body given just as HTML is converted.
    body = p.bodyText ? *p.bodyText : htmlToText(p.bodyHtml.value_or(QString()));
    inReplyToId_ = p.inReplyToId;
    forwardOfId_ = p.forwardOfId;
    draftId_ = p.draftId;
    includeOriginalAttachments_ = p.includeOriginalAttachments;
    // A second run of fill() must not list the same files twice.
    if (uploads_->count() == 0) {
      const auto cache = scope_.notifier(uploadCacheProvider);
      for (const QString& id : p.attachmentIds) {
        uploads_->addUploaded(cache->find(id).value_or(
            Upload{.id = id, .filename = u"Attachment"_s, .mimeType = QString(), .size = 0}));
      }
    }
  } else if (original) {
    const MessageSummary& m = original->summary;
    wanted = m.accountId;
    switch (args_.mode) {
      case ComposeMode::reply:
      case ComposeMode::replyAll: {
        const auto r = replyRecipients(*original, args_.mode == ComposeMode::replyAll, own);
        to_->setAddresses(r.to);
        cc_->setAddresses(r.cc);
        subject_->setText(replySubject(m.subject));
        inReplyToId_ = m.id;
        // Kept apart from the body text because changeAccount() hands it to swapSignature() along
        // with the signature.
        quotedBlock_ = u"\n\n"_s + quoteForReply(*original, dateText);
        break;
      }
      case ComposeMode::forward:
        subject_->setText(forwardSubject(m.subject));
        forwardOfId_ = m.id;
        // Switched on only if the reader would see a file in the list. An original with nothing
        // but inline images that have content ids starts with it off.
        includeOriginalAttachments_ = !listedOriginals(original).isEmpty();
        quotedBlock_ = u"\n\n"_s + forwardBlock(*original, dateText);
        break;
      case ComposeMode::editDraft:
        fresh = false;
        to_->setAddresses(m.to);
        cc_->setAddresses(m.cc);
        bcc_->setAddresses(original->bcc);
        subject_->setText(m.subject);
        body = originalText(*original);
        draftId_ = m.id;
        inReplyToId_ = replyParent;
        // The server takes the draft's files over from the draft itself.
        if (!original->attachments.isEmpty()) {
          // The draft names itself as the forwarded message, which is what makes input() pass
          // includeOriginalAttachments on.
          forwardOfId_ = m.id;
          includeOriginalAttachments_ = true;
        } else if (!replyParent && !original->references.isEmpty()) {
          forwardOfId_ = m.id;
        }
        break;
      case ComposeMode::newMessage:
        break;
    }
  }
  // Addresses in hidden rows would be sent to without the user seeing them.
  if (!cc_->addresses().isEmpty() || !bcc_->addresses().isEmpty()) showCc();

  const Account* account = nullptr;
  auto withId = [this](const std::optional<QString>& id) -> const Account* {
    if (!id) return nullptr;
    for (const Account& a : accounts_)
      if (a.id == *id) return &a;
    return nullptr;
  };
  // The order is the message's own account, the default from the settings, then the first in the
  // list. If the wanted account has been removed, the default steps in; with no accounts
  // accountId_ stays empty and input() answers nothing.
  account = withId(wanted);
  if (!account && settings) account = withId(settings->defaultAccountId);
  if (!account && !accounts_.isEmpty()) account = &accounts_.first();
  accountId_ = account ? std::optional(account->id) : std::nullopt;
  const QString block = account ? signatureBlock(account->signature) : QString();

  signatureBlock_.clear();
  if (fresh) {
    // signatureTracked_ means that signatureBlock_ describes what stands in the body, so
    // changeAccount() may swap it.
    signatureBlock_ = block;
    signatureTracked_ = true;
    body_->setPlainText(block + quotedBlock_.value_or(QString()));
    // The user writes above the signature and the quote; in a text that came with the message, the
    // cursor goes to the end instead.
    body_->moveCursor(QTextCursor::Start);
  } else {
    // A signature the body lacks is never added.
    if (!block.isEmpty() && body.contains(block)) {
      signatureBlock_ = block;
      signatureTracked_ = true;
    } else {
      // With no signature to look for, tracking stays on. If the account has one and the body
      // lacks it, tracking goes off and changeAccount() leaves the text alone.
      signatureTracked_ = block.isEmpty();
    }
    body_->setPlainText(body);
    body_->moveCursor(QTextCursor::End);
  }
  originalsSwitch_->setChecked(includeOriginalAttachments_);
  showAccounts();
}

void ComposeScreen::focusFirstField() {
  // Someone who has typed before the starting focus is given keeps the field they typed in.
  runLater(this, [this, atLoad = snapshot()] {
    if (snapshot() != atLoad) return;
    // Replies have recipients already and start in the body; new messages and forwards start in
    // To. Bcc is not looked at, so a message with Bcc alone also starts in To.
    const bool addressed = !to_->all().isEmpty() || !cc_->all().isEmpty();
    if (addressed)
      body_->setFocus(Qt::OtherFocusReason);
    else
      toField_->input()->setFocus(Qt::OtherFocusReason);
  });
}

// Swaps the old account's signature for the new one's when it is still in the body as tracked. The
// account changes in either case, even when the text is left alone.
void ComposeScreen::changeAccount(const QString& id) {
  if (id.isEmpty() || accountId_ == id) return;
  QString next;
  for (const Account& a : accounts_)
    if (a.id == id) next = signatureBlock(a.signature);
  if (signatureTracked_) {
    const auto swapped = swapSignature(body_->toPlainText(), signatureBlock_, quotedBlock_, next);
    if (!swapped) {
      // The user changed the signature; it is theirs now.
      signatureTracked_ = false;
    } else {
      // setPlainText() puts the cursor back to the start, so its position is kept and limited to
      // the new length: from 120 in a text that is now 90 long it goes to 90.
      const int position = body_->textCursor().position();
      body_->setPlainText(*swapped);
      QTextCursor cursor = body_->textCursor();
      cursor.setPosition(std::clamp(position, 0, int(swapped->size())));
      body_->setTextCursor(cursor);
      signatureBlock_ = next;
    }
  }
  accountId_ = id;
  render_.request();
}

void ComposeScreen::showAccounts() {
  // Updates (sync progress during a first sync) change rows in place: an open list stays open.
  const QSignalBlocker quiet(from_);
  from_->setAccounts(accounts_);
  // Without a chosen account, or with one that is not in the list, the index is -1 and the box
  // shows no selection.
  const int index = accountId_ ? from_->findData(*accountId_) : -1;
  if (from_->currentIndex() != index) from_->setCurrentIndex(index);
}

// Called after accounts_ was replaced. It does nothing while the chosen account is still listed,
// so ordinary updates cause no notice.
void ComposeScreen::keepSendingAccount() {
  if (!accountId_) return;
  for (const Account& a : accounts_)
    if (a.id == *accountId_) return;
  // The chosen account was removed: the message goes from the one a new message would use.
  const auto settings = scope_.peek(settingsProvider);
  const std::optional<QString> preferred =
      settings && settings->current() ? settings->current()->defaultAccountId : std::nullopt;
  // Starts with the first account and lets the default override it, so a default that is unset or
  // gone still leaves a choice.
  const Account* next = accounts_.isEmpty() ? nullptr : &accounts_.first();
  for (const Account& a : accounts_)
    if (preferred && a.id == *preferred) next = &a;
  // Without an account input() answers nothing, and render() shows the hint to add one.
  if (!next) {
    accountId_.reset();
    return;
  }
  const QString email = next->email;
  changeAccount(next->id);
  snack(u"The account you were writing from was removed, so this message now goes from "_s +
        email + u"."_s);
}

// ---- attachments -----------------------------------------------------------------------------

Future<void> ComposeScreen::pickFiles() {
  std::optional<QList<PickedFile>> files;
  try {
    // A platform that cannot be made (no downloads folder) fails the picker like its dialog.
    auto platform = scope_.read(mailPlatformProvider);
    auto picking = platform->pickFiles(this);
    files = co_await guarded(this, picking);
  } catch (...) {
    const auto error = std::current_exception();
    // Cancellation is passed on and shows no message, which is kept for real failures of the
    // picker.
    if (isCancelled(error)) throw;
    snack(u"Could not open the file picker. "_s + describeError(error));
    co_return;
  }
  attachFiles(*files);
}

void ComposeScreen::attachFiles(const QList<PickedFile>& files) {
  // Nothing waits for the uploads here. readyToSend(), saveDraft() and keepForLater() ask uploads_
  // whether one is still running before they use the ids.
  for (const PickedFile& file : files) uploads_->upload(file);
}

void ComposeScreen::showCc() {
  // Read before the toggle is hidden, since hiding a focused widget moves the focus away.
  const bool pressedByKey = ccBcc_->hasFocus();
  ccRows_->show();
  // The toggle goes away: the keyboard moves on to the row it opened.
  if (pressedByKey) ccField_->input()->setFocus(Qt::TabFocusReason);
  ccBcc_->hide();
}

// ---- state -----------------------------------------------------------------------------------

QString ComposeScreen::snapshot() const {
  // A string to compare, not to read back. The null character between the parts keeps fields
  // apart: subject "ab" with an empty body differs from subject "a" with body "b". The account is
  // a part, so choosing another sender counts as a change.
  QStringList parts{accountId_.value_or(QString()), joinedAddresses(to_), joinedAddresses(cc_),
                    joinedAddresses(bcc_), subject_->text(), body_->toPlainText()};
  QStringList keys;
  for (const int key : uploads_->keys()) keys.append(QString::number(key));
  parts.append(keys.join(u','));
  parts.append(includeOriginalAttachments_ ? u"1"_s : u"0"_s);
  return parts.join(QChar(0));
}

bool ComposeScreen::isDirty() const {
  // Until loading is done there is nothing of the user's to lose. Loaded without a baseline counts
  // as dirty.
  return loaded_ && (!baseline_ || snapshot() != *baseline_);
}

// Answers nothing without an account. Draft saves pass validOnly, so unfinished addresses are left
// out and do not stop the save; a send passes false, because readyToSend() has already refused an
// invalid one.
std::optional<ComposeInput> ComposeScreen::input(std::optional<Timestamp> sendAt,
                                                 bool validOnly) const {
  if (!accountId_) return std::nullopt;
  auto recipients = [validOnly](const RecipientsController* row) {
    QList<Address> list = row->all();
    if (validOnly) list.removeIf([](const Address& a) { return !isValidEmail(a.email); });
    return list;
  };
  // The include switch counts only together with a forwarded message. Uploads go by their ids,
  // which is why callers check for running ones first.
  return ComposeInput{.accountId = *accountId_,
                      .to = recipients(to_),
                      .cc = recipients(cc_),
                      .bcc = recipients(bcc_),
                      .subject = subject_->text().trimmed(),
                      .bodyText = body_->toPlainText(),
                      .bodyHtml = std::nullopt,
                      .inReplyToId = inReplyToId_,
                      .forwardOfId = forwardOfId_,
                      .includeOriginalAttachments = forwardOfId_ && includeOriginalAttachments_,
                      .attachmentIds = uploads_->uploadIds(),
                      .draftId = draftId_,
                      .sendAt = sendAt};
}

void ComposeScreen::setBusy(bool busy) {
  busy_ = busy;
  // Rendered at once, so the buttons are off before the caller starts to wait for the server.
  render();
}

// Sets everything from the members each time, so it can run whenever one of them changes, and
// repeated calls do no harm. It also sets which buttons belong to the wide or the narrow layout.
void ComposeScreen::render() {
  titleLabel_->setText(title());
  const bool enabled = loaded_ && !busy_;
  attach_->setEnabled(enabled);
  scheduleIcon_->setEnabled(enabled);
  more_->setEnabled(enabled);
  sendWide_->setEnabled(enabled);
  sendNarrow_->setEnabled(enabled);
  from_->setEnabled(!busy_);
  progress_->setVisible(busy_);
  scheduleIcon_->setVisible(wide_);
  sendWide_->setVisible(wide_);
  sendNarrow_->setVisible(!wide_);
  for (QAction* a : moreMenu_->actions())
    if (a->objectName() == u"schedule") a->setVisible(!wide_);
  // While busy the send button shows progress in place of its icon; a clear icon keeps the
  // label where it was.
  ui::setButtonIcon(sendWide_, busy_ ? ui::Icon::None : compose_icons::send, 18,
                    &ui::ColorScheme::onPrimary);
  placeSendProgress();
  sendProgress_->setVisible(busy_);

  const QList<Attachment> listed = listedOriginals(original_);
  originalsRow_->setVisible(loaded_ && forwardOfId_ && !listed.isEmpty());
  // For a draft the listed files are its own, so the same switch means keeping them.
  originalsRow_->setTitle(args_.mode == ComposeMode::editDraft ? u"Keep the draft’s attachments"_s
                                                               : u"Include original attachments"_s);
  originalsRow_->setAttachments(listed);

  // A loading or error view taken out of the stack stays a child on top until it is gone.
  if (stateView_) {
    content_->removeWidget(stateView_);
    stateView_->hide();
    // Deleted later and not at once, since the call may come from the retry button of the very
    // view that is taken out.
    stateView_->deleteLater();
    stateView_ = nullptr;
  }
  QWidget* shown = nullptr;
  if (loaded_) {
    // Without accounts the hint hides the editor, but what was typed stays in its fields and
    // returns with the first account.
    shown = accounts_.isEmpty() ? noAccount_ : content_->widget(0);
  } else {
    if (loadError_)
      stateView_ = new ErrorView(loadError_, [this] { load().detach(); }, content_);
    else
      stateView_ = new LoadingView(content_);
    content_->addWidget(stateView_);
    shown = stateView_;
  }
  content_->setCurrentWidget(shown);
}

void ComposeScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placePanel();
}

void ComposeScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The window's snack bars float over whatever page is in front: the panel ends above them.
  if (auto* messenger = ui::Messenger::of(this))
    connect(messenger, &ui::Messenger::snackMoved, this, &ComposeScreen::placePanel,
            Qt::UniqueConnection);
  placePanel();
}

void ComposeScreen::placePanel() {
  const bool wide = isWideLayout(width());
  // render() runs only when the layout flips, not on each step of a resize.
  if (wide != wide_) {
    wide_ = wide;
    render();
  }
  const int room = ui::snackRoom(this);
  if (wide_) {
    // At most 820 wide with 24 on either side: a width of 1200 puts the panel at x = 190. The
    // lower margin is 24 or the room for the snack bar, whichever is larger, so a height of 800
    // gives 752, or 716 with a room of 60.
    const int w = std::min(820, width() - 48);
    panel_->setGeometry((width() - w) / 2, 24, w, height() - 24 - std::max(24, room));
  } else {
    panel_->setGeometry(0, 0, width(), height() - room);
  }
  // The background and the shadow are painted by the screen around the panel, so they must follow
  // when it moves.
  update();
}

void ComposeScreen::paintEvent(QPaintEvent*) {
  const auto& colors = ui::activeTheme().colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!wide_) {
    p.fillRect(rect(), colors.surface);
    return;
  }
  p.fillRect(rect(), colors.surfaceContainer);
  // A soft shadow below the raised panel, drawn here: a graphics effect would render the panel
  // through a pixmap of its own.
  for (int i = 1; i <= 6; ++i) {
    QPainterPath ring;
    ring.addRoundedRect(QRectF(panel_->geometry()).adjusted(-i, -i + 4, i, i + 4), 20 + i, 20 + i);
    p.fillPath(ring, QColor(0, 0, 0, 10 - i));
  }
  QPainterPath path;
  path.addRoundedRect(QRectF(panel_->geometry()), 20, 20);
  // Painted last, to cover the rings inside the panel. It is also the panel's visible surface,
  // since the panel fills no background itself.
  p.fillPath(path, colors.surface);
}

// ---- leaving ---------------------------------------------------------------------------------

void ComposeScreen::leave() {
  // A second call does nothing, so two ways out that end together still take only one page off the
  // router.
  if (left_) return;
  left_ = true;
  auto router = scope_.read(routerProvider);
  // With no page below this one to return to, the inbox opens instead.
  if (router->canPop())
    router->pop();
  else
    router->go(Routes::inbox);
}

void ComposeScreen::snack(const QString& text) {
  // Without a messenger the text is dropped.
  if (auto* messenger = ui::Messenger::of(this))
    messenger->replaceSnack(ui::SnackSpec{.text = text});
}

// Callers act on kSaveDraft and kDiscard and take any other answer as staying on the screen.
Future<int> ComposeScreen::askToSave() {
  ui::DialogSpec spec;
  spec.title = u"Save this message as a draft?"_s;
  spec.message = u"You can finish it later from Drafts."_s;
  spec.buttons = {{u"Discard"_s, ui::ButtonVariant::Text, kDiscard},
                  {u"Cancel"_s, ui::ButtonVariant::Text, kCancel},
                  {u"Save draft"_s, ui::ButtonVariant::Filled, kSaveDraft}};
  return ui::showDialog(this, std::move(spec)).closed();
}

void ComposeScreen::requestClose() {
  if (busy_ || left_) return;
  if (!isDirty()) {
    leave();
    return;
  }
  const QPointer<ComposeScreen> self(this);
  askToSave()
      .then(this, [self](int answer) {
        if (!self) return;
        // saveDraft() leaves by itself once the draft is stored; if it fails, the screen stays
        // with its text and says why.
        if (answer == kSaveDraft) self->saveDraft().detach();
        if (answer == kDiscard) self->leave();
      })
      .detach();
}

// Answers whether the screen may go: true when nothing is unsaved, or after a save or a discard.
// It first tries to save without asking, and the dialog comes only if that is impossible, fails or
// takes too long.
Future<bool> ComposeScreen::keepForLater() {
  if (!holdsUnsaved()) co_return true;
  // A send or a save under way ends by itself; the window stays until then.
  if (busy_) co_return false;
  const QPointer<ComposeScreen> self(this);
  const auto message = input(std::nullopt, true);
  bool saved = false;
  if (message && !uploads_->anyUploading()) {
    setBusy(true);
    const Timestamp start = Timestamp::now();
    // The server gets a few seconds; a program asked to end does not wait longer.
    Promise<std::optional<DraftSave>> outcome;
    ScopedTimer limit = scope_.timers().singleShot(
        kKeepLimit, this, [outcome]() mutable { outcome.resolve(std::nullopt); });
    // Detached and without a reference to the screen, so the save runs on after the limit has
    // passed.
    saveDraftOnce(scope_.read(apiProvider), *message, pendingDraft_)
        .then([outcome](const DraftSave& result) mutable { outcome.resolve(result); })
        .detach();
    auto waiting = outcome.future();
    const std::optional<DraftSave> result = co_await waiting;
    // The screen went away during the wait, so nothing is left here to hold the window open.
    if (!self) co_return true;
    setBusy(false);
    if (result) {
      pendingDraft_ = result->pending;
      saved = !result->error;
    } else {
      // The save may still arrive: the next one looks for it before it makes another.
      pendingDraft_ = PendingDraft{start, *message};
    }
  }
  if (saved) {
    leave();
    co_return true;
  }
  auto asking = askToSave();
  const int answer = co_await guarded(this, asking);
  if (answer == kDiscard) {
    leave();
    co_return true;
  }
  if (answer != kSaveDraft) co_return false;
  auto saving = saveDraft();
  co_await guarded(this, saving);
  // saveDraft() reports nothing itself, but it leaves only after a successful save, so left_ tells
  // whether the window may close.
  co_return left_;
}

Future<void> ComposeScreen::discard() {
  if (busy_ || left_) co_return;
  if (isDirty()) {
    auto asking = confirm(this, u"Discard this message?"_s,
                          draftId_ ? u"Your changes are lost; the draft stays as it was saved."_s
                                   : u"What you wrote is lost."_s,
                          u"Discard"_s, true);
    const bool yes = co_await guarded(this, asking);
    // Asked again because a save or a send can have begun while the dialog was open.
    if (!yes || busy_) co_return;
  }
  leave();
}

Future<void> ComposeScreen::saveDraft() {
  if (busy_ || left_) co_return;
  const auto message = input(std::nullopt, true);
  if (!message) co_return;
  if (uploads_->anyUploading()) {
    snack(u"Wait until the attachments are uploaded."_s);
    co_return;
  }
  // Fetched before leave(), after which the screen may no longer be in a window to find it from.
  // The QPointer covers a messenger that goes away during the save.
  QPointer<ui::Messenger> messenger = ui::Messenger::of(this);
  const QPointer<ComposeScreen> self(this);
  auto api = scope_.read(apiProvider);
  setBusy(true);
  auto saving = saveDraftOnce(api, *message, pendingDraft_);
  const DraftSave saved = co_await saving;
  if (!self) co_return;
  // Taken over on failure as well, so the next attempt hands the lost save to saveDraftOnce()
  // again.
  pendingDraft_ = saved.pending;
  if (saved.error) {
    setBusy(false);
    snack(u"Could not save the draft. "_s + describeError(saved.error));
    co_return;
  }
  leave();
  if (messenger) messenger->replaceSnack(ui::SnackSpec{.text = u"Draft saved"_s});
}

// ---- sending ---------------------------------------------------------------------------------

Future<bool> ComposeScreen::readyToSend() {
  // Text still being typed is committed first, so the checks judge the same recipients that
  // input() collects afterwards.
  to_->commitText();
  cc_->commitText();
  bcc_->commitText();
  const QList<Address> recipients = to_->all() + cc_->all() + bcc_->all();
  if (recipients.isEmpty()) {
    snack(u"Add at least one recipient."_s);
    toField_->input()->setFocus(Qt::OtherFocusReason);
    co_return false;
  }
  for (const Address& a : recipients) {
    if (!isValidEmail(a.email)) {
      snack(u"Check this address: "_s + a.email);
      co_return false;
    }
  }
  if (uploads_->anyUploading()) {
    snack(u"Wait until the attachments are uploaded."_s);
    co_return false;
  }
  if (uploads_->anyFailed()) {
    snack(u"Remove the attachments that could not be uploaded."_s);
    co_return false;
  }
  // Checked last, so the user is asked only about a message that could otherwise go. Every answer
  // but Send keeps it here.
  if (subject_->text().trimmed().isEmpty()) {
    ui::DialogSpec spec;
    spec.title = u"Send without a subject?"_s;
    spec.buttons = {{u"Cancel"_s, ui::ButtonVariant::Text, kCancel},
                    {u"Send"_s, ui::ButtonVariant::Filled, kSend}};
    auto asking = ui::showDialog(this, std::move(spec)).closed();
    const int answer = co_await guarded(this, asking);
    co_return answer == kSend;
  }
  co_return true;
}

Future<void> ComposeScreen::send(std::optional<Timestamp> sendAt) {
  if (busy_ || !loaded_ || left_) co_return;
  const QPointer<ComposeScreen> self(this);
  auto checking = readyToSend();
  const bool ready = co_await guarded(this, checking);
  // busy_ is tested a second time because readyToSend() may have waited for a dialog, during which
  // another action can have started.
  if (!ready || !self || busy_) co_return;
  const auto message = input(sendAt, false);
  if (!message) co_return;

  // Taken now: the notice, its Undo and the reopening outlive this screen.
  const ComposeFlow flow = ComposeFlow::of(scope_);
  const SendNotice notice(scope_, ui::Messenger::of(this), flow);
  setBusy(true);

  // pending_ is the earlier send whose answer was lost, if there was one; the flow looks for it
  // before it sends.
  auto sending = flow.send(*message, pending_);
  const SendOutcome sent = co_await sending;

  if (!self) co_return;
  // Overwritten after each attempt, so a settled send clears it and only an unclear one leaves
  // something to look up.
  pending_ = sent.pending;
  if (sent.error) {
    setBusy(false);
    if (pending_)
      snack(u"Can’t reach your Quillpost server, so it is not clear whether the message was sent. "
            u"When you tap Send again, Quillpost first checks whether the server already has it."_s);
    else
      snack(u"Not sent. "_s + describeError(sent.error));
    co_return;
  }
  // The screen goes first, so the notice with its Undo appears over the page the user returns to.
  leave();
  notice.show(sent);
}

Future<void> ComposeScreen::schedule() {
  if (busy_ || !loaded_ || left_) co_return;
  // One reading of the clock serves both the picker and its presets, so they cannot disagree when
  // midnight falls between two readings.
  const QDateTime now = QDateTime::currentDateTime();
  auto picking = showTimePresetPicker(this, now, scheduleSendPresets(now), u"Schedule send"_s);
  const std::optional<Timestamp> when = co_await guarded(this, picking);
  if (!when) co_return;
  // send() repeats the checks for busy_ and left_, which may have changed while the picker was
  // open.
  auto sending = send(*when);
  co_await sending;
}

// ---- keys ------------------------------------------------------------------------------------

// Tab goes from field to field in their order on the screen (a chip or the toggle made on the way
// never stands between them); Shift+Tab and the other controls follow the focus chain.
bool ComposeScreen::focusNextPrevChild(bool next) {
  const QList<QWidget*> fields{toField_->input(), ccField_->input(), bccField_->input(), subject_,
                               body_};
  // This is -1 when the focus is outside the five fields, and the key then follows Qt's own chain.
  const qsizetype at = fields.indexOf(QApplication::focusWidget());
  if (next && at >= 0) {
    for (qsizetype i = at + 1; i < fields.size(); ++i) {
      // Passes over the Cc and Bcc inputs while their rows are hidden, so Tab in To leads to the
      // subject. After the body no field is left and Qt's chain takes over.
      if (fields[i]->isVisibleTo(this) && fields[i]->isEnabled()) {
        fields[i]->setFocus(Qt::TabFocusReason);
        return true;
      }
    }
  }
  return QWidget::focusNextPrevChild(next);
}

// Gets the keys that the focused child did not use. Escape closes only without modifiers.
void ComposeScreen::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    requestClose();
    return;
  }
  if (isSendKey(event)) {
    send().detach();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Where the button draws its icon: the icon, the gap and the label, centred in the button.
void ComposeScreen::placeSendProgress() {
  // With a content width of 64 in a button of 100 by 40, the ring sits at x = 18 and y = 11.
  const int label =
      18 + ui::kButtonIconGap + sendWide_->fontMetrics().horizontalAdvance(sendWide_->text());
  sendProgress_->setGeometry((sendWide_->width() - label) / 2, (sendWide_->height() - 18) / 2, 18,
                             18);
}

bool ComposeScreen::eventFilter(QObject* watched, QEvent* event) {
  // Returns before the key test, so keys pressed on the button take their normal way.
  if (watched == sendWide_) {
    if (event->type() == QEvent::Resize) placeSendProgress();
    return QWidget::eventFilter(watched, event);
  }
  // Subject and body are filtered so that the send key is seen before the field can use it.
  // Answering true ends the event here; otherwise it could travel up to keyPressEvent() and start
  // send() again.
  if (event->type() == QEvent::KeyPress && isSendKey(static_cast<QKeyEvent*>(event))) {
    send().detach();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace qp
