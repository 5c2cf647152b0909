/*
 * Shows the rules as a column of cards, each opening the editor or switching its rule on and off,
 * with a loading, error or empty view when there is no list to show. A change of rules, tags or
 * accounts requests a render, which reads the providers anew and picks the view. Cards survive
 * renders in cards_, keyed by rule id, and showRules() works out which stay, which are new and
 * which leave. Widgets that go are handed to keeper_: hold() comes before the changes of a render,
 * replace() after them.
 */
#include "features/settings/rules_screen.h"

#include "core/models/account.h"
#include "core/providers/accounts_controller.h"
#include "core/providers/tags_controller.h"
#include "core/router/route_table.h"
#include "core/theme/colors.h"
#include "core/widgets/components.h"
#include "core/widgets/feedback.h"
#include "features/settings/rules_controller.h"
#include "features/settings/settings_kit.h"
#include "platform/ui/focus_keeper.h"
#include "platform/ui/switch.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>

namespace qp {

using namespace kit;

QString ruleFieldLabel(RuleField field) {
  switch (field) {
    case RuleField::from:
      return QStringLiteral("From");
    case RuleField::to:
      return QStringLiteral("To");
    case RuleField::cc:
      return QStringLiteral("Cc");
    case RuleField::subject:
      return QStringLiteral("Subject");
    case RuleField::body:
      return QStringLiteral("Body");
    // These two share the label after the switch. With no default case, a compiler can warn when a
    // new field is left out.
    case RuleField::any:
    case RuleField::unknown:
      break;
  }
  return QStringLiteral("Anywhere");
}

QString ruleOpLabel(RuleOp op) {
  switch (op) {
    case RuleOp::equals:
      return QStringLiteral("is");
    case RuleOp::startsWith:
      return QStringLiteral("starts with");
    case RuleOp::endsWith:
      return QStringLiteral("ends with");
    case RuleOp::matchesRegex:
      return QStringLiteral("matches regex");
    case RuleOp::contains:
    case RuleOp::unknown:
      break;
  }
  return QStringLiteral("contains");
}

// With RuleMatch::any, two conditions read: from contains “bank” or subject is “Invoice”. Any
// other match joins them with "and", and a single condition has no joining word.
QString describeConditions(const Rule& rule) {
  QStringList parts;
  for (const RuleCondition& c : rule.conditions)
    parts << ruleFieldLabel(c.field).toLower() + u' ' + ruleOpLabel(c.op) + u" \u201c" + c.value +
                 u"\u201d";
  return parts.join(rule.match == RuleMatch::any ? u" or " : u" and ");
}

// Tags come in the order of the rule's ids, and an id missing from the list is skipped. Tags Bills
// and Work with markRead give "Tag Bills, Work, mark read"; a rule whose only action is an unknown
// tag gives "No actions". The early return for no phrases also makes the access to text[0] valid.
QString describeActions(const RuleActions& actions, const QList<Tag>& tags) {
  QStringList names;
  for (const QString& id : actions.addTagIds)
    for (const Tag& t : tags)
      if (t.id == id) {
        names << t.name;
        break;
      }
  QStringList phrases;
  if (!names.isEmpty()) phrases << u"tag " + names.join(u", ");
  if (actions.markRead) phrases << QStringLiteral("mark read");
  if (actions.flag) phrases << QStringLiteral("flag");
  if (actions.pin) phrases << QStringLiteral("pin");
  if (actions.archive) phrases << QStringLiteral("archive");
  if (phrases.isEmpty()) return QStringLiteral("No actions");
  QString text = phrases.join(u", ");
  text[0] = text[0].toUpper();
  return text;
}

namespace {

// A card that opens its rule when tapped anywhere but on its switch.
class RuleCard final : public QWidget {
 public:
  explicit RuleCard(std::function<void()> onOpen) : onOpen_(std::move(onOpen)) {
    setCursor(Qt::PointingHandCursor);
    // The only way to edit a rule: reached with Tab, opened with Enter or Space.
    setFocusPolicy(Qt::StrongFocus);
    // The same 16 as the corner radius in paintEvent(), so change the two together.
    setProperty("qpFocusRadius", 16);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::activeTheme().colors.surfaceContainerLow);
    p.drawRoundedRect(QRectF(rect()), 16, 16);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A press that is dragged off the card and released outside opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      // The copy keeps the function alive while it runs, even if opening the editor destroys this
      // card and its member. For the same reason nothing of the card is touched after the call.
      auto open = onOpen_;
      open();
      return;
    }
    QWidget::mouseReleaseEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    if (event->modifiers() == Qt::NoModifier &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
      auto open = onOpen_;
      open();
      return;
    }
    QWidget::keyPressEvent(event);
  }

