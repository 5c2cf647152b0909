/*
 * Shows one message as plain text, either as a bare view or as a page with a Back bar above it.
 * The view listens to the detail provider for its message id, and each value it receives goes
 * through render, which builds a loading, error or message widget and hands it to setBody to
 * replace the one before. Retrying from the error widget invalidates the same provider. On the
 * page, the Back button, a plain Escape and the view's close callback share one path to the
 * router.
 */
#include "app/shell/simple_message_view.h"

#include "core/router/route_table.h"
#include "core/widgets/components.h"
#include "features/message/message_holders.h"
#include "platform/router/router.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/icons.h"
#include "platform/ui/text_label.h"

#include <QKeyEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace qp {

namespace {

// A blank name counts as missing, so only the address shows; a name "Ann" gives "Ann <address>".
// The trim serves the test alone, and the name is printed as it came.
QString senderText(const MessageSummary& message) {
  if (!message.from) return QStringLiteral("(unknown sender)");
  const Address& from = *message.from;
  if (!from.name || from.name->trimmed().isEmpty()) return from.email;
  return *from.name + u" <" + from.email + u">";
}

}  // namespace

SimpleMessageView::SimpleMessageView(state::Scope& scope, QString messageId, bool,
                                     std::function<void()> close, QWidget* parent)
    : QWidget(parent), scope_(scope), id_(std::move(messageId)), close_(std::move(close)) {
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  // The stack has to exist before this, since the callback ends in setBody, which uses it.
  subs_ += scope_.listen(
      messageDetailProvider(id_),
      [this](const state::AsyncValue<MessageDetail>& value) { render(value); }, true);
}

void SimpleMessageView::setBody(QWidget* body) {
  while (stack_->count() > 0) {
    QWidget* old = stack_->widget(0);
    stack_->removeWidget(old);
    // Removing a widget from the layout does not delete it. Deletion waits for the event loop
    // because the old body may be the error widget whose retry callback is still running.
    old->deleteLater();
  }
  stack_->addWidget(body);
  stack_->setCurrentWidget(body);
}

void SimpleMessageView::render(const state::AsyncValue<MessageDetail>& value) {
  const MessageDetail* detail = value.current();
  // Detail at hand wins over an error: the error widget appears only when there is no detail to
  // show.
  if (!detail) {
    if (value.hasError()) {
      setBody(new ErrorView(value.error, [this] { scope_.invalidate(messageDetailProvider(id_)); },
                            this));
    } else {
      setBody(new LoadingView(this));
    }
    return;
  }
  const auto& theme = ui::activeTheme();
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("simpleMessage"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* inner = new QWidget;
  inner->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(24, 20, 24, 24);
  column->setSpacing(8);
  const QString subject = detail->summary.subject.trimmed().isEmpty()
                              ? QStringLiteral("(no subject)")
                              : detail->summary.subject;
  auto* title = new ui::TextLabel(subject, theme.text.titleLarge, inner);
  title->setObjectName(QStringLiteral("messageSubject"));
  column->addWidget(title);
  auto* from = new ui::TextLabel(senderText(detail->summary), theme.text.bodyMedium, inner);
  from->setObjectName(QStringLiteral("messageSender"));
  from->setColor(&ui::ColorScheme::onSurfaceVariant);
  column->addWidget(from);
  column->addSpacing(12);
  // The snippet stands in only when the body text is absent; a body that is present but empty
  // stays empty.
  auto* body = new ui::TextLabel(detail->bodyText.value_or(detail->summary.snippet),
                                 theme.text.bodyLarge, inner);
  body->setObjectName(QStringLiteral("messageBody"));
  column->addWidget(body);
  // Takes up spare height, so a short message stays at the top.
  column->addStretch(1);
  // The scroll area takes ownership of inner, which was created without a parent. The layout must
  // already be set on it by now, or the content would not show.
  scroll->setWidget(inner);
  setBody(scroll);
}

SimpleMessagePage::SimpleMessagePage(state::Scope& scope, const QString& messageId,
                                     QWidget* parent)
    : QWidget(parent), scope_(scope) {
  // Lets the page take keyboard focus by click or Tab, so that Escape can reach keyPressEvent.
  setFocusPolicy(Qt::StrongFocus);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new ui::AppBar(QString(), this);
  auto* back = new QToolButton(bar);
  back->setObjectName(QStringLiteral("backButton"));
  back->setAutoRaise(true);
  back->setFixedSize(48, 48);
  back->setIconSize(QSize(24, 24));
  back->setIcon(
      ui::Icons::icon(ui::Icon::ArrowBack, 24, ui::ThemeColor(&ui::ColorScheme::onSurface)));
  back->setToolTip(QStringLiteral("Back"));
  back->setAccessibleName(QStringLiteral("Back"));
  back->setCursor(Qt::PointingHandCursor);
  bar->addLeading(back);
  column->addWidget(bar);
  column->addWidget(new SimpleMessageView(scope, messageId, false, [this] { this->back(); }, this), 1);
  connect(back, &QToolButton::clicked, this, [this] { this->back(); });
}

void SimpleMessagePage::back() {
  if (!nav::isMounted(this)) return;
  scope_.read(routerProvider)->maybePop();
}

// Escape with a modifier, such as Shift, is left to the base class like other keys.
void SimpleMessagePage::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    back();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace qp
