/*
 * Builds the page on which a mail rule is made, changed, run on existing mail or deleted, together
 * with the rows for its conditions. The page edits its own copy of the rule: controls write into
 * members such as actions_, match_ and accountId_, and render() brings the widgets back in line
 * with them. Saving gathers that state through draft(), which checks it and shows what is missing,
 * and hands the result to the rules notifier. The saving, applying and deleting coroutines can
 * outlive the page, so after each wait they check through a QPointer that it is still mounted.
 */
#include "features/settings/rule_editor.h"

#include "core/api/events_client.h"
#include "core/pickers/tag_picker.h"
#include "core/providers/accounts_controller.h"
#include "core/providers/events_providers.h"
#include "core/providers/tags_controller.h"
#include "core/router/route_table.h"
#include "core/theme/colors.h"
#include "core/widgets/components.h"
#include "core/widgets/feedback.h"
#include "core/widgets/form_field.h"
#include "core/widgets/settings_blocks.h"
#include "features/settings/rules_controller.h"
#include "features/settings/rule_pattern.h"
#include "features/settings/rules_screen.h"
#include "features/settings/settings_kit.h"
#include "platform/async/settled.h"
#include "platform/router/route.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/focus_keeper.h"
#include "platform/ui/overlays.h"
#include "platform/ui/switch.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QToolButton>


