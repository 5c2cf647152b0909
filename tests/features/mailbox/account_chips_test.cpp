// The account filter chips over the unified inbox and the banner of accounts that need the user.
#include "core/providers/accounts_controller.h"
#include "core/router/route_table.h"
#include "core/theme/colors.h"
#include "core/theme/quillpost_theme.h"
#include "features/mailbox/account_chips.h"
#include "features/mailbox/list_queries.h"
#include "helpers/screenshot.h"
#include "mailbox_fixture.h"
#include "platform/router/router.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme_controller.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// Takes the fixture's account and overwrites three keys. The colour is passed on as plain text, so
// a test can hand in one that doesn't parse, and the default lastError is a JSON null, meaning no
// reason is known.
Json account(const char* id, int order, const char* label, const char* color,
             const char* status = "ok", const Json& lastError = nullptr) {
  Json a = accountJson(QString::fromLatin1(id), order, QString::fromUtf8(label));
  a["color"] = color;
  a["status"] = status;
  a["lastError"] = lastError;
  return a;
}

// Runs the chips and the banner against a signed-in scope on the fake server. Widgets are created
// under the fixture's window, which owns them unless a test deletes them itself.
class AccountStrips : public MailboxFixture {
 protected:
  void SetUp() override {
    MailboxFixture::SetUp();
    RoutePages pages;
    // An empty widget for each of the three routes, so that navigating changes the location
    // without building real settings pages.
    const auto stand = [](state::Scope&, const nav::RouteState&) { return new QWidget; };
    pages.settings = stand;
    pages.accounts = stand;
    pages.editAccount = stand;
    extraOverrides = {
        routePagesProvider.overrideWithValue(std::make_shared<const RoutePages>(pages))};
  }
  // The accounts go into the store before sign-in so that the first load already returns them. The
  // list is loaded on return, which lets a banner built next have its issues at once.
  void start(Json accounts) {
    server.store().accounts = std::move(accounts);
    startSignedIn();
    keep(accountsProvider);
    loaded(accountsProvider);
  }
  // Account ids in the filter; an empty list means that no account is singled out and the All chip
  // is selected.
  QStringList filter() { return scope().read(inboxAccountFilterProvider); }
  // The chips by their text, once they show what the filter holds.
  FilterChip* chip(AccountFilterChips* chips, const QString& text) {
    for (FilterChip* c : chips->chips())
      if (c->text() == text) return c;
    ADD_FAILURE() << "no chip " << text.toStdString();
    return nullptr;
  }
  // Texts come in the order of the strip, not of the clicks, so expected lists have to follow it.
  QStringList selected(AccountFilterChips* chips) {
    QStringList out;
    for (FilterChip* c : chips->chips())
      if (c->isSelected()) out.append(c->text());
    return out;
  }
  void click(AccountFilterChips* chips, const QString& text) {
    FilterChip* c = chip(chips, text);
    ASSERT_NE(c, nullptr);
    QTest::mouseClick(c, Qt::LeftButton);
  }
  // The raw query of the newest message listing, still percent-encoded, or an empty array when
  // none was requested.
  QByteArray lastListing() const {
    const auto listings = server.requestsTo("GET", u"/messages"_s);
    return listings.isEmpty() ? QByteArray() : listings.last().query;
  }
  QString location() { return scope().read(routerProvider)->location().toString(); }

  // The third colour is deliberately unreadable, to bring out the fallback dot colour.
  const Json three = Json::array({account("a1", 0, "Work", "#8AB4F8"),
                                  account("a2", 1, "Home", "#FF98B8"),
                                  account("a3", 2, "Side", "not a colour")});
};

