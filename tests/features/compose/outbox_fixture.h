#pragma once

// The compose fixture with the outbox page routed, and outbox items of every kind on the fake
// server, each with the message it was sent as.

#include "compose_fixture.h"
#include "features/compose/outbox_screen.h"

#include <QPushButton>

namespace qp::test {

class OutboxFixture : public ComposeFixture {
 protected:
  void SetUp() override;

  // An item of `status` from acc_a to bob with the subject `subject`; `extra` overrides fields.
  Json& seedOutbox(const QString& id, const char* status, const QString& subject = QStringLiteral("Hello"),
                   const Json& extra = Json::object());
  Json& stored(const QString& id);

  // Pushes "/outbox" and waits until its list shows what the server holds.
  OutboxScreen* openOutbox();
  OutboxScreen* outboxScreen() const;
  OutboxTile* tile(const QString& id) const;
  // The row's button with that text, clicked.
  void press(const QString& id, const QString& text);
  QString statusText(const QString& id) const;
  QStringList sectionTitles() const;
  // A PNG of the window once the outbox page has faded in.
  void shootOutbox(const QString& name);
  // Waits for the compose screen and answers its subject.
  QString composedSubject();
};

}  // namespace qp::test