namespace qp {

using namespace kit;

namespace {

// The order here is the order in the box. RuleField::unknown is left out, so a row has to replace
// it before looking up its entry.
constexpr RuleField kFields[] = {RuleField::from, RuleField::to,   RuleField::cc,
                                 RuleField::subject, RuleField::body, RuleField::any};
// As with the fields, RuleOp::unknown has no entry and ConditionRow shows another operator in its
// place.
constexpr RuleOp kOps[] = {RuleOp::contains, RuleOp::equals, RuleOp::startsWith, RuleOp::endsWith,
                           RuleOp::matchesRegex};

// Closes the editor itself: a page the user opened over it while it waited stays open.
void closePage(state::Scope& scope, QWidget* page) {
  // When another page is on top nothing is popped, so the editor stays open below it as well.
  const auto router = scope.read(routerProvider);
  if (router->topPage() == page) router->pop();
}

QIcon dotIcon(const QColor& color) {
  QPixmap dot(10, 10);
  // A new QPixmap has undefined pixels; without the fill the corners outside the circle could show
  // anything.
  dot.fill(Qt::transparent);
  QPainter p(&dot);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(0, 0, 10, 10);
  return QIcon(dot);
}

}  // namespace

// Returns the message to show, or nullopt when the text will do. The text is judged trimmed, as
// condition() stores it: "  " gives "Enter a text", while "invoice(" passes for contains but is
// refused for matchesRegex because its group is never closed.
std::optional<QString> checkConditionText(RuleOp op, const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("Enter a text");
  // PCRE2 refuses a nesting too deep for its limit with an error, where std::regex recursed
  // until the stack overflowed; what only ECMAScript reads is spelled out for it first.
  if (op == RuleOp::matchesRegex) {
    // A pattern that cannot be spelled out for PCRE2 and one that PCRE2 rejects end in the same
    // message.
    const std::optional<QString> pattern = ecmaPatternToCheck(trimmed);
    if (!pattern || !QRegularExpression(*pattern).isValid())
      return QStringLiteral("Not a valid regular expression");
  }
  return std::nullopt;
}

// ---- ConditionRow ----------------------------------------------------------------------------

namespace {

// A control under a caption set as the form fields set theirs, so its box lines up with theirs.
QWidget* captioned(const QString& caption, QWidget* control, QWidget* parent) {
  // The control moves into the new cell, which owns it from then on. Whoever lays out the row must
  // place the cell, not the control.
  auto* cell = new QWidget(parent);
  auto* column = new QVBoxLayout(cell);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* label = new ui::TextLabel(caption, ui::activeTheme().text.labelLarge, cell);
  label->setColor(&ui::ColorScheme::onSurfaceVariant);
  column->addWidget(label);
  control->setParent(cell);
  column->addWidget(control);
  return cell;
}

// The remove button on the middle line of the 48 px boxes below the captions.
QWidget* besideBoxes(QWidget* button, QWidget* parent) {
  auto* cell = new QWidget(parent);
  auto* column = new QVBoxLayout(cell);
  // The margin is the caption's line, the 4 px captioned() leaves below it, and 4 px more to
  // centre the 40 px button on a 48 px box: (48 - 40) / 2. With a caption line of 20 px the button
  // starts at 28 px.
  column->setContentsMargins(0, ui::activeTheme().text.labelLarge.lineSpacing() + 4 + 4, 0, 0);
  button->setParent(cell);
  column->addWidget(button);
  column->addStretch(1);
  return cell;
}

}  // namespace

ConditionRow::ConditionRow(const RuleCondition& c, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("conditionRow"));
  // Each row its own place, so the focus of a removed row never lands in another by its name.
  static quint64 made = 0;
  setProperty("qpFocusKey", QString(u"condition_" + QString::number(++made)));
  field_ = new QComboBox(this);
  field_->setObjectName(QStringLiteral("conditionField"));
  field_->setAccessibleName(QStringLiteral("Field"));
  for (RuleField f : kFields) field_->addItem(ruleFieldLabel(f), int(f));
  // An unknown field has no entry: findData() would give -1 and leave the box blank. It is shown
  // as any instead, and condition() then reports any, so saving the rule writes that.
  const RuleField shownField = c.field == RuleField::unknown ? RuleField::any : c.field;
  field_->setCurrentIndex(field_->findData(int(shownField)));
  op_ = new QComboBox(this);
  op_->setObjectName(QStringLiteral("conditionOp"));
  op_->setAccessibleName(QStringLiteral("Condition"));
  for (RuleOp o : kOps) op_->addItem(ruleOpLabel(o), int(o));
  // The same replacement for the operator: unknown is shown, and later saved, as contains.
  const RuleOp shownOp = c.op == RuleOp::unknown ? RuleOp::contains : c.op;
  op_->setCurrentIndex(op_->findData(int(shownOp)));
  text_ = new FormField(QStringLiteral("Text"), std::nullopt, this);
  text_->setObjectName(QStringLiteral("conditionText"));
  text_->edit()->setText(c.value);
  remove_ = new QToolButton(this);
  remove_->setObjectName(QStringLiteral("removeCondition"));
  remove_->setAutoRaise(true);
  remove_->setFixedSize(40, 40);
  remove_->setIcon(ui::Icons::icon(glyph::removeCircle, 22,
                                   ui::ThemeColor(&ui::ColorScheme::onSurfaceVariant)));
  remove_->setToolTip(QStringLiteral("Remove condition"));
  remove_->setAccessibleName(QStringLiteral("Remove condition"));
  // The row does not remove itself; it names itself to the editor, which keeps the list of rows
  // and may refuse.
  connect(remove_, &QToolButton::clicked, this, [this] { Q_EMIT removeRequested(this); });
  connect(op_, &QComboBox::currentIndexChanged, this, [this] { refreshHint(); });
  fieldCell_ = captioned(QStringLiteral("Field"), field_, this);
  opCell_ = captioned(QStringLiteral("Condition"), op_, this);
  removeCell_ = besideBoxes(remove_, this);
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setHorizontalSpacing(8);
  grid_->setVerticalSpacing(8);
  // The row has no real width yet, so it starts in the wide form and resizeEvent() corrects that
  // once a width is known.
  arrange(true);
  refreshHint();
}

// The example text appears just for a regular expression. The constructor calls this once itself,
// since the connection reports later changes only.
void ConditionRow::refreshHint() {
  const bool regex = RuleOp(op_->currentData().toInt()) == RuleOp::matchesRegex;
  text_->edit()->setPlaceholderText(regex ? QStringLiteral("invoice|rechnung") : QString());
}

