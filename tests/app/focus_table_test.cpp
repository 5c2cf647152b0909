// Every screen that rebuilds a part of itself under the keyboard, in the whole application: the
// focus stays on the control it was on, or goes to its neighbour when that one is gone, never
// to the app bar's Back, where the next Return or Space would leave the page and what was typed.
#include "core/pickers/picker_row.h"
#include "core/pickers/tag_picker.h"
#include "core/widgets/form_field.h"
#include "features/accounts/add_account_screen.h"
#include "features/compose/outbox_screen.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/mnemonics.h"
#include "platform/ui/overlays.h"
#include "shell_fixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateTime>
#include <QGraphicsEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

// Drives one parameterised test over a table of screens, checking where the keyboard focus lands
// after part of a page is rebuilt. Each row gives a route and small functions: one finds the
// starting control, one causes the rebuild, one finds the expected control, and an optional one
// seeds the fake server first. The test body runs them in that order around the signed-in
// application, then presses Space to see that the focused control still works and the page stays.
// The fixture's helpers look widgets up afresh by name among the shown ones, so that no row holds
// a pointer across a rebuild. They send keys to whatever has the focus, and so a misplaced focus
// makes later steps go wrong too.
class FocusTable;

// One screen: where it opens, the control the keyboard is on, the step that rebuilds the part
// of the page around it, and the control that must have the focus afterwards.
struct ScreenRow {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits or underscores.
  const char* name;
  // Used twice: to open the screen, and at the end as a prefix that the location may still have
  // after the last Space.
  const char* route;
  // Polled until it gives a widget, so it may run many times. It must return null while the
  // control is not there yet, and must not repeat an action such as opening a dialog.
  std::function<QWidget*(FocusTable&)> control;
  // An ASSERT in here leaves just this function. The test body checks for failures itself before
  // it goes on to the last Space.
  std::function<void(FocusTable&)> rebuild;
  // Called after the rebuild, so it finds the widget that is shown then, even when the old one was
  // replaced by another of the same name.
  std::function<QWidget*(FocusTable&)> heir;
  // Before the window opens: what the row needs on the server beyond the sample data.
  std::function<void(FocusTable&)> prepare = {};
};

test::Json autoconfigFound() {
  // Both servers get the same shape and user name, and differ in host, port and security.
  const auto server = [](const char* host, int port, const char* security) {
    return test::Json{{"host", host}, {"port", port}, {"security", security}, {"username", "jane"}};
  };
  return {{"found", true},
          {"source", "ispdb"},
          {"provider", "imap"},
          {"oauthAvailable", false},
          {"imap", server("imap.x.org", 993, "tls")},
          {"smtp", server("smtp.x.org", 587, "starttls")},
          {"notes", nullptr}};
}

// Starts from the full answer, so the server entries stay and just the provider and the OAuth flag
// differ. The rows that use the sign-in and app password buttons need this one.
test::Json autoconfigGmail() {
  test::Json gmail = autoconfigFound();
  gmail["provider"] = "gmail";
  gmail["oauthAvailable"] = true;
  return gmail;
}

// A time relative to now in UTC: positive is ahead, negative is past. For example iso(-8000) is 2
// h 13 min 20 s ago. Relative times keep the seeded records in the same order whenever the test
// runs.
std::string iso(qint64 secsFromNow) {
  return QDateTime::currentDateTimeUtc().addSecs(secsFromNow).toString(Qt::ISODateWithMs).toStdString();
}

// The using declarations make the inherited members public here, because the lambdas of the table
// are not members of the class and reach everything through a FocusTable reference.
class FocusTable : public test::ShellFixture, public testing::WithParamInterface<ScreenRow> {
 public:
  using test::ShellFixture::app;
  using test::ShellFixture::events;
  using test::ShellFixture::inboxIds;
  using test::ShellFixture::location;
  using test::ShellFixture::router;
  using test::ShellFixture::select;
  using test::ShellFixture::server;
  using test::ShellFixture::top;