TEST_F(AccountStrips, ChipsNarrowTheUnifiedInboxToTheChosenAccounts) {
  start(three);
  auto* chips = new AccountFilterChips(scope(), window.get());
  // Four chips: All and one for each of the three accounts.
  ASSERT_TRUE(spinUntil([&] { return chips->chips().size() == 4; }));
  EXPECT_FALSE(chips->isHidden());
  EXPECT_EQ(selected(chips), QStringList{u"All"_s});
  EXPECT_EQ(chip(chips, u"Side"_s)->dotColor(), QColor::fromRgba(kSlateGrey));

  // One click and what must hold after it. The steps build on each other, since the filter carries
  // over from one to the next.
  struct Step {
    QString chip;
    QStringList filter;
    QStringList selected;
    QByteArray accountIds;  // as the list request carries them
  };
  // Clicking toggles an account: Work gives a1, Home adds a2, Work again removes a1 and leaves a2,
  // Side adds a3, and All empties the filter. The comma between ids appears as %2C in the request.
  for (const Step& step : {Step{u"Work"_s, {u"a1"_s}, {u"Work"_s}, "accountIds=a1"},
                           Step{u"Home"_s, {u"a1"_s, u"a2"_s}, {u"Work"_s, u"Home"_s},
                                "accountIds=a1%2Ca2"},
                           Step{u"Work"_s, {u"a2"_s}, {u"Home"_s}, "accountIds=a2"},
                           Step{u"Side"_s, {u"a2"_s, u"a3"_s}, {u"Home"_s, u"Side"_s},
                                "accountIds=a2%2Ca3"},
                           Step{u"All"_s, {}, {u"All"_s}, ""}}) {
    SCOPED_TRACE(step.chip.toStdString());
    click(chips, step.chip);
    // The filter changes within the click itself, whereas the chips follow later and are therefore
    // awaited.
    EXPECT_EQ(filter(), step.filter);
    ASSERT_TRUE(spinUntil([&] { return selected(chips) == step.selected; }))
        << selected(chips).join(u',').toStdString();
    const MessageQuery loads = readEffectiveQuery(scope(), kInbox);
    EXPECT_EQ(loads.accountIds, QSet<QString>(step.filter.begin(), step.filter.end()));
    // Loads the list for the narrowed query, which sends the request examined next. No two steps
    // choose the same accounts, so a step can't pass on the listing of an earlier one.
    loadedList(loads);
    if (step.accountIds.isEmpty())
      EXPECT_FALSE(lastListing().contains("accountIds")) << lastListing().toStdString();
    else
      EXPECT_TRUE(lastListing().contains(step.accountIds)) << lastListing().toStdString();
  }
}

TEST_F(AccountStrips, ChipsShowNothingBelowTwoAccountsOrWithoutAnAccountList) {
  start(Json::array({account("a1", 0, "Work", "#8AB4F8")}));
  auto* chips = new AccountFilterChips(scope(), window.get());
  // Nothing is expected to appear, so there is no condition to wait for; one pass over pending
  // events gives chips the chance to show up wrongly.
  QApplication::processEvents();
  EXPECT_TRUE(chips->isHidden());
  EXPECT_TRUE(chips->chips().isEmpty());

  // A second account arrives: the chips appear.
  Account second = scope().read(accountsProvider).value->first();
  // The copy needs its own id, or upsert() would replace the first account instead of adding a
  // second. The strip then holds All and two accounts.
  second.id = u"a2"_s;
  second.label = u"Home"_s;
  scope().notifier(accountsProvider)->upsert(second);
  ASSERT_TRUE(spinUntil([&] { return chips->chips().size() == 3; }));
  EXPECT_FALSE(chips->isHidden());
}

TEST_F(AccountStrips, ChipsWaitingForTheFirstAccountListShowNothing) {
  server.store().accounts = three;
  // Holding the answer keeps the account list loading while the strip is built. start() can't be
  // used here, as it waits for that very list.
  auto answer = server.hold("GET", u"/accounts"_s);
  startSignedIn();
  auto* chips = new AccountFilterChips(scope(), window.get());
  ASSERT_TRUE(spinUntil([&] { return answer->held() == 1; }));
  EXPECT_TRUE(chips->isHidden());
  answer->release();
  EXPECT_TRUE(spinUntil([&] { return chips->chips().size() == 4; }));
}

TEST_F(AccountStrips, ChipsWiderThanTheStripScrollSideways) {
  start(three);
  auto* chips = new AccountFilterChips(scope(), window.get());
  ASSERT_TRUE(spinUntil([&] { return chips->chips().size() == 4; }));
  chips->resize(1000, chips->sizeHint().height());
  QApplication::processEvents();
  auto* area = chips->findChild<QScrollArea*>();
  ASSERT_NE(area, nullptr);
  // The height with room to spare, taken as the baseline before the strip is narrowed to 150.
  const int roomy = area->height();
  chips->resize(150, chips->height());
  QApplication::processEvents();
  EXPECT_GT(area->height(), roomy);  // the scroll bar gets its own room below the chips
  // A maximum above zero means the chips are wider than the visible part and can be scrolled.
  EXPECT_GT(area->horizontalScrollBar()->maximum(), 0);
}