void ConditionRow::arrange(bool wide) {
  // resizeEvent() calls this for every change of width. Leaving early keeps the cells from being
  // taken out and put back when the form stays the same.
  if (wide_ == wide) return;
  wide_ = wide;
  for (QWidget* w : {fieldCell_, opCell_, static_cast<QWidget*>(text_), removeCell_}) {
    // In the narrow form two cells sit in firstLine_ and two in the grid. Trying both layouts
    // covers either form, as removing a widget from a layout that does not hold it does nothing.
    if (firstLine_) firstLine_->removeWidget(w);
    grid_->removeWidget(w);
  }
  if (firstLine_) {
    // removeItem() takes the nested layout out of the grid without deleting it, so the delete
    // below is this method's job.
    grid_->removeItem(firstLine_);
    delete firstLine_;  // its widgets stay: they belong to the row
    firstLine_ = nullptr;
  }
  // A column keeps its stretch after its cells are gone. Without the reset, column 1 would carry
  // its 3 from the wide form into the narrow one and widen the remove button's cell at the text's
  // expense.
  for (int i = 0; i < 4; ++i) grid_->setColumnStretch(i, 0);
  if (wide) {
    grid_->addWidget(fieldCell_, 0, 0, Qt::AlignTop);
    grid_->addWidget(opCell_, 0, 1, Qt::AlignTop);
    grid_->addWidget(text_, 0, 2, Qt::AlignTop);
    grid_->addWidget(removeCell_, 0, 3, Qt::AlignTop);
    // The columns share the width 3:3:5, as far as their minimum sizes allow: 550 px between them
    // become 150, 150 and 250. The button's column has no stretch and keeps its own width.
    grid_->setColumnStretch(0, 3);
    grid_->setColumnStretch(1, 3);
    grid_->setColumnStretch(2, 5);
  } else {
    // Field and Condition share the whole first line equally, whatever the button below needs.
    firstLine_ = new QHBoxLayout;
    firstLine_->setSpacing(8);
    firstLine_->addWidget(fieldCell_, 1, Qt::AlignTop);
    firstLine_->addWidget(opCell_, 1, Qt::AlignTop);
    // The line spans both columns, so the button's column in the second line does not dictate the
    // width of the Condition box.
    grid_->addLayout(firstLine_, 0, 0, 1, 2);
    grid_->addWidget(text_, 1, 0, Qt::AlignTop);
    grid_->addWidget(removeCell_, 1, 1, Qt::AlignTop);
    grid_->setColumnStretch(0, 1);
  }
}

void ConditionRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // At 560 px the row is one line; at 559 px the text and the remove button move to a second one.
  arrange(width() >= 560);
}

// The boxes carry the enum values as int, cast back here. This does not validate; draft() calls
// check() on the rows first.
RuleCondition ConditionRow::condition() const {
  return RuleCondition{.field = RuleField(field_->currentData().toInt()),
                       .op = RuleOp(op_->currentData().toInt()),
                       .value = text_->text().trimmed()};
}

// Sets the error or, with nullopt, clears an earlier one, so a corrected row loses its message at
// the next check.
bool ConditionRow::check() {
  const auto message = checkConditionText(RuleOp(op_->currentData().toInt()), text_->text());
  text_->setError(message);
  return !message;
}

void ConditionRow::setRemovable(bool removable) {
  remove_->setEnabled(removable);
}

// ---- RuleEditorScreen ------------------------------------------------------------------------

void RuleEditorScreen::showAccounts(const QList<Account>& accounts) {
  // Entry 0, "All accounts", stays in place and everything after it is rebuilt. The blocker keeps
  // the box silent while its current entry shifts during that.
  const QSignalBlocker quiet(account_);
  while (account_->count() > 1) account_->removeItem(1);
  for (const Account& a : accounts) account_->addItem(dotIcon(parseHexColor(a.color)), a.label, a.id);
  // An account that is not in the list shows as "All accounts", but accountId_ is left as it is.
  // The choice therefore reappears when a later list contains the account, and draft() uses
  // accountId_, not the entry shown.
  const int index = accountId_ ? account_->findData(*accountId_) : -1;
  account_->setCurrentIndex(index > 0 ? index : 0);
}

