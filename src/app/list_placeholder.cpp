/*
 * Builds a fixed column: a heading for the list, a line naming the signed-in user and server, and
 * the message list of the query, which takes the remaining height. The heading and the line are
 * worked out once in the constructor and do not follow later session changes.
 */
#include "app/list_placeholder.h"

#include "core/models/json.h"
#include "core/models/message_query.h"
#include "core/providers/session_providers.h"
#include "features/auth/server_check.h"
#include "features/mailbox/list_texts.h"
#include "features/mailbox/list_view.h"
#include "platform/ui/text_label.h"

#include <QVBoxLayout>

namespace qp {

ListPlaceholder::ListPlaceholder(state::Scope& scope, const MessageQuery& query, QWidget* parent)
    : QWidget(parent) {
  const auto& theme = ui::activeTheme();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 16, 0, 0);
  column->setSpacing(8);
  QString name = QString::fromLatin1(wireName(query.view));
  // Needs a name that is not empty; "sent", for example, would become "Sent".
  name[0] = name[0].toUpper();
  // A tag replaces the view's name: tag id "work" gives "Tag work".
  if (query.tagId) name = u"Tag " + *query.tagId;
  auto* heading = new ui::TextLabel(name, theme.text.headlineSmall, this);
  heading->setObjectName(QStringLiteral("listName"));
  column->addWidget(heading);
  const SessionState session = scope.read(sessionProvider);
  if (const auto* signedIn = session.session()) {
    auto* who = new ui::TextLabel(u"Signed in as " + signedIn->user.username + u" on " +
                                      displayServer(signedIn->serverUrl) + u".",
                                  theme.text.bodyLarge, this);
    who->setColor(&ui::ColorScheme::onSurfaceVariant);
    column->addWidget(who);
  }
  auto* list = new MessageListView(scope, query, emptyListText(query), {}, nullptr, this);
  column->addWidget(list, 1);
}

}  // namespace qp