 private:
  std::function<void()> onOpen_;
};

}  // namespace

Future<void> RulesScreen::openEditor(state::Scope& scope, std::optional<Rule> rule) {
  // Stays empty for a new rule, so the route can tell creating from editing.
  std::any extra;
  if (rule) extra = *rule;
  auto closed = scope.read(routerProvider)->push(QStringLiteral("/settings/rules/edit"), extra);
  co_await closed;
}

RulesScreen::RulesScreen(state::Scope& scope, QWidget* parent)
    : QWidget(parent), scope_(scope), frame_(new PageFrame) {
  setObjectName(QStringLiteral("rulesScreen"));
  *frame_ = buildPageFrame(this, scope_, QStringLiteral("Rules"));
  fab_ = makeButton(QStringLiteral("New rule"), QStringLiteral("filled"), this, ui::Icon::Add,
                    QStringLiteral("newRuleFab"));
  fab_->setMinimumHeight(56);
  connect(fab_, &QPushButton::clicked, this, [this] { openEditor(scope_).detach(); });
  fab_->hide();
  // One handler serves all three providers, since a card shows data from each: the rule, its tags
  // and its account.
  const auto again = [this](const auto&) { render_.request(); };
  subs_ += scope_.listen(rulesProvider, again);
  subs_ += scope_.listen(tagsProvider, again);
  subs_ += scope_.listen(accountsProvider, again);
  // Must exist before the first render(), which uses it at once.
  keeper_ = new ui::FocusKeeper(frame_->content);
  render();
}

RulesScreen::~RulesScreen() {
  // The listeners go first, so that no notification can ask for a render once frame_ is deleted.
  subs_.clear();
  delete frame_;
}

void RulesScreen::render() {
  keeper_->hold();
  const auto value = scope_.read(rulesProvider);
  // The list is tested before the error, so the error view appears only when there is no list at
  // all.
  const QList<Rule>* rules = value.current();
  // Hidden while loading, after an error and for an empty list; the empty view brings its own
  // button for the first rule.
  fab_->setVisible(rules && !rules->isEmpty());
  if (rules && !rules->isEmpty()) {
    showRules(*rules);
    return;
  }
  QWidget* next = nullptr;
  if (rules) {
    auto* create = makeButton(QStringLiteral("Create a rule"), QStringLiteral("filled"), nullptr,
                              ui::Icon::Add, QStringLiteral("createRuleButton"));
    connect(create, &QPushButton::clicked, this, [this] { openEditor(scope_).detach(); });
    next = new EmptyState(glyph::rule, QStringLiteral("No rules yet"),
                          QStringLiteral("Rules tag, flag, pin or archive new mail automatically "
                                         "\u2014 for example, everything from your bank gets the "
                                         "tag \u201cInvoices\u201d."),
                          create);
  } else if (value.hasError()) {
    next = new ErrorView(value.error, [this] { scope_.invalidate(rulesProvider); });
  } else {
    next = new LoadingView;
  }
  // The old list is about to leave with its cards. Forgetting both makes the next showRules()
  // build a fresh list instead of filling one that was given up.
  cards_.clear();
  list_ = nullptr;
  showBody(next);
}

void RulesScreen::showBody(QWidget* next) {
  // The old body is null on the first call. It is handed over only after the new one is in the
  // layout and shown.
  QWidget* old = std::exchange(body_, next);
  body_->setParent(frame_->content);
  frame_->column->addWidget(body_, 1);
  body_->show();
  keeper_->replace({old});
  placeFab();
}

// What a card shows of the tags and the account: the card is made anew when that changes.
static QString lookOf(const Rule& rule, const QList<Tag>& tags, const QList<Account>& accounts) {
  QString look;
  // Unknown tags add nothing, so a card made before the tags arrived gets a different look once
  // they do. The line breaks keep neighbouring values apart. The account's id is not needed below,
  // because a changed accountId already fails the rule comparison in showRules().
  for (const QString& id : rule.actions.addTagIds)
    for (const Tag& tag : tags)
      if (tag.id == id) look += tag.id + u'\n' + tag.name + u'\n' + tag.color + u'\n';
  if (rule.accountId)
    for (const Account& a : accounts)
      if (a.id == *rule.accountId) look += a.label + u'\n' + a.color;
  return look;
}