// Without a rule the page makes a new one. The condition rows are added near the end because
// addCondition() calls render(), which touches the buttons, switches, tag box and layouts made
// before it.
RuleEditorScreen::RuleEditorScreen(state::Scope& scope, std::optional<Rule> rule, QWidget* parent)
    : QWidget(parent), scope_(scope), frame_(new PageFrame), saved_(rule) {
  setObjectName(QStringLiteral("ruleEditorScreen"));
  accountId_ = rule ? rule->accountId : std::nullopt;
  // Whatever is not any, including a missing rule, becomes all, so the two-way choice below has a
  // definite side.
  match_ = rule && rule->match == RuleMatch::any ? RuleMatch::any : RuleMatch::all;
  actions_ = rule ? rule->actions : RuleActions{};
  enabled_ = rule ? rule->enabled : true;
  *frame_ = buildPageFrame(this, scope_, rule ? QStringLiteral("Edit rule") : QStringLiteral("New rule"));
  keeper_ = new ui::FocusKeeper(this);

  deleteButton_ = new QToolButton(frame_->bar);
  deleteButton_->setObjectName(QStringLiteral("deleteRuleButton"));
  deleteButton_->setAutoRaise(true);
  deleteButton_->setFixedSize(48, 48);
  deleteButton_->setIcon(ui::Icons::icon(glyph::deleteOutline, 24,
                                         ui::ThemeColor(&ui::ColorScheme::onSurface)));
  deleteButton_->setToolTip(QStringLiteral("Delete rule"));
  deleteButton_->setAccessibleName(QStringLiteral("Delete rule"));
  connect(deleteButton_, &QToolButton::clicked, this, [this] { remove().detach(); });
  frame_->bar->addAction(deleteButton_);
  barSave_ = makeButton(QStringLiteral("Save"), QStringLiteral("text"), frame_->bar, std::nullopt,
                        QStringLiteral("barSaveButton"));
  connect(barSave_, &QPushButton::clicked, this, [this] { save().detach(); });
  frame_->bar->addAction(barSave_);

  auto* column = frame_->column;
  column->setSpacing(24);
  name_ = new FormField(QStringLiteral("Name"), std::nullopt, frame_->content);
  name_->setObjectName(QStringLiteral("ruleNameField"));
  name_->edit()->setPlaceholderText(QStringLiteral("e.g. Invoices from ACME"));
  name_->edit()->setText(rule ? rule->name : QString());
  column->addWidget(name_);

  // When new mail arrives
  auto* in = new SettingsRow(glyph::inbox, QStringLiteral("In"));
  account_ = new QComboBox;
  account_->setObjectName(QStringLiteral("ruleAccountBox"));
  account_->setAccessibleName(QStringLiteral("In"));
  // The empty id marks "All accounts"; the handler below turns it back into nullopt.
  account_->addItem(QStringLiteral("All accounts"), QString());
  // The list follows the accounts as they come, change and go; the choice stays.
  subs_ += scope_.listen(
      accountsProvider,
      [this](const auto& value) {
        if (const auto* list = value.current()) showAccounts(*list);
      },
      true);
  // activated comes from the user's choice, not from setCurrentIndex(), so rebuilding the list
  // cannot overwrite accountId_.
  connect(account_, &QComboBox::activated, this, [this](int i) {
    const QString id = account_->itemData(i).toString();
    accountId_ = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
  });
  in->addTrailing(account_);
  auto* block = new QWidget;
  auto* blockColumn = new QVBoxLayout(block);
  blockColumn->setSpacing(8);
  matchBox_ = new SegmentedChoice({QStringLiteral("All conditions"), QStringLiteral("Any condition")},
                                  match_ == RuleMatch::any ? 1 : 0, [this](int i) {
                                    // The render() here is what changes the words between the rows
                                    // from "and" to "or" and back.
                                    match_ = i == 1 ? RuleMatch::any : RuleMatch::all;
                                    render();
                                  });
  matchBox_->setObjectName(QStringLiteral("matchChoice"));
  blockColumn->addWidget(matchBox_);
  auto* conditionsBox = new QWidget(block);
  conditions_ = new QVBoxLayout(conditionsBox);
  conditions_->setContentsMargins(0, 0, 0, 0);
  conditions_->setSpacing(8);
  blockColumn->addWidget(conditionsBox);
  auto* add = makeButton(QStringLiteral("Add condition"), QStringLiteral("text"), block,
                         ui::Icon::Add, QStringLiteral("addConditionButton"));
  connect(add, &QPushButton::clicked, this, [this] {
    addCondition(RuleCondition{.field = RuleField::from, .op = RuleOp::contains, .value = {}});
  });
  blockColumn->addWidget(add, 0, Qt::AlignLeft);
  column->addWidget(new SettingsSection(QStringLiteral("When new mail arrives"),
                                        {in, new SectionPadding(block)}, true));

  // Then
  auto* tagsRow = new SettingsRow(glyph::label, QStringLiteral("Add tags"));
  tagsRow->setObjectName(QStringLiteral("addTagsRow"));
  tagChips_ = new FlowBox(6, 4);
  tagChips_->setObjectName(QStringLiteral("ruleTagChips"));
  tagsRow->addBelow(tagChips_);
  noTags_ = makeText(QStringLiteral("No tags"), QStringLiteral("body"), nullptr, true);
  noTags_->setObjectName(QStringLiteral("noTagsText"));
  tagsRow->addBelow(noTags_);
  auto* choose = makeButton(QStringLiteral("Choose"), QStringLiteral("text"), nullptr, std::nullopt,
                            QStringLiteral("chooseTagsButton"));
  connect(choose, &QPushButton::clicked, this, [this] { pickTags(); });
  tagsRow->addTrailing(choose);
  tagsRow->setAction([this] { pickTags(); });
  std::vector<QWidget*> thenRows{tagsRow};
  // The pointer to member lets one handler serve every switch: each connection keeps its own field
  // and changes just that one in a copy of actions_.
  struct Toggle {
    ui::Icon icon;
    const char16_t* title;
    const char16_t* subtitle;
    const char* name;
    bool RuleActions::*field;
  };
  // The order must match the values array in render(), which pairs switches and actions by
  // position. A new switch needs an entry in both.
  const Toggle toggles[] = {{glyph::markRead, u"Mark as read", u"", "markReadSwitch", &RuleActions::markRead},
                            {glyph::flag, u"Flag", u"", "flagSwitch", &RuleActions::flag},
                            {glyph::pin, u"Pin", u"", "pinSwitch", &RuleActions::pin},
                            {glyph::archive, u"Archive", u"Skip the inbox", "archiveSwitch",
                             &RuleActions::archive}};
  for (const Toggle& t : toggles) {
    auto* row = new SettingsRow(t.icon, QString::fromUtf16(t.title), QString::fromUtf16(t.subtitle));
    auto* sw = new ui::Switch;
    sw->setObjectName(QString::fromLatin1(t.name));
    sw->setCheckable(true);
    sw->setChecked(actions_.*(t.field));
    sw->setAccessibleName(QString::fromUtf16(t.title));
    // clicked is not emitted by setChecked(), so render() can set the switches without coming back
    // here.
    connect(sw, &QAbstractButton::clicked, this, [this, field = t.field](bool on) {
      RuleActions next = actions_;
      next.*field = on;
      setActions(next);
    });
    row->addTrailing(sw);
    actionSwitches_ << sw;
    thenRows.push_back(row);
  }
  column->addWidget(new SettingsSection(QStringLiteral("Then"), std::move(thenRows), true));
  actionError_ = makeText(QString(), QStringLiteral("small"), frame_->content);
  actionError_->setObjectName(QStringLiteral("actionError"));
  actionError_->setColor(&ui::ColorScheme::error);
  actionError_->hide();
  column->addWidget(actionError_);

  // Rule is on
  auto* onRow = new SettingsRow(glyph::power, QStringLiteral("Rule is on"));
  enabledSwitch_ = new ui::Switch;
  enabledSwitch_->setObjectName(QStringLiteral("ruleEnabledSwitch"));
  enabledSwitch_->setCheckable(true);
  enabledSwitch_->setChecked(enabled_);
  enabledSwitch_->setAccessibleName(QStringLiteral("Rule is on"));
  connect(enabledSwitch_, &QAbstractButton::clicked, this, [this](bool on) { enabled_ = on; });
  onRow->addTrailing(enabledSwitch_);
  enabledSection_ = new SettingsSection(QString(), {onRow}, true);
  column->addWidget(enabledSection_);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  buttons->addStretch(1);
  applyButton_ = makeButton(QStringLiteral("Apply to existing mail"), QStringLiteral("outlined"),
                            frame_->content, glyph::listCheck, QStringLiteral("applyRuleButton"));
  connect(applyButton_, &QPushButton::clicked, this, [this] { apply().detach(); });
  saveButton_ = makeButton(QStringLiteral("Save rule"), QStringLiteral("filled"), frame_->content,
                           glyph::check, QStringLiteral("saveRuleButton"));
  connect(saveButton_, &QPushButton::clicked, this, [this] { save().detach(); });
  buttons->addWidget(applyButton_);
  buttons->addWidget(saveButton_);
  column->addLayout(buttons);

  const QList<RuleCondition> conditions = rule ? rule->conditions : QList<RuleCondition>{};
  // A new rule, or a saved one without conditions, starts with one blank row, since the page keeps
  // at least one.
  if (conditions.isEmpty())
    addCondition(RuleCondition{.field = RuleField::from, .op = RuleOp::contains, .value = {}});
  for (const RuleCondition& c : conditions) addCondition(c);

  // The page works on its own copy; only a deleted tag reaches it.
  try {
    auto events = scope_.read(eventsClientProvider);
    events_ = connect(events.get(), &EventsClient::eventReceived, this,
                      [this](const ServerEventPtr& event) {
                        // A deleted tag is taken out of the unsaved copy too; otherwise the next
                        // save would send its id again.
                        if (const auto* tag = event->as<TagDeletedEvent>())
                          if (actions_.addTagIds.contains(tag->id)) {
                            actions_ = actions_.withoutTag(tag->id);
                            render();
                          }
                      });
  } catch (...) {
    // Signed out: the page goes with the session.
  }
  render();
}