TEST_F(AccountStrips, SelectionShowsByFillAndOutline) {
  const QColor sky = QColor::fromRgba(0xFF8AB4F8);
  for (const ui::Theme* theme : {&QuillpostTheme::light(), &QuillpostTheme::dark()}) {
    const ui::ColorScheme& c = theme->colors;
    const double opacity = theme->isDark() ? 0.30 : 0.38;
    // The expected fill is the account's colour laid over the surface, channel by channel. In the
    // light theme, a red of 138 over a surface red of 255 gives 138 * 0.38 + 255 * 0.62, about
    // 210.5.
    const QColor tint = QColor::fromRgbF(
        float(sky.redF() * opacity + c.surface.redF() * (1 - opacity)),
        float(sky.greenF() * opacity + c.surface.greenF() * (1 - opacity)),
        float(sky.blueF() * opacity + c.surface.blueF() * (1 - opacity)));
    // The chips need no parent and are never shown, because fill() and outline() take the theme as
    // an argument.
    const FilterChip chosen(u"Work"_s, sky, true);
    const FilterChip other(u"Home"_s, sky, false);
    const FilterChip all(u"All"_s, std::nullopt, true);
    // The blend is compared with a tolerance to allow for rounding; the other colours are taken
    // over unchanged and must match exactly.
    EXPECT_LE(colorDistance(chosen.fill(*theme), tint), 0.5);
    EXPECT_EQ(chosen.outline(*theme), sky);
    EXPECT_EQ(other.fill(*theme), c.surface);
    EXPECT_EQ(other.outline(*theme), c.outlineVariant);
    EXPECT_EQ(all.fill(*theme), c.secondaryContainer);
    EXPECT_EQ(all.outline(*theme), c.secondaryContainer);
  }
}

TEST_F(AccountStrips, IssuesBannerNamesAccountsInErrorAndThoseNeedingSignIn) {
  // Covers an error with a reason, an error without one, a needed sign-in and a healthy account.
  // Without a reason the sentence ends in a full stop instead of a colon and the message.
  start(Json::array({account("a1", 0, "Work", "#8AB4F8", "error", "Authentication failed"),
                     account("a2", 1, "Home", "#FF98B8", "error"),
                     account("a3", 2, "Side", "#6EDDB9", "reauth_required"),
                     account("a4", 3, "Old", "#F5E485", "ok")}));
  struct Case {
    // No set means that all accounts are considered; a set limits the banner to those ids, so one
    // naming only the healthy a4 leaves it empty and hidden.
    std::optional<QSet<QString>> ids;
    QStringList texts;
  };
  for (const Case& c :
       {Case{std::nullopt,
             {u"Work can\u2019t sync: Authentication failed"_s, u"Home can\u2019t sync."_s,
              u"Side needs you to sign in again."_s}},
        Case{QSet<QString>{u"a3"_s}, {u"Side needs you to sign in again."_s}},
        Case{QSet<QString>{u"a4"_s}, {}}}) {
    auto* banner = new AccountIssuesBanner(scope(), c.ids, window.get());
    QStringList texts;
    for (const AccountIssue& issue : banner->issues()) texts.append(issue.text);
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(banner->isHidden(), c.texts.isEmpty());
    EXPECT_EQ(banner->findChildren<QPushButton*>(u"issueFix"_s).size(), c.texts.size());
    // Removed before the next case so that banners don't pile up in the shared window.
    delete banner;
  }
}

TEST_F(AccountStrips, FixOpensTheAccountEditorOnTopOfTheList) {
  start(Json::array({account("a1", 0, "Work", "#8AB4F8", "reauth_required"),
                     account("a2", 1, "Home", "#FF98B8", "error", "Connection refused")}));
  auto* banner = new AccountIssuesBanner(scope(), std::nullopt, window.get());
  const QString before = location();
  // Two accounts have issues and their buttons share one name, so the line is found by account id
  // first and the button inside it.
  auto* line = banner->findChild<QWidget*>(u"issue:a2"_s);
  ASSERT_NE(line, nullptr);
  QTest::mouseClick(line->findChild<QPushButton*>(u"issueFix"_s), Qt::LeftButton);
  EXPECT_EQ(location(), u"/settings/accounts/a2"_s);
  // Going back must lead to the earlier location, which shows that the editor was put on top of it
  // rather than in its place.
  scope().read(routerProvider)->pop();
  EXPECT_EQ(location(), before);
}