  // The shown widget of that name, inside the shown widget named `parent` when one is given.
  template <class W = QWidget>
  W* named(const QString& name, const QString& parent = {}) {
    // A parent is needed where a name repeats on a page, as with one "ruleSwitch" per rule:
    // named("ruleSwitch", "rule_rul_bills") first finds the card and then searches inside it.
    QWidget* root = parent.isEmpty() ? static_cast<QWidget*>(app.get()) : named(parent);
    // A missing parent gives null rather than a search of the whole window, which could return the
    // same-named control of another card.
    if (!root) return nullptr;
    // The search goes through all depths and also returns hidden widgets, so those are passed over
    // and the first visible one wins.
    for (W* w : root->findChildren<W*>(name))
      if (w->isVisible()) return w;
    return nullptr;
  }
  // The object name belongs to the FormField around the input, while the keyboard focus belongs to
  // the QLineEdit inside it. Comparisons with the focus widget therefore need this inner one.
  QLineEdit* edit(const QString& field) {
    auto* box = named<FormField>(field);
    return box ? box->edit() : nullptr;
  }
  // Compares through literalText rather than the raw text, in which Qt reads an ampersand as a
  // mnemonic mark. Callers can then pass the label as it reads on screen.
  QAbstractButton* button(const QString& text, QWidget* root = nullptr) {
    if (!root) root = app.get();
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
      if (b->isVisible() && ui::literalText(b) == text) return b;
    return nullptr;
  }
  // Takes the last of the open overlays, or null when none is open. The waits below use that null
  // as the sign that a dialog has closed.
  QWidget* overlay() {
    const auto open = ui::openOverlays(app.get());
    return open.empty() ? nullptr : open.back().panel();
  }
  // The overlay's button of that text, clicked once it shows.
  void answer(const QString& text) {
    QAbstractButton* found = nullptr;
    // The button is stored by the condition itself, so the click goes to the one found in the
    // successful poll. The dialog may still be on its way when this is called.
    ASSERT_TRUE(test::spinUntil([&] { return overlay() && (found = button(text, overlay())); }))
        << "no button " << text.toStdString();
    QTest::mouseClick(found, Qt::LeftButton);
    // Waits until no overlay at all is open, so the answer has to close the last one and must not
    // lead to a second dialog.
    ASSERT_TRUE(test::spinUntil([&] { return overlay() == nullptr; }));
  }
  // The answers taken in, and what they asked to draw drawn.
  void settle() {
    // The network comes first, since the answers are what cause the redrawing. The event loop then
    // runs twice, the second pass taking up work that the first left queued.
    ASSERT_TRUE(network->settle());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
  // A key on whatever has the focus, as the user presses it.
  void key(Qt::Key k) {
    // The key goes to the current focus widget and not to a named one, so it tests the focus as
    // well. Without any focus there is no receiver, and the step fails here with a clear message.
    ASSERT_NE(QApplication::focusWidget(), nullptr) << "nothing has the keyboard focus";
    QTest::keyClick(QApplication::focusWidget(), k);
    settle();
  }
  // Settles once after the whole text, not after each letter.
  void typeText(const QString& text) {
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClicks(QApplication::focusWidget(), text);
    settle();
  }

  // Add account: the address typed and looked up with Return.
  void lookUp(test::FakeAnswer answer) {
    // The answer must be in place before Return is pressed, because that key starts the request.
    server.script("GET", u"/accounts/autoconfig"_s, std::move(answer));
    QLineEdit* address = edit(u"addressField"_s);
    ASSERT_NE(address, nullptr);
    address->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(address, u"jane@x.org"_s);
    QTest::keyClick(address, Qt::Key_Return);
    settle();
    // The screen is asked for again in each poll and may be null, so the wait does not depend on a
    // pointer taken earlier.
    ASSERT_TRUE(test::spinUntil([&] {
      auto* screen = top<AddAccountScreen>();
      return screen && !screen->isBusy();
    }));
    // Being no longer busy does not mean that the new part of the form is drawn, so the events are
    // run once more before a row looks for its fields.
    settle();
  }

  // Outbox: the row's "Don’t send" pressed with Space, and the dialog answered.
  QPushButton* dontSend(const QString& id) {
    // Null at each missing step: another page on top, no tile for the id, or no such button. That
    // lets a row poll it while the list is still loading.
    auto* screen = top<OutboxScreen>();
    OutboxTile* tile = screen ? screen->tile(id) : nullptr;
    return tile ? tile->button(u"Don’t send"_s) : nullptr;
  }
  void answerDontSend(const QString& id, const QString& reply) {
    // Space goes to the focused control. The id is used just to check the outcome, so the caller
    // must already have the focus on that item's button.
    key(Qt::Key_Space);
    answer(reply);
    settle();
    ASSERT_TRUE(test::spinUntil([&] {
      auto* screen = top<OutboxScreen>();
      OutboxTile* tile = screen ? screen->tile(id) : nullptr;
      // "Keep" expects the tile to remain and to be idle again; another reply expects the tile to
      // be gone.
      return reply == u"Keep" ? tile && !tile->isBusy() : tile == nullptr;
    }));
    settle();
  }
  void seedOutbox(const char* id, const char* subject, qint64 inSecs) {
    // A copy by value, so the sample item stays as it was and the new one has all its fields. The
    // store must hold at least two items.
    test::Json item = server.store().outbox[1];  // the sample's scheduled one
    item["id"] = id;
    item["subject"] = subject;
    // The subject is stored both on the item and in its input, and both are set so that they
    // agree.
    item["input"]["subject"] = subject;
    item["sendAt"] = iso(inSecs);
    server.store().outbox.push_back(item);
  }

  // The tag picker's row of a tag.
  PickerRow* pickerRow(const QString& tagId) {
    // Rows of the picker are told apart by their "qpTagId" property and not by object name, so
    // named() cannot be used for them.
    QWidget* panel = overlay();
    if (!panel) return nullptr;
    for (PickerRow* r : panel->findChildren<PickerRow*>())
      if (r->property("qpTagId").toString() == tagId && r->isVisible()) return r;
    return nullptr;
  }

  // An event as the server sends it when a record changed, with the store changed first.
  void sendChanged(const char* type, const char* field, const test::Json& record) {
    // `field` is the key that the record is sent under: "account" gives data of the form
    // {"account": record}.
    events.sendEvent({{"type", type}, {"data", {{field, record}}}});
    ASSERT_TRUE(events.sync());
    settle();
  }

  // The shown widget of that name inside the open overlay.
  template <class W = QWidget>
  W* inOverlay(const QString& name) {
    // Searches the panel alone, so a field of the same name on the page behind the dialog is not
    // taken by mistake.
    QWidget* panel = overlay();
    if (!panel) return nullptr;
    for (W* w : panel->findChildren<W*>(name))
      if (w->isVisible()) return w;
    return nullptr;
  }
  QLineEdit* overlayEdit(const QString& field) {
    auto* box = inOverlay<FormField>(field);
    return box ? box->edit() : nullptr;
  }
  // The control named `name` focused as Tab would, then pressed with Space.
  void press(const QString& name, const QString& parent = {}) {
    // Goes through the real focus instead of a direct click: if the control did not take the
    // focus, Space would land elsewhere and the row would fail.
    QWidget* w = named(name, parent);
    ASSERT_NE(w, nullptr) << "no " << name.toStdString();
    w->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
  }
  // The change-password dialog of the settings, its three fields filled and Return pressed in
  // the last, answered by `refusal`.
  void changePasswordRefused(test::FakeAnswer refusal) {
    server.script("POST", u"/me/password"_s, std::move(refusal));
    // These keys are sent straight to each field without moving the focus. Just the last field is
    // focused, since Return has to be pressed there.
    QTest::keyClicks(overlayEdit(u"currentPasswordField"_s), u"old password"_s);
    QTest::keyClicks(overlayEdit(u"newPasswordField"_s), u"a new password"_s);
    QLineEdit* repeat = overlayEdit(u"repeatPasswordField"_s);
    QTest::keyClicks(repeat, u"a new password"_s);
    repeat->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    // Exactly one request shows that the form was submitted to the server, and not stopped by a
    // check inside the dialog.
    ASSERT_EQ(server.requestsTo("POST", u"/me/password"_s).size(), 1);
    ASSERT_TRUE(test::spinUntil([&] { return overlay() && overlay()->findChild<QWidget*>(
                                                 u"passwordError"_s); }));
    settle();
  }
  // Whether `w` lies whole inside the viewport of the scroll area around it.
  static bool inView(QWidget* w) {
    // Finds the nearest scroll area and compares in its viewport's coordinates. A widget that is
    // partly cut off does not count: in a viewport 600 high, one at y 580 with height 40 ends at
    // 620 and gives false. With no scroll area around it, being visible is enough.
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
      if (auto* scroll = qobject_cast<QScrollArea*>(p)) {
        const QRect box(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        return scroll->viewport()->rect().contains(box);
      }
    return w->isVisible();
  }

  // A QPointer turns null when its widget is deleted, which is how a row proves that the old card
  // was really replaced.
  QPointer<QWidget> before;  // the control the step began on, when it must be made anew
  // Taken by the tag picker row when it finds its control, and compared after the toggle.
  Qt::CheckState checkedBefore = Qt::Unchecked;
};

// Waits for the page's fade to end, so the keyboard reaches the page and not its picture.
bool pageSettled(QWidget* app) {
  // A label with a graphics effect counts as the picture still fading. The result is false when
  // the wait runs out, so callers must assert it.
  return test::spinUntil([&] {
    const auto labels = app->findChildren<QLabel*>();
    return std::none_of(labels.begin(), labels.end(),
                        [](QLabel* l) { return l->graphicsEffect() != nullptr; });
  });
}

TEST_P(FocusTable, StaysOnItsControlOrItsNeighbourNeverOnBack) {
  const ScreenRow& row = GetParam();
  // Has to run before the start, so that the first load of the lists already contains the seeded
  // records.
  if (row.prepare) row.prepare(*this);
  startSignedIn(1100);
  ASSERT_TRUE(inboxLoaded());
  router().go(QString::fromLatin1(row.route));
  settle();
  ASSERT_TRUE(pageSettled(app.get()));
  QWidget* control = nullptr;
  // The same call that ends the wait supplies the pointer, so the control is not looked up a
  // second time.
  ASSERT_TRUE(test::spinUntil([&] { return (control = row.control(*this)) != nullptr; }))
      << "no control to focus";
  control->setFocus(Qt::TabFocusReason);
  // Confirms the starting point. Otherwise a control that refuses the focus would look like a
  // fault of the rebuild.
  ASSERT_EQ(QApplication::focusWidget(), control);
  // Taken before the rebuild. A row that opens an editor on top must leave this page alive
  // underneath, as the check near the end shows.
  QPointer<QWidget> page = router().topPage();

  row.rebuild(*this);
  settle();

  QWidget* heir = row.heir(*this);
  ASSERT_NE(heir, nullptr) << "the control that should have the focus is not shown";
  QWidget* focused = QApplication::focusWidget();
  // On failure the message gives the class and object name of the widget that got the focus
  // instead, or "nothing".
  EXPECT_EQ(focused, heir) << (focused ? focused->metaObject()->className() + std::string(" ") +
                                             focused->objectName().toStdString()
                                       : std::string("nothing"));
  // Walks up through all the parents, because the focus would be on a button inside the bar and
  // not on the bar itself.
  for (QWidget* w = focused; w; w = w->parentWidget())
    EXPECT_EQ(qobject_cast<ui::AppBar*>(w), nullptr) << "never on the app bar's Back";

  // The next Space acts on that control, and the page stays.
  const QString at = location();
  // A failed step inside the row's functions does not end this test by itself. Stopping here
  // avoids pressing Space on a control that was not expected.
  ASSERT_FALSE(HasFailure());
  key(Qt::Key_Space);
  // Space may open a page below the current one but must not go up: from "/settings/rules", the
  // location "/settings/rules/edit" passes and "/settings" fails.
  EXPECT_TRUE(location().startsWith(at) || location().startsWith(QString::fromLatin1(row.route)))
      << "left for " << location().toStdString();
  EXPECT_FALSE(page.isNull()) << "the page is gone";
  // What the Space opened closes again.
  if (overlay()) {
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // Escape also goes to the focused widget, so this needs the focus to be somewhere when the
    // overlay is open.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return overlay() == nullptr; }));
  }
  settle();
}

// The values of a row are name, route, control, rebuild, heir and, where needed, prepare. The
// lambdas capture nothing and keep what they must remember in the fixture. Some state QWidget* as
// their return type because they return null in one branch and a more specific pointer in another,
// or assign to a QPointer.
const ScreenRow kRows[] = {
    {"addAccountLookUpFound", "/settings/accounts/add",
     [](FocusTable& t) { return t.edit(u"addressField"_s); },
     [](FocusTable& t) { t.lookUp(test::FakeAnswer::json(autoconfigFound())); },
     [](FocusTable& t) { return t.edit(u"passwordField"_s); }},
    {"addAccountLookUpFailed", "/settings/accounts/add",
     [](FocusTable& t) { return t.edit(u"addressField"_s); },
     [](FocusTable& t) {
       t.lookUp(test::FakeAnswer::error(503, u"unavailable"_s, u"Down"_s));
       // Shows that the failure reached the screen. Without this the row could pass because
       // nothing had happened, the focus being expected on the same field it began on.
       EXPECT_TRUE(t.top<AddAccountScreen>()->error().has_value());
     },
     [](FocusTable& t) { return t.edit(u"addressField"_s); }},
    {"addAccountTestAndSaveRefused", "/settings/accounts/add",
     [](FocusTable& t) { return t.edit(u"addressField"_s); },
     [](FocusTable& t) {
       t.lookUp(test::FakeAnswer::json(autoconfigFound()));
       QTest::keyClicks(t.edit(u"passwordField"_s), u"pw"_s);
       // Scripted before the button is pressed, so that the save gets this refusal.
       t.server.script("POST", u"/accounts"_s,
                       test::FakeAnswer::error(422, u"provider_error"_s, u"No"_s));
       t.named(u"saveButton"_s)->setFocus(Qt::TabFocusReason);
       t.key(Qt::Key_Space);
       ASSERT_TRUE(test::spinUntil([&] { return !t.top<AddAccountScreen>()->isBusy(); }));
       // One request proves that Space on the button did submit the form.
       ASSERT_EQ(t.server.requestsTo("POST", u"/accounts"_s).size(), 1);
       // The next Space tries again, and is refused again.
       t.server.script("POST", u"/accounts"_s,
                       test::FakeAnswer::error(422, u"provider_error"_s, u"No"_s));
     },
     [](FocusTable& t) { return t.named(u"saveButton"_s); }},
    {"addAccountServerSettingsOpened", "/settings/accounts/add",
     [](FocusTable& t) { return t.edit(u"addressField"_s); },
     [](FocusTable& t) {
       t.lookUp(test::FakeAnswer::json(autoconfigFound()));
       t.named(u"serverSettingsRow"_s)->setFocus(Qt::TabFocusReason);
       t.key(Qt::Key_Space);
       // Checks that the section did open, since the focus alone would also stay on the row if the
       // key had done nothing.
       EXPECT_TRUE(t.top<AddAccountScreen>()->serverSettingsOpen());
     },
     [](FocusTable& t) { return t.named(u"serverSettingsRow"_s); }},
    {"rulesSwitch", "/settings/rules",
     [](FocusTable& t) { return t.named(u"ruleSwitch"_s, u"rule_rul_bills"_s); },
     [](FocusTable& t) {
       t.key(Qt::Key_Space);
       // Relies on rul_bills being the first rule in the sample data.
       EXPECT_EQ(t.server.store().rules[0]["enabled"], false);
     },
     [](FocusTable& t) { return t.named(u"ruleSwitch"_s, u"rule_rul_bills"_s); }},
    {"ruleEditorClosed", "/settings/rules",
     [](FocusTable& t) { return t.named(u"rule_rul_bills"_s); },
     [](FocusTable& t) {
       t.key(Qt::Key_Space);
       ASSERT_TRUE(pageSettled(t.app.get()));
       ASSERT_TRUE(t.location().startsWith(u"/settings/rules/edit"_s)) << "the editor opened";
       // The editor is left through the router, and the focus must return to the card that opened
       // it.
       ASSERT_TRUE(t.router().maybePop());
     },
     [](FocusTable& t) { return t.named(u"rule_rul_bills"_s); }},
    {"newRuleFirstKeys", "/settings/rules",
     [](FocusTable& t) { return t.named(u"newRuleFab"_s); },
     [](FocusTable& t) {
       t.key(Qt::Key_Space);
       ASSERT_TRUE(pageSettled(t.app.get()));
       // No field is focused by the test here: the letters arrive in the name field just when the
       // editor takes the focus there by itself.
       t.typeText(u"Bank"_s);
       QWidget* name = t.named(u"ruleNameField"_s);
       ASSERT_NE(name, nullptr);
       EXPECT_EQ(name->findChild<QLineEdit*>()->text(), u"Bank"_s) << "the first keys typed";
     },
     [](FocusTable& t) -> QWidget* {
       QWidget* name = t.named(u"ruleNameField"_s);
       return name ? name->findChild<QLineEdit*>() : nullptr;
     }},
    {"devicesSignOut", "/settings/devices",
     [](FocusTable& t) { return t.named(u"signOutButton"_s, u"session_ses_tablet"_s); },
     [](FocusTable& t) {
       t.key(Qt::Key_Space);
       t.answer(u"Sign out"_s);
       t.settle();
       // The session's card must be gone before the focus is judged, because the neighbour is
       // expected to inherit it at that point.
       ASSERT_TRUE(test::spinUntil([&] { return t.named(u"session_ses_tablet"_s) == nullptr; }));
     },
     [](FocusTable& t) { return t.named(u"signOutButton"_s, u"session_ses_laptop"_s); },
     [](FocusTable& t) {
       for (const char* id : {"ses_tablet", "ses_laptop"}) {
         test::Json s = t.server.store().sessions[0];
         s["id"] = id;
         s["deviceName"] = id;
         // Distinct times for the two copies: the tablet was last seen 8000 s ago and the laptop
         // 9000 s ago, about 2 h 13 min and 2 h 30 min.
         s["lastSeenAt"] = iso(std::string(id) == "ses_tablet" ? -8000 : -9000);
         t.server.store().sessions.push_back(s);
       }
     }},
    {"outboxDontSend", "/outbox", [](FocusTable& t) { return t.dontSend(u"out_second"_s); },
     [](FocusTable& t) { t.answerDontSend(u"out_second"_s, u"Don’t send"_s); },
     [](FocusTable& t) { return t.dontSend(u"out_third"_s); },
     [](FocusTable& t) {
       // Due in two and three days, 172800 s and 259200 s from now, so the third item is the one
       // after the second and can inherit its focus.
       t.seedOutbox("out_second", "Second", 2 * 86400);
       t.seedOutbox("out_third", "Third", 3 * 86400);
     }},
    {"outboxKeep", "/outbox", [](FocusTable& t) { return t.dontSend(u"out_second"_s); },
     [](FocusTable& t) { t.answerDontSend(u"out_second"_s, u"Keep"_s); },
     [](FocusTable& t) { return t.dontSend(u"out_second"_s); },
     [](FocusTable& t) {
       // The neighbour is seeded here too, so that a focus wrongly moved on would have somewhere
       // to go and be noticed.
       t.seedOutbox("out_second", "Second", 2 * 86400);
       t.seedOutbox("out_third", "Third", 3 * 86400);
     }},
    {"accountsCardChangedByEvent", "/settings/accounts",
     [](FocusTable& t) -> QWidget* { return t.before = t.named(u"accountTile_acc_work"_s); },
     [](FocusTable& t) {
       // A reference and not a copy, so the store and the event carry the same new label. The
       // index relies on acc_work being the second account.
       test::Json& work = t.server.store().accounts[1];
       work["label"] = "Office";
       t.sendChanged("account.updated", "account", work);
       // Without this wait the untouched old card would still hold the focus and the row would
       // pass without a rebuild.
       ASSERT_TRUE(test::spinUntil([&] { return t.before.isNull(); })) << "made anew";
     },
     [](FocusTable& t) { return t.named(u"accountTile_acc_work"_s); }},
    {"tagsCardChangedByEvent", "/settings/tags",
     [](FocusTable& t) -> QWidget* { return t.before = t.named(u"tagTile_tag_travel"_s); },
     [](FocusTable& t) {
       test::Json& travel = t.server.store().tags[1];
       travel["name"] = "Trips";
       t.sendChanged("tag.updated", "tag", travel);
       ASSERT_TRUE(test::spinUntil([&] { return t.before.isNull(); })) << "made anew";
     },
     [](FocusTable& t) { return t.named(u"tagTile_tag_travel"_s); }},
    {"tagsCardDeletedByEvent", "/settings/tags",
     [](FocusTable& t) { return t.named(u"tagTile_tag_travel"_s); },
     [](FocusTable& t) {
       auto& tags = t.server.store().tags;
       // Removes the second tag, which must be tag_travel, so that a reload would agree with the
       // event.
       tags.erase(tags.begin() + 1);
       // A deletion carries just the id and no record, so sendChanged does not fit here.
       t.events.sendEvent({{"type", "tag.deleted"}, {"data", {{"id", "tag_travel"}}}});
       ASSERT_TRUE(t.events.sync());
       t.settle();
       ASSERT_TRUE(test::spinUntil([&] { return t.named(u"tagTile_tag_travel"_s) == nullptr; }));
     },
     [](FocusTable& t) { return t.named(u"tagTile_tag_family"_s); }},
    {"tagPickerKeyToggle", "/view/inbox",
     [](FocusTable& t) -> QWidget* {
       // This function is polled, and the picker's row may appear later than the picker. The guard
       // keeps a second T from being sent into the picker that is already open.
       if (!t.overlay()) {
         t.select(t.inboxIds().value(0));
         QCoreApplication::processEvents();
         t.key(Qt::Key_T);
       }
       PickerRow* row = t.pickerRow(u"tag_travel"_s);
       // Recorded at the moment the row is found, which ends the polling, so it is the state
       // before the toggle.
       if (row) t.checkedBefore = row->findChild<QCheckBox*>()->checkState();
       return row;
     },
     [](FocusTable& t) {
       t.key(Qt::Key_Space);
       // The row is looked up again after the key, since the toggle may have replaced it.
       ASSERT_NE(t.pickerRow(u"tag_travel"_s), nullptr);
       EXPECT_NE(t.pickerRow(u"tag_travel"_s)->findChild<QCheckBox*>()->checkState(),
                 t.checkedBefore) << "toggled";
     },
     [](FocusTable& t) { return t.pickerRow(u"tag_travel"_s); }},
    // A refused change of the server password started with Return: back to the field to
    // mend, never to the eye button, where the next Return would show the passwords.
    {"changePasswordWrongCurrent", "/settings",
     [](FocusTable& t) -> QWidget* {
       // Opens the dialog on the first poll alone; later polls just look for the field.
       if (!t.overlay()) t.press(u"changePasswordRow"_s);
       return t.overlayEdit(u"currentPasswordField"_s);
     },
     [](FocusTable& t) {
       t.changePasswordRefused(
           test::FakeAnswer::error(401, u"invalid_credentials"_s, u"Wrong password"_s));
     },
     [](FocusTable& t) { return t.overlayEdit(u"currentPasswordField"_s); }},
    {"changePasswordServerDown", "/settings",
     [](FocusTable& t) -> QWidget* {
       if (!t.overlay()) t.press(u"changePasswordRow"_s);
       return t.overlayEdit(u"currentPasswordField"_s);
     },
     [](FocusTable& t) {
       // With the server down no field is wrong, so the focus is expected back where Return was
       // pressed, in the last field, and not in the first.
       t.changePasswordRefused(test::FakeAnswer::error(503, u"unavailable"_s, u"Down"_s));
     },
     [](FocusTable& t) { return t.overlayEdit(u"repeatPasswordField"_s); }},
    {"addAccountAppPasswordInstead", "/settings/accounts/add",
     [](FocusTable& t) { return t.edit(u"addressField"_s); },
     [](FocusTable& t) {
       t.lookUp(test::FakeAnswer::json(autoconfigGmail()));
       t.press(u"appPasswordButton"_s);
     },
     [](FocusTable& t) { return t.edit(u"passwordField"_s); }},
    {"addAccountSignInInstead", "/settings/accounts/add",
     [](FocusTable& t) { return t.edit(u"addressField"_s); },
     [](FocusTable& t) {
       t.lookUp(test::FakeAnswer::json(autoconfigGmail()));
       t.press(u"appPasswordButton"_s);
       // Goes to the password form and back again, so the sign-in button is expected to have the
       // focus after two rebuilds.
       t.press(u"oauthInsteadButton"_s);
     },
     [](FocusTable& t) { return t.named(u"signInButton"_s); }},
    {"addAccountSignInWaitCancelled", "/settings/accounts/add",
     [](FocusTable& t) { return t.edit(u"addressField"_s); },
     [](FocusTable& t) {
       t.lookUp(test::FakeAnswer::json(autoconfigGmail()));
       t.press(u"signInButton"_s);
       ASSERT_TRUE(test::spinUntil([&] { return t.named(u"oauthWaitingScreen"_s) != nullptr; }));
       QAbstractButton* cancel = nullptr;
       // The search is limited to the waiting screen, so a "Cancel" elsewhere in the window is not
       // pressed.
       ASSERT_TRUE(test::spinUntil(
           [&] { return (cancel = t.button(u"Cancel"_s, t.named(u"oauthWaitingScreen"_s))); }));
       cancel->setFocus(Qt::TabFocusReason);
       t.key(Qt::Key_Space);
       ASSERT_TRUE(test::spinUntil([&] { return t.named(u"oauthWaitingScreen"_s) == nullptr; }));
       // The waiting screen can be gone while the form is still busy, so both are waited for
       // before the focus is judged.
       ASSERT_TRUE(test::spinUntil([&] { return !t.top<AddAccountScreen>()->isBusy(); }));
       t.settle();
       // The next Space signs in again: a wait that is cancelled once more.
       t.server.script("POST", u"/accounts/oauth/start"_s,
                       test::FakeAnswer::error(503, u"unavailable"_s, u"Down"_s));
     },
     [](FocusTable& t) { return t.named(u"signInButton"_s); }},
    // "Test & save" without a password: the field, scrolled into view with its message.
    {"addAccountEmptyPassword", "/settings/accounts/add",
     [](FocusTable& t) { return t.edit(u"addressField"_s); },
     [](FocusTable& t) {
       test::Json found = autoconfigFound();
       found["found"] = false;  // the server settings open: a long form
       t.lookUp(test::FakeAnswer::json(found));
       QWidget* save = t.named(u"saveButton"_s);
       ASSERT_NE(save, nullptr);
       // Scrolls the nearest scroll area to its end, which moves the password field out of view as
       // a user at the save button would have it.
       for (QWidget* p = save->parentWidget(); p; p = p->parentWidget())
         if (auto* scroll = qobject_cast<QScrollArea*>(p)) {
           scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
           break;
         }
       // Makes the later check meaningful: the field is out of view now, so finding it in view
       // afterwards means that the form scrolled.
       ASSERT_FALSE(FocusTable::inView(t.named(u"passwordField"_s))) << "the form is taller than the page";
       save->setFocus(Qt::TabFocusReason);
       t.key(Qt::Key_Space);
       QCoreApplication::processEvents();
       EXPECT_TRUE(FocusTable::inView(t.named(u"passwordField"_s))) << "the field and its message in view";
     },
     [](FocusTable& t) { return t.edit(u"passwordField"_s); }},
    // A delete the server refuses puts the tag back, and the focus on its Delete.
    {"tagDeleteRefused", "/settings/tags",
     [](FocusTable& t) { return t.named(u"deleteTagButton"_s, u"tagTile_tag_travel"_s); },
     [](FocusTable& t) {
       // Must be scripted before the dialog is answered, because confirming sends the delete.
       t.server.script("DELETE", u"/tags/tag_travel"_s,
                       test::FakeAnswer::error(500, u"internal"_s, u"Broken"_s));
       t.key(Qt::Key_Space);
       t.answer(u"Delete tag"_s);
       t.settle();
       // The snack bar carries the server's own text, "Broken", so its arrival shows that the
       // refusal has been handled.
       ASSERT_TRUE(test::spinUntil([&] { return t.app->messenger()->currentSnackText().contains(u"Broken"_s); }));
       t.settle();
     },
     [](FocusTable& t) { return t.named(u"deleteTagButton"_s, u"tagTile_tag_travel"_s); }},
    {"tagDialogNameConflict", "/settings/tags",
     [](FocusTable& t) -> QWidget* {
       if (!t.overlay()) t.press(u"newTagFab"_s);
       return t.overlayEdit(u"tagNameField"_s);
     },
     [](FocusTable& t) {
       t.server.script("POST", u"/tags"_s,
                       test::FakeAnswer::error(409, u"conflict"_s, u"Exists"_s));
       t.typeText(u"Receipts"_s);
       t.key(Qt::Key_Return);
       ASSERT_EQ(t.server.requestsTo("POST", u"/tags"_s).size(), 1);
       ASSERT_TRUE(test::spinUntil([&] {
         auto* field = t.inOverlay<FormField>(u"tagNameField"_s);
         // Waits for the error on the field itself, so the focus is judged after the conflict has
         // been shown.
         return field && field->error().has_value();
       }));
       t.settle();
     },
     [](FocusTable& t) { return t.overlayEdit(u"tagNameField"_s); }},
    // The save bar goes after Save changes or Discard: the focus goes back to the field.
    {"accountSaveChanges", "/settings/accounts/acc_work",
     [](FocusTable& t) { return t.edit(u"labelField"_s); },
     [](FocusTable& t) {
       // A line edit focused with Tab has its whole text selected. End drops the selection, so "
       // desk" is added to "Work" and gives the "Work desk" waited for below, instead of replacing
       // it.
       t.key(Qt::Key_End);
       t.typeText(u" desk"_s);
       t.press(u"saveChangesButton"_s);
       ASSERT_TRUE(test::spinUntil([&] { return t.server.store().accounts[1]["label"] == "Work desk"; }));
       t.settle();
       // The bar holds the button that had the focus, so the focus has to move when the bar goes.
       ASSERT_TRUE(test::spinUntil([&] { return t.named(u"saveBar"_s) == nullptr; }));
     },
     [](FocusTable& t) { return t.edit(u"labelField"_s); }},
    {"accountDiscard", "/settings/accounts/acc_work",
     [](FocusTable& t) { return t.edit(u"nameField"_s); },
     [](FocusTable& t) {
       // Changing the text is what brings up the bar with the Discard button; press() fails if it
       // is not shown.
       t.typeText(u"Ada"_s);
       t.press(u"discardButton"_s);
       ASSERT_TRUE(test::spinUntil([&] { return t.named(u"saveBar"_s) == nullptr; }));
     },
     [](FocusTable& t) { return t.edit(u"nameField"_s); }},
    // Removed from its own page: back on the list, the focus is on the next account's card.
    {"accountRemoved", "/settings/accounts",
     [](FocusTable& t) { return t.named(u"accountTile_acc_work"_s); },
     [](FocusTable& t) {
       t.key(Qt::Key_Space);
       ASSERT_TRUE(pageSettled(t.app.get()));
       ASSERT_TRUE(t.location().startsWith(u"/settings/accounts/acc_work"_s));
       t.press(u"removeRow"_s);
       t.answer(u"Remove"_s);
       t.settle();
       // Compares the whole location and not its beginning, because the account's own page starts
       // with the same path.
       ASSERT_TRUE(test::spinUntil([&] { return t.location() == u"/settings/accounts"_s; }));
       // The list fades in again after the removal, so the focus is judged once that has ended.
       ASSERT_TRUE(pageSettled(t.app.get()));
       t.settle();
     },
     [](FocusTable& t) { return t.named(u"accountTile_acc_club"_s); }},
    {"ruleDeleted", "/settings/rules",
     [](FocusTable& t) { return t.named(u"rule_rul_bills"_s); },
     [](FocusTable& t) {
       t.key(Qt::Key_Space);
       ASSERT_TRUE(pageSettled(t.app.get()));
       ASSERT_TRUE(t.location().startsWith(u"/settings/rules/edit"_s));
       // The button is in the editor, so the rule disappears from a page that lies underneath and
       // must pick a new card when it shows again.
       t.press(u"deleteRuleButton"_s);
       t.answer(u"Delete rule"_s);
       t.settle();
       ASSERT_TRUE(test::spinUntil([&] { return t.location() == u"/settings/rules"_s; }));
       ASSERT_TRUE(pageSettled(t.app.get()));
       t.settle();
     },
     [](FocusTable& t) { return t.named(u"rule_rul_news"_s); },
     [](FocusTable& t) {
       // A copy of the first rule under another id, which gives the deleted rule a neighbour to
       // pass the focus to.
       test::Json news = t.server.store().rules[0];
       news["id"] = "rul_news";
       news["name"] = "Newsletters";
       news["sortOrder"] = 1;
       t.server.store().rules.push_back(news);
     }},
};

// Each row becomes its own test named after it, such as
// "Screens/FocusTable.StaysOnItsControlOrItsNeighbourNeverOnBack/rulesSwitch", so a single screen
// can be run with a filter.
INSTANTIATE_TEST_SUITE_P(Screens, FocusTable, testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qp