// A page made before it joins the window loses the focus it asks for: a new rule's name takes
// it when the page first shows, so the first keys typed are the name.
void RuleEditorScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // std::exchange marks the first showing even for a saved rule, so coming back to the page never
  // moves the focus to the name.
  if (!std::exchange(shownOnce_, true) && !saved_) keeper_->focus(name_->edit());
}

RuleEditorScreen::~RuleEditorScreen() {
  // The connection is cut before the members its handler uses are destroyed. frame_ came from a
  // plain new without a Qt parent, so it is deleted by hand.
  disconnect(events_);
  delete frame_;
}

void RuleEditorScreen::addCondition(const RuleCondition& condition) {
  // The row is made without a parent; render() puts it into the conditions box and shows it.
  auto* row = new ConditionRow(condition);
  connect(row, &ConditionRow::removeRequested, this, &RuleEditorScreen::removeCondition);
  rows_.append(row);
  render();
}

void RuleEditorScreen::removeCondition(ConditionRow* row) {
  // The last row stays even if its request gets through, matching the remove button that render()
  // disables for a single row.
  if (rows_.size() <= 1) return;
  rows_.removeOne(row);
  row->hide();
  // The request comes from a click inside this very row, so deleting it at once would destroy the
  // sender during its own signal. It is hidden now because the deletion waits for the event loop.
  row->deleteLater();
  render();
}