TEST_F(AccountStrips, IssuesBannerFollowsTheAccountList) {
  start(three);
  auto* banner = new AccountIssuesBanner(scope(), std::nullopt, window.get());
  EXPECT_TRUE(banner->isHidden());
  // A copy of the second account; changing it has no effect on the banner until upsert() hands it
  // back.
  Account broken = scope().read(accountsProvider).value->at(1);
  broken.status = AccountStatus::error;
  broken.lastError = u"Mailbox is full, and the server said so in a rather long message that "
                     "goes on well beyond two lines of the banner at this width"_s;
  scope().notifier(accountsProvider)->upsert(broken);
  ASSERT_TRUE(spinUntil([&] { return banner->issues().size() == 1; }));
  EXPECT_FALSE(banner->isHidden());
  // At most two lines, cut.
  auto* text = banner->findChild<ui::TextLabel*>(u"issueText"_s);
  ASSERT_NE(text, nullptr);
  // Asks for the height at a width of 240 directly, without a layout. The message would need more
  // lines there, so exactly two line spacings prove the cut.
  EXPECT_EQ(text->heightForWidth(240), 2 * text->textStyle().lineSpacing());
  // The old lastError stays in place, so the banner has to go by the status alone.
  broken.status = AccountStatus::ok;
  scope().notifier(accountsProvider)->upsert(broken);
  EXPECT_TRUE(spinUntil([&] { return banner->isHidden(); }));
}

TEST_F(AccountStrips, PicturesInBothThemes) {
  start(Json::array({account("a1", 0, "Work", "#8AB4F8", "error", "Authentication failed"),
                     account("a2", 1, "Home", "#FF98B8", "reauth_required"),
                     account("a3", 2, "Side project", "#6EDDB9")}));
  ui::ThemeController look(QuillpostTheme::light(), QuillpostTheme::dark(), nullptr);
  // The theme's style sheet applies to the whole application and would leak into later tests. The
  // guard also runs when an ASSERT leaves early, and before the controller it uses is destroyed.
  const auto plain = qScopeGuard([&] {
    look.setMode(ui::ThemeMode::Light);
    qApp->setStyleSheet(QString());
  });
  look.setMode(ui::ThemeMode::Light);  // the program's fonts before anything is laid out
  // Lives on the stack although it has a parent: it is destroyed first and takes itself out of the
  // window's children.
  QWidget page(window.get());
  page.setAutoFillBackground(true);
  auto* column = new QVBoxLayout(&page);
  column->setContentsMargins(0, 0, 0, 12);
  auto* chips = new AccountFilterChips(scope(), &page);
  column->addWidget(chips);
  auto* banner = new AccountIssuesBanner(scope(), std::nullopt, &page);
  auto* inset = new QVBoxLayout();
  inset->setContentsMargins(16, 0, 16, 0);
  inset->addWidget(banner);
  column->addLayout(inset);
  page.resize(560, 200);
  page.show();
  ASSERT_TRUE(spinUntil([&] { return chips->chips().size() == 4; }));
  // Set through the provider rather than by a click, so the pictures show a selected chip beside
  // unselected ones.
  scope().notifier(inboxAccountFilterProvider)->toggle(u"a2"_s);
  // Waits until the chips have caught up with the filter, or the first picture could still show
  // All as selected.
  ASSERT_TRUE(spinUntil([&] { return !chip(chips, u"All"_s)->isSelected(); }));
  for (const bool dark : {false, true}) {
    look.setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
    // The height is fitted again after each change of theme, as the layout's size hint may differ
    // between them.
    page.resize(560, column->sizeHint().height());
    QApplication::processEvents();
    writeScreenshot(&page, u"account-strips-"_s + (dark ? u"dark"_s : u"light"_s));
  }
}

}  // namespace
}  // namespace qp::test