void RulesScreen::showRules(const QList<Rule>& rules) {
  const auto tagsValue = scope_.read(tagsProvider);
  const QList<Tag> tags = tagsValue.current() ? *tagsValue.current() : QList<Tag>{};
  const auto accountsValue = scope_.read(accountsProvider);
  const QList<Account> accounts =
      accountsValue.current() ? *accountsValue.current() : QList<Account>{};
  // No list yet, or another view took its place in between; otherwise the existing column is
  // updated.
  const bool fresh = !list_;
  if (fresh) {
    list_ = new QWidget;
    auto* column = new QVBoxLayout(list_);
    // The bottom margin keeps the last card clear of the floating button: 56 high and 16 from the
    // edge make 72, which leaves 24 between them.
    column->setContentsMargins(0, 0, 0, 96);
    column->setSpacing(8);
    column->addWidget(makeText(QStringLiteral("Your server runs the rules for every new mail in "
                                              "the inbox, in this order."),
                               QStringLiteral("small"), list_, true));
    column->addStretch(1);
  }
  auto* column = static_cast<QVBoxLayout*>(list_->layout());
  // The cards stay by rule id: a switch turned in place keeps its card and its focus.
  QHash<QString, ShownRule> kept;
  QList<QWidget*> order, leaving;
  for (const Rule& rule : rules) {
    const QString look = lookOf(rule, tags, accounts);
    // take() removes the entry, so what remains in cards_ after the loop belongs to rules that are
    // gone. An id without a card gives an empty entry with a null card.
    ShownRule shown = cards_.take(rule.id);
    const Rule was = shown.rule;
    // Compares everything but the switch by giving the old rule the new enabled value. If only
    // enabled went from true to false, the card is kept and showEnabled() updates it; a new name
    // makes a new card.
    const bool same = shown.card && shown.look == look &&
                      was.copyWith({.enabled = rule.enabled}) == rule;
    if (same && was.enabled != rule.enabled) showEnabled(shown.card, rule);
    if (!same) {
      if (shown.card) leaving << shown.card;
      shown = {card(rule, tags, accounts), rule, look};
    }
    // Stored for kept cards too, because their click handlers look the rule up here.
    shown.rule = rule;
    kept.insert(rule.id, shown);
    order << shown.card;
  }
  // Position 0 holds the introduction, so cards start at 1. Leaving cards are pushed down behind
  // the current ones: with A and B shown and only B left, B goes to 1 and A to 2 until it is
  // removed. A widget given a new parent is hidden, hence the show().
  for (int i = 0; i < order.size(); ++i) {
    if (order[i]->parentWidget() != list_) order[i]->setParent(list_);
    column->removeWidget(order[i]);
    column->insertWidget(i + 1, order[i]);
    order[i]->show();
  }
  for (const ShownRule& gone : std::as_const(cards_))
    if (gone.card) leaving << gone.card;
  cards_ = std::move(kept);
  if (fresh) showBody(list_);
  keeper_->replace(leaving);
  // Moving widgets in a layout does not change their Tab order, so it is set again after each
  // update. The floating button was made before the cards and would otherwise come ahead of them.
  ui::orderTabsByLayout(list_);
  tabAfter(list_, fab_);
}

void RulesScreen::showEnabled(QWidget* card, const Rule& rule) {
  if (auto* sw = card->findChild<ui::Switch*>(QStringLiteral("ruleSwitch"))) {
    // The switch only follows the list here, so its toggled signal is held back. The name colours
    // below must match those in card(), which sets them for new cards.
    const QSignalBlocker quiet(sw);
    sw->setChecked(rule.enabled);
  }
  if (auto* name = card->findChild<ui::TextLabel*>(QStringLiteral("ruleName")))
    name->setColor(rule.enabled ? ui::ThemeColor(&ui::ColorScheme::onSurface)
                                : ui::ThemeColor(&ui::ColorScheme::onSurfaceVariant));
}