void RuleEditorScreen::render() {
  // The rebuild below moves rows and disables buttons, which can cost a control its focus. The
  // keeper gives it back at the end, except while busy_ is set; then the render() that ends the
  // work does so.
  keeper_->hold();
  frame_->bar->setTitle(saved_ ? QStringLiteral("Edit rule") : QStringLiteral("New rule"));
  deleteButton_->setVisible(saved_.has_value());
  enabledSection_->setVisible(saved_.has_value());
  enabledSwitch_->setChecked(enabled_);
  for (auto* j : joiners_) j->deleteLater();
  joiners_.clear();
  while (conditions_->count() > 0) delete conditions_->takeAt(0);  // the rows stay, their items go
  for (int i = 0; i < rows_.size(); ++i) {
    // Joiners stand between rows, not before the first: three rows get two.
    if (i > 0) {
      auto* joiner = makeText(match_ == RuleMatch::any ? QStringLiteral("or") : QStringLiteral("and"),
                              QStringLiteral("small"), conditions_->parentWidget(), true);
      joiner->setObjectName(QStringLiteral("conditionJoiner"));
      joiners_ << joiner;
      conditions_->addWidget(joiner);
    }
    // A row new to the box gets its parent here, and setParent() leaves a widget hidden, hence the
    // show() below.
    rows_[i]->setParent(conditions_->parentWidget());
    conditions_->addWidget(rows_[i]);
    rows_[i]->show();
    rows_[i]->setRemovable(rows_.size() > 1);
  }
  // Same order as toggles in the constructor; the index alone links a switch to its action.
  const bool* values[] = {&actions_.markRead, &actions_.flag, &actions_.pin, &actions_.archive};
  for (int i = 0; i < actionSwitches_.size(); ++i) actionSwitches_[i]->setChecked(*values[i]);
  renderTags();
  const bool idle = !busy_;
  barSave_->setEnabled(idle && !deleted_);
  saveButton_->setEnabled(idle && !deleted_);
  applyButton_->setEnabled(idle && !deleted_);
  deleteButton_->setEnabled(idle && !deleted_);
  // The busy look marks the step that is running. Applying saves first, so Save shows it during
  // the save and Apply during the run that follows.
  setButtonBusy(applyButton_, applying_);
  setButtonBusy(saveButton_, busy_ && !applying_);
  // Rows and chips made later still come in the page's order, before the buttons below them.
  ui::orderTabsByLayout(this);
  if (!busy_) keeper_->restore();
}

