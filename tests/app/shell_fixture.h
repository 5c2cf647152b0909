#pragma once

// The whole window over the development server's sample data, signed in from a stored session,
// with the keyboard going where a user's would: to the focused widget of the active window.

#include "app/shell/app_shell.h"
#include "app/shell/mail_shortcuts.h"
#include "app/shell/reading_pane.h"
#include "app/shell/sidebar.h"
#include "features/message/message_screen.h"
#include "app_fixture.h"
#include "core/providers/kept_message.h"
#include "core/providers/local_state.h"
#include "core/theme/quillpost_theme.h"
#include "fakeserver/fake_events.h"
#include "features/mailbox/list_queries.h"
#include "features/mailbox/list_view.h"
#include "helpers/screenshot.h"
#include "platform/ui/text_label.h"
#include "sample_data.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QLabel>
#include <QTest>

namespace qp::test {

inline constexpr const char* kSamplePassword = "analytical engine";

class ShellFixture : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    devserver::fillSampleData(server.store(), QStringLiteral("ada"),
                              QString::fromLatin1(kSamplePassword), server.serverUrl());
  }

  // A session of the sample user stored by an earlier run; the window opens `width` wide.
  void startSignedIn(int width) {
    server.store().tokens.insert(QStringLiteral("tok-ada"), QStringLiteral("usr_demo"));
    const StoredSession session{server.serverUrl(), QStringLiteral("tok-ada"),
                                User{QStringLiteral("usr_demo"), QStringLiteral("ada"), {}}};
    secure->put(QStringLiteral("quillpost.session"),
                QString::fromStdString(session.toJson().dump()));
    open(width);
  }

  void open(int width) {
    start(QSize(width, 860));
    QApplication::setActiveWindow(app.get());
    QCoreApplication::processEvents();
  }

  void resizeTo(int width) {
    app->resize(width, app->height());
    QCoreApplication::processEvents();
  }

  AppShell* shell() { return app->findChild<AppShell*>(); }
  ReadingPane* pane() { return shell() ? shell()->readingPane() : nullptr; }

  MessageQuery inboxQuery() {
    return readEffectiveQuery(scope(), MessageQuery{.view = MailView::inbox});
  }
  QList<MessageSummary> rows(const MessageQuery& query) { return visibleMessages(scope(), query); }
  QList<MessageSummary> inbox() { return rows(inboxQuery()); }
  QStringList inboxIds() {
    QStringList ids;
    for (const auto& m : inbox()) ids << m.id;
    return ids;
  }
  bool inboxLoaded() {
    return spinUntil([&] { return !inbox().isEmpty(); });
  }

  std::optional<QString> selected() { return scope().read(selectedMessageIdProvider); }
  QStringList selection() { return scope().read(selectionProvider); }
  void select(const QString& id) { scope().notifier(selectedMessageIdProvider)->select(id); }

  // The mail actions sent, in order; the reading pane's own marking read is left out, as no key
  // asked for it.
  QList<std::pair<QString, QStringList>> sentActions() const {
    QList<std::pair<QString, QStringList>> out;
    for (const auto& request : server.requestsTo("POST", QStringLiteral("/messages/actions"))) {
      const auto body = request.json();
      const QString action = QString::fromStdString(body["action"].get<std::string>());
      if (action == QLatin1StringView("markRead")) continue;
      QStringList ids;
      for (const auto& id : body["ids"]) ids << QString::fromStdString(id.get<std::string>());
      out.push_back({action, ids});
    }
    return out;
  }

  // A key as a user presses it: to whatever has the keyboard focus.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "nothing has the keyboard focus";
    QTest::keyClick(target, key, modifiers);
  }
  void type(char character) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "nothing has the keyboard focus";
    QTest::keyClick(target, character);
  }

  // The subject the reading pane shows, once its message has loaded.
  QString paneSubject() {
    if (!pane() || !pane()->content()) return {};
    auto* label = pane()->content()->findChild<ui::TextLabel*>(QStringLiteral("subject"));
    return label ? label->text() : QString();
  }
  QString subjectOf(const QString& id) {
    for (const auto& m : inbox())
      if (m.id == id) return m.subject;
    return {};
  }

  MessageListView* listView() { return shell()->listPane()->findChild<MessageListView*>(); }

  // A click on the list's row of the message, as a user opens it.
  void clickRow(const QString& id) {
    MessageListView* view = listView();
    ASSERT_NE(view, nullptr);
    const QRect row = view->rowRect(id);
    ASSERT_FALSE(row.isEmpty()) << id.toStdString();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
  }
  template <class Page>
  Page* top() {
    return qobject_cast<Page*>(router().topPage());
  }

  void setTheme(ThemeMode mode) {
    scope().notifier(prefsProvider)->update([mode](const AppPrefs& prefs) {
      AppPrefs next = prefs;
      next.themeMode = mode;
      return next;
    });
    QCoreApplication::processEvents();
  }

  // Waits for fades to end (their snapshots carry an opacity effect), then writes the PNG.
  void shoot(const QString& name) {
    EXPECT_TRUE(spinUntil([&] {
      const auto labels = app->findChildren<QLabel*>();
      return std::none_of(labels.begin(), labels.end(),
                          [](QLabel* l) { return l->graphicsEffect() != nullptr; });
    }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(writeScreenshot(app.get(), name).isEmpty()) << name.toStdString();
  }

  FakeEvents events{server};
};

}  // namespace qp::test
