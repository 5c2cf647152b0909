/*
 * Shows one message as a page, with a back button and the message's commands in the bar above a
 * MessageView. The bar and the view read the same detail holder by id, so they follow the same
 * state without talking to each other. Changes to the detail or the accounts, and a resize across
 * the width limit, go through render_ to renderBar, which builds the command bar anew.
 */
#include "features/message/message_screen.h"

#include "core/providers/accounts_controller.h"
#include "features/message/message_action_bar.h"
#include "features/message/message_actions.h"
#include "features/message/message_holders.h"
#include "features/message/message_view.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/icons.h"

#include <QKeyEvent>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

constexpr int kWideBarWindow = 600;

int windowWidth(const QWidget* widget) {
  return widget->window() ? widget->window()->width() : widget->width();
}

}  // namespace

MessageScreen::MessageScreen(state::Scope& scope, QString messageId, QWidget* parent)
    : QWidget(parent), scope_(scope), id_(std::move(messageId)), bar_(new ui::AppBar(QString(), this)) {
  setObjectName(u"messageScreen"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  back_ =
      ui::iconButton(ui::Icon::ArrowBack, u"Back"_s, bar_, {.color = &ui::ColorScheme::onSurface});
  back_->setObjectName(u"backButton"_s);
  connect(back_, &QToolButton::clicked, this, [this] { close(); });
  bar_->addLeading(back_);
  column->addWidget(bar_);
  view_ = new MessageView(scope_, id_, false, leaver(), this);
  column->addWidget(view_, 1);
  subs_ += scope_.listen(messageDetailProvider(id_), [this](const auto&) { render_.request(); });
  subs_ += scope_.listen(accountsProvider, [this](const auto&) { render_.request(); });
  renderBar();
}

// Ends the subscriptions while the members their callbacks use still exist.
MessageScreen::~MessageScreen() {
  subs_.clear();
}

void MessageScreen::close() {
  leaveRoute(scope_);
}

std::function<void()> MessageScreen::leaver() {
  // A command that ends after the page went must not leave the page below it.
  const QPointer<MessageScreen> self(this);
  return [self] {
    if (self) self->close();
  };
}

// Escape closes the page only without modifiers; the keypad flag is masked out because it says
// where the key sits, not what is held.
void MessageScreen::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    event->accept();
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Compares with the width class used by the last renderBar, so only crossing the limit, such as
// 599 to 600, costs a rebuild.
void MessageScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if ((windowWidth(this) >= kWideBarWindow) != wideBar_) render_.request();
}

// The old bar and spacer are deleted first, so an early return for a gone or unloaded message
// leaves no commands behind.
void MessageScreen::renderBar() {
  const auto value = scope_.read(messageDetailProvider(id_));
  const bool gone = value.hasError() && isMessageGone(value.error);
  delete actionBar_;
  actionBar_ = nullptr;
  delete barSpacer_;
  barSpacer_ = nullptr;
  wideBar_ = windowWidth(this) >= kWideBarWindow;
  if (gone || !value.value) return;
  const MessageDetail detail = *value.value;
  const auto accounts = scope_.read(accountsProvider);
  actionBar_ = new MessageActionBar(
      detail.summary, phoneOrder(commandsFor(detail, ownEmailsOf(accounts.value))),
      [this, detail](MessageCommand c) {
        runMessageCommand(this, scope_, detail, c, leaver()).detach();
      },
      {.maxInline = wideBar_ ? 8 : 4}, bar_);
  bar_->addAction(actionBar_);
  barSpacer_ = new QWidget(bar_);
  barSpacer_->setFixedWidth(4);
  bar_->addAction(barSpacer_);
}

}  // namespace qp