void RuleEditorScreen::renderTags() {
  auto* box = static_cast<FlowBox*>(tagChips_);
  // A chip's own remove callback leads back here through setActions() and render(), so the old
  // chips are released with deleteLater() and not deleted under their running handler.
  for (auto* old : box->findChildren<TagChip*>(QString(), Qt::FindDirectChildrenOnly)) {
    old->hide();  // a focused one hands its focus to the page first
    old->deleteLater();
  }
  const auto value = scope_.read(tagsProvider);
  // Counts chips, not ids. An id without a loaded tag gets no chip but stays in actions_; if that
  // holds for all of them, "No tags" is shown. The outer loop runs over the ids, so chips follow
  // the rule's order.
  int shown = 0;
  if (value.current())
    for (const QString& id : actions_.addTagIds)
      for (const Tag& tag : *value.current())
        if (tag.id == id) {
          ++shown;
          box->add(new TagChip(tag, true, {}, [this, id] {
            RuleActions next = actions_;
            next.addTagIds.removeAll(id);
            setActions(next);
          }));
        }
  box->setVisible(shown > 0);
  noTags_->setVisible(shown == 0);
}

bool RuleEditorScreen::hasAction() const {
  return !actions_.addTagIds.isEmpty() || actions_.markRead || actions_.flag || actions_.pin ||
         actions_.archive;
}

// Switches, tag chips and the picker change the actions through here, so the "at least one action"
// message disappears with any such change until draft() checks again.
void RuleEditorScreen::setActions(RuleActions actions) {
  actions_ = std::move(actions);
  actionError_->hide();
  render();
}

void RuleEditorScreen::setBusy(bool busy, bool applying) {
  busy_ = busy;
  applying_ = applying;
  render();
}

void RuleEditorScreen::pickTags() {
  // The picker answers later, when the page may be gone; the QPointer becomes null in that case.
  QPointer<RuleEditorScreen> self(this);
  // Kept tags keep their place; new ones follow in the order picked.
  showTagPicker(this, scope_, actions_.addTagIds)
      .then(this,
            [self](const std::optional<QStringList>& chosen) {
              // No choice leaves the tags alone, while an empty list is a choice and clears them.
              if (!chosen || !nav::isMounted(self)) return;
              RuleActions next = self->actions_;
              next.addTagIds = *chosen;
              self->setActions(next);
            })
      .detach();
}

// Checks everything and shows all messages, then returns the rule, or nullopt if something is
// missing. It changes nothing but the messages, so a refused draft leaves the input intact.
std::optional<Rule> RuleEditorScreen::draft() {
  const QString name = name_->text().trimmed();
  name_->setError(name.isEmpty() ? std::optional(QStringLiteral("Give the rule a name"))
                                 : std::nullopt);
  bool valid = !name.isEmpty();
  // check() stands before && so that it runs for each row. The other way round, the first failure
  // would skip the remaining rows and their messages.
  for (ConditionRow* row : rows_) valid = row->check() && valid;
  const bool action = hasAction();
  actionError_->setText(QStringLiteral("Choose at least one action."));
  actionError_->setVisible(!action);
  if (!valid || !action || !nav::isMounted(this)) return std::nullopt;
  QList<RuleCondition> conditions;
  for (ConditionRow* row : rows_) conditions << row->condition();
  // A rule not saved yet gets an empty id, sort order 0 and the current time. save() does not pass
  // these on to create(), which receives the name, account, match, conditions and actions.
  return Rule{.id = saved_ ? saved_->id : QString(),
              .name = name,
              .enabled = enabled_,
              .accountId = accountId_,
              .match = match_,
              .conditions = conditions,
              .actions = actions_,
              .sortOrder = saved_ ? saved_->sortOrder : 0,
              .createdAt = saved_ ? saved_->createdAt : Timestamp::now()};
}

// Gives back the rule as the notifier answered it, or nullopt when the draft is incomplete or
// saving fails; both have been shown on the page by then if it is still open. apply() passes false
// to keep the page open.
Future<std::optional<Rule>> RuleEditorScreen::save(bool close) {
  const std::optional<Rule> rule = draft();
  if (!rule) co_return std::nullopt;
  QPointer<RuleEditorScreen> self(this);
  // Taken before the wait as a reference to the scope itself, so it is not reached through the
  // page later.
  state::Scope& scope = scope_;
  setBusy(true, applying_);
  auto* rules = scope.notifier(rulesProvider).get();
  auto saving = saved_ ? rules->save(*rule)
                       : rules->create(rule->name, rule->accountId, rule->match, rule->conditions,
                                       rule->actions);
  // settled() hands the failure over as a value, so no try block is needed around the wait.
  const auto [answer, failure] = co_await settled(saving);
  // Covered by a page the user opened meanwhile is still open: only a removed page ignores it.
  if (!nav::isMounted(self)) co_return answer;
  if (failure) {
    self->setBusy(false);
    showErrorSnack(self, failure);
    co_return std::nullopt;
  }
  // After a create this turns the page into one for an existing rule: the next save goes to
  // rules->save() with the new id and does not create a second rule, and render() shows the delete
  // button and the "Rule is on" section.
  self->saved_ = answer;
  self->busy_ = false;
  self->render();
  if (close) {
    // The window is fetched first because the page may not survive closePage(), and the message
    // has to appear on something that stays.
    QWidget* host = self->window();
    closePage(scope, self);
    showSnack(host, u"Rule \u201c" + answer->name + u"\u201d saved");
  }
  co_return answer;
}