QWidget* RulesScreen::card(const Rule& rule, const QList<Tag>& tags, const QList<Account>& accounts) {
  const ui::Theme& t = ui::activeTheme();
  // A kept card opens and turns the rule as it is now, not as it was when the card was made.
  const QString id = rule.id;
  // Looks the rule up at the time of the click. The copy captured here serves when cards_ has no
  // entry for the id.
  const auto current = [this, id, rule] {
    const auto it = cards_.constFind(id);
    return it != cards_.constEnd() ? it->rule : rule;
  };
  auto* card = new RuleCard([this, current] { openEditor(scope_, current()).detach(); });
  card->setObjectName(u"rule_" + rule.id);
  card->setAccessibleName(u"Edit rule " + rule.name);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(16, 12, 12, 12);
  row->setSpacing(12);
  auto* column = new QVBoxLayout();
  column->setSpacing(4);
  auto* name = new ui::TextLabel(rule.name, t.text.titleMedium, card);
  name->setObjectName(QStringLiteral("ruleName"));
  name->setColor(rule.enabled ? ui::ThemeColor(&ui::ColorScheme::onSurface)
                              : ui::ThemeColor(&ui::ColorScheme::onSurfaceVariant));
  column->addWidget(name);
  auto* when = makeText(u"When " + describeConditions(rule), QStringLiteral("body"), card, true);
  when->setObjectName(QStringLiteral("ruleConditions"));
  when->setMaxLines(2);
  column->addWidget(when);
  auto* actions = new FlowBox(6, 4, card);
  actions->setObjectName(QStringLiteral("ruleActions"));
  actions->add(new ui::IconView(glyph::arrowForward, 16, &ui::ColorScheme::onSurfaceVariant));
  for (const QString& id : rule.actions.addTagIds)
    for (const Tag& tag : tags)
      if (tag.id == id) actions->add(new TagChip(tag, true));
  // Tags are already shown as chips, so they are taken out before the rest is put into words: a
  // tag and archive give a chip and "Archive". The test below relies on the exact "No actions"
  // text of describeActions().
  const QString rest = describeActions(rule.actions.copyWith({.addTagIds = QStringList{}}), {});
  if (rest != u"No actions") {
    auto* text = makeText(rest, QStringLiteral("small"), nullptr, true);
    text->setObjectName(QStringLiteral("ruleActionText"));
    actions->add(text);
  }
  if (rule.accountId)
    for (const Account& a : accounts)
      if (a.id == *rule.accountId) {
        auto* only = new QWidget;
        only->setObjectName(QStringLiteral("ruleAccount"));
        auto* line = new QHBoxLayout(only);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        line->addWidget(new AccountDot(parseHexColor(a.color), 8, only), 0, Qt::AlignVCenter);
        line->addWidget(makeText(u"Only " + a.label, QStringLiteral("small"), only, true));
        actions->add(only);
      }
  column->addWidget(actions);
  row->addLayout(column, 1);
  auto* sw = new ui::Switch(card);
  sw->setObjectName(QStringLiteral("ruleSwitch"));
  sw->setCheckable(true);
  sw->setChecked(rule.enabled);
  sw->setAccessibleName(u"Rule " + rule.name + u" enabled");
  // The answer can arrive after the page is gone; the pointer is then null.
  QPointer<RulesScreen> self(this);
  // The button has already turned when clicked arrives, so the new state is in its argument while
  // current() still holds the old one. setEnabled() needs that old rule to restore it after a
  // refusal.
  connect(sw, &QAbstractButton::clicked, this, [this, self, current](bool on) {
    scope_.notifier(rulesProvider)
        ->setEnabled(current(), on)
        .onError([self](std::exception_ptr e) {
          // The controller has put the old value back; the list follows it.
          if (isShown(self)) showErrorSnack(self, e);
        })
        .detach();
  });
  row->addWidget(sw, 0, Qt::AlignVCenter);
  return card;
}

void RulesScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFab();
}

void RulesScreen::placeFab() {
  // The button is in no layout, so it is placed by hand at the bottom right. In a page of 800 by
  // 600, a hint of 140 by 40 grows to 140 by 56 and lands at 644, 528.
  const QSize s = fab_->sizeHint().expandedTo(QSize(0, 56));
  fab_->setGeometry(width() - s.width() - 16, height() - s.height() - 16, s.width(), s.height());
  fab_->raise();
}

}  // namespace qp