// Runs in three steps, each of which can end it: the question, the save, and the run over existing
// mail. The run uses the stored rule's id, which a new rule gets from the save.
Future<void> RuleEditorScreen::apply() {
  QPointer<RuleEditorScreen> self(this);
  QString typed = name_->text().trimmed();
  if (typed.isEmpty()) typed = QStringLiteral("this rule");
  auto asking = confirm(this, u"Apply \u201c" + typed + u"\u201d to existing mail?",
                        QStringLiteral("Quillpost checks all mail in your inboxes and archives and "
                                       "applies the actions to every match. The rule is saved "
                                       "first."),
                        QStringLiteral("Apply"));
  const bool yes = co_await asking;
  if (!yes || !nav::isMounted(self)) co_return;
  // An incomplete draft comes back as nullopt with its messages already on the page, so nothing
  // more is said here.
  auto saving = self->save(false);
  const std::optional<Rule> rule = co_await saving;
  if (!rule || !nav::isMounted(self)) co_return;
  // save() has cleared the busy state, so it is set again, this time for the Apply button.
  self->setBusy(true, true);
  auto applying = self->scope_.notifier(rulesProvider)->apply(rule->id);
  int matched = 0;
  try {
    matched = co_await applying;
  } catch (...) {
    if (nav::isMounted(self)) {
      self->setBusy(false, false);
      showErrorSnack(self, std::current_exception());
    }
    co_return;
  }
  if (!nav::isMounted(self)) co_return;
  self->setBusy(false, false);
  const QString name = rule->name;
  ui::DialogSpec spec;
  spec.icon = glyph::doneAll;
  spec.title = QStringLiteral("Rule applied");
  if (matched == 0)
    spec.message = u"No existing mail matched \u201c" + name + u"\u201d.";
  else if (matched == 1)
    spec.message = u"\u201c" + name + u"\u201d matched 1 message.";
  else
    spec.message = u"\u201c" + name + u"\u201d matched " + QString::number(matched) + u" messages.";
  spec.buttons = {{QStringLiteral("OK"), ui::ButtonVariant::Text, 0}};
  ui::showDialog(self, std::move(spec)).closed().detach();
}

Future<void> RuleEditorScreen::remove() {
  if (!saved_) co_return;
  QPointer<RuleEditorScreen> self(this);
  // A copy, because saved_ goes with the page while the question or the deletion is still open.
  const Rule rule = *saved_;
  auto asking = confirm(this, u"Delete the rule \u201c" + rule.name + u"\u201d?",
                        QStringLiteral("New mail is no longer sorted by it. Mail it already changed "
                                       "stays as it is."),
                        QStringLiteral("Delete rule"), true);
  const bool yes = co_await asking;
  if (!yes || !nav::isMounted(self)) co_return;
  state::Scope& scope = self->scope_;
  // From here on a save could bring the deleted rule back: Save stays off unless refused.
  self->deleted_ = true;
  // deleted_ turns off Save, Apply and Delete without the busy look. A failed deletion clears it
  // below and the buttons work again.
  self->render();
  auto deleting = scope.notifier(rulesProvider)->remove(rule.id);
  try {
    co_await deleting;
  } catch (...) {
    if (nav::isMounted(self)) {
      self->deleted_ = false;
      self->render();
      showErrorSnack(self, std::current_exception());
    }
    co_return;
  }
  if (!nav::isMounted(self)) co_return;
  // As in save(), the window is fetched while the page surely exists.
  QWidget* host = self->window();
  closePage(scope, self);
  showSnack(host, QStringLiteral("Rule deleted"));
}

}  // namespace qp
