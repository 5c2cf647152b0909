/*
 * Draws the account filter chips and the list of account problems, both rebuilt from shared state
 * rather than updated in place. Each strip renders once in its constructor; after that its
 * listeners ask render_ for another pass, and render() reads the providers afresh. A click on a
 * chip writes to the inbox filter and leaves the chip as it is; the changed filter comes back
 * through the listener as a new row. Fix stands apart from that loop and pushes the account's
 * editor route.
 */
#include "features/mailbox/account_chips.h"

#include "core/models/account.h"
#include "core/providers/accounts_controller.h"
#include "core/router/route_table.h"
#include "core/router/routes.h"
#include "core/theme/colors.h"
#include "features/mailbox/list_queries.h"
#include "features/mailbox/mail_icons.h"
#include "platform/router/router.h"
#include "platform/ui/mnemonics.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

constexpr int kChipHeight = 32;
constexpr int kChipPadding = 12;
constexpr int kDotSize = 10;
constexpr int kDotGap = 6;
constexpr ui::Icon kSyncProblem = mail_icons::glyph(0xe629);
constexpr ui::Icon kKeyOff = mail_icons::glyph(0xeb84);

// Lays `top` at `opacity` over `base`. The alpha of `top` counts too, that of `base` does not, and
// the result is opaque. Black at 0.08 over white gives 0 * 0.08 + 1 * 0.92 = 0.92 in each channel.
QColor over(QColor top, double opacity, const QColor& base) {
  const double a = top.alphaF() * opacity;
  return QColor::fromRgbF(float(top.redF() * a + base.redF() * (1 - a)),
                          float(top.greenF() * a + base.greenF() * (1 - a)),
                          float(top.blueF() * a + base.blueF() * (1 - a)));
}

// Answers an empty list while the holder has no value, which makes both strips hide.
QList<Account> currentAccounts(state::Scope& scope) {
  const auto held = scope.read(accountsProvider);
  const QList<Account>* accounts = held.current();
  return accounts ? *accounts : QList<Account>{};
}

}  // namespace

FilterChip::FilterChip(const QString& text, std::optional<QColor> dot, bool selected,
                       QWidget* parent)
    : QAbstractButton(parent), label_(text), dot_(std::move(dot)) {
  // The escaped text keeps an "&" in a label from turning into a shortcut; label_ holds the plain
  // one for measuring and painting.
  setText(ui::literalMnemonic(text));
  setAccessibleName(text);
  // Must come before setChecked(), which a button that is not checkable ignores.
  setCheckable(true);
  setChecked(selected);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);  // repainted as the pointer enters and leaves
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor FilterChip::fill(const ui::Theme& theme) const {
  const ui::ColorScheme& c = theme.colors;
  if (!isChecked()) return c.surface;
  if (!dot_) return c.secondaryContainer;
  return over(*dot_, theme.isDark() ? 0.30 : 0.38, c.surface);
}

QColor FilterChip::outline(const ui::Theme& theme) const {
  const ui::ColorScheme& c = theme.colors;
  if (!isChecked()) return c.outlineVariant;
  return dot_ ? *dot_ : c.secondaryContainer;
}

// A label 40.2 wide gives 24 + 41 + 1 = 66, or 82 with a dot. paintEvent() takes the same paddings
// off again and has 42 left for the text in both cases.
QSize FilterChip::sizeHint() const {
  const QFontMetricsF metrics(ui::activeTheme().text.labelMedium.font);
  // Rounded up, and a pixel more: a text cut to its own rounded width would be elided.
  int width = 2 * kChipPadding + int(std::ceil(metrics.horizontalAdvance(label_))) + 1;
  if (dot_) width += kDotSize + kDotGap;
  return {width, kChipHeight};
}

void FilterChip::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::activeTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel in, so the 1 px outline fills whole pixels. At a height of 32 the box is 31 high
  // and its ends have a radius of 15.5.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(outline(theme), 1));
  p.setBrush(fill(theme));
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  if (isDown() || underMouse()) {
    p.setPen(Qt::NoPen);
    p.setBrush(ui::ThemeColor(&ui::ColorScheme::onSurface, isDown() ? 0.12 : 0.08).resolve(theme));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  }
  int x = kChipPadding;
  if (dot_) {
    p.setPen(Qt::NoPen);
    p.setBrush(*dot_);
    p.drawEllipse(QRectF(x, (height() - kDotSize) / 2.0, kDotSize, kDotSize));
    x += kDotSize + kDotGap;
  }
  p.setFont(theme.text.labelMedium.font);
  // Follows fill(): an account's tint is laid over the surface, so its text takes the surface's
  // text colour even when selected.
  p.setPen(isChecked() && !dot_ ? theme.colors.onSecondaryContainer : theme.colors.onSurface);
  const QRect textBox(x, 0, width() - x - kChipPadding, height());
  p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
             p.fontMetrics().elidedText(label_, Qt::ElideRight, textBox.width()));
}

AccountFilterChips::AccountFilterChips(state::Scope& scope, QWidget* parent)
    : QWidget(parent), scope_(scope) {
  setObjectName(u"accountFilterChips"_s);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  scroll_->viewport()->setAutoFillBackground(false);
  column->addWidget(scroll_);
  // Requests go through render_, not straight to render(), which deletes the chips: a click
  // changes the filter from within the chip's own signal.
  const auto later = [this](const auto&) { render_.request(); };
  const auto failed = [this](std::exception_ptr) { render_.request(); };
  subs_ += scope_.listen(accountsProvider, later, false, failed);
  subs_ += scope_.listen(inboxAccountFilterProvider, later, false, failed);
  render();
}

QList<FilterChip*> AccountFilterChips::chips() const {
  return row_ ? row_->findChildren<FilterChip*>(Qt::FindDirectChildrenOnly) : QList<FilterChip*>{};
}

void AccountFilterChips::render() {
  const QList<Account> accounts = currentAccounts(scope_);
  const QStringList filter = scope_.read(inboxAccountFilterProvider);
  // Takes the chips and their connections along. The pointer is cleared at once because the early
  // return below leaves no new row, and chips() and fitHeight() test it.
  delete row_;
  row_ = nullptr;
  if (accounts.size() < 2) {
    hide();
    return;
  }
  row_ = new QWidget;
  row_->setAutoFillBackground(false);
  auto* row = new QHBoxLayout(row_);
  row->setContentsMargins(16, 8, 16, 8);
  row->setSpacing(8);
  bool anySelected = false;
  // Only ids of present accounts count. A filter left with just the id of a removed account
  // selects no account chip, so "All" is lit.
  for (const Account& account : accounts) anySelected = anySelected || filter.contains(account.id);

  auto* all = new FilterChip(u"All"_s, std::nullopt, !anySelected, row_);
  all->setObjectName(u"chipAll"_s);
  connect(all, &QAbstractButton::clicked, this,
          [this] { scope_.notifier(inboxAccountFilterProvider)->clear(); });
  row->addWidget(all);
  for (const Account& account : accounts) {
    auto* chip = new FilterChip(account.label, parseHexColor(account.color),
                                filter.contains(account.id), row_);
    chip->setObjectName(u"chip:"_s + account.id);
    connect(chip, &QAbstractButton::clicked, this, [this, id = account.id] {
      scope_.notifier(inboxAccountFilterProvider)->toggle(id);
    });
    row->addWidget(chip);
  }
  row->addStretch(1);
  // setWidget() takes ownership of the row and sets the bars back to 0, so the position is read
  // before and put back after, limited to the range of the bar.
  const int keep = scroll_->horizontalScrollBar()->value();
  scroll_->setWidget(row_);
  scroll_->horizontalScrollBar()->setValue(keep);
  show();
  fitHeight();
}

void AccountFilterChips::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitHeight();
}

// Chips of 32 with margins of 8 above and below make 48; a row 400 wide in a strip of 360 adds the
// scroll bar's height. The strip's own height plays no part, so a resize caused here settles on
// the same value.
void AccountFilterChips::fitHeight() {
  if (!row_) return;
  const bool scrolls = row_->sizeHint().width() > width();
  scroll_->setFixedHeight(row_->sizeHint().height() +
                          (scrolls ? scroll_->horizontalScrollBar()->sizeHint().height() : 0));
}

QList<AccountIssue> accountIssues(const QList<Account>& accounts,
                                  const std::optional<QSet<QString>>& accountIds) {
  QList<AccountIssue> issues;
  for (const Account& account : accounts) {
    // No set lets every account through, while an empty set lets none through.
    if (accountIds && !accountIds->contains(account.id)) continue;
    if (account.status == AccountStatus::error) {
      QString text = account.label + u" can\u2019t sync"_s;
      // A missing and an empty error read the same: "Work can't sync." With one it is "Work can't
      // sync: timeout", and the error's words end the line as they came.
      if (account.lastError && !account.lastError->isEmpty())
        text += u": "_s + *account.lastError;
      else
        text += u'.';
      issues.append({account.id, kSyncProblem, text});
    } else if (account.status == AccountStatus::reauthRequired) {
      issues.append({account.id, kKeyOff, account.label + u" needs you to sign in again."_s});
    }
  }
  return issues;
}

AccountIssuesBanner::AccountIssuesBanner(state::Scope& scope,
                                         std::optional<QSet<QString>> accountIds, QWidget* parent)
    : QWidget(parent), scope_(scope), accountIds_(std::move(accountIds)) {
  setObjectName(u"accountIssuesBanner"_s);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  lines_ = new QVBoxLayout(this);
  lines_->setContentsMargins(12, 6, 8, 6);
  lines_->setSpacing(0);
  subs_ += scope_.listen(
      accountsProvider, [this](const auto&) { render_.request(); }, false,
      [this](std::exception_ptr) { render_.request(); });
  render();
}

void AccountIssuesBanner::render() {
  const QList<AccountIssue> issues = accountIssues(currentAccounts(scope_), accountIds_);
  // Account changes that leave the issues equal keep the lines, and with them the focus on a Fix
  // button. An empty list goes on regardless: the first render starts from an empty shownIssues_
  // and still has to reach hide().
  if (issues == shownIssues_ && !issues.isEmpty()) return;
  shownIssues_ = issues;
  // takeAt() hands over the layout item alone; the line widget is still a child of the banner and
  // would stay on screen if not deleted.
  while (QLayoutItem* item = lines_->takeAt(0)) {
    delete item->widget();
    delete item->layout();
    delete item;
  }
  if (issues.isEmpty()) {
    hide();
    return;
  }
  const ui::Theme& theme = ui::activeTheme();
  for (const AccountIssue& issue : issues) {
    auto* line = new QWidget(this);
    line->setObjectName(u"issue:"_s + issue.accountId);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new ui::IconView(issue.icon, 20, &ui::ColorScheme::error, line), 0,
                   Qt::AlignVCenter);
    // The account's last error comes from the server: plain text only.
    auto* text = new ui::TextLabel(issue.text, theme.text.bodySmall, line);
    text->setObjectName(u"issueText"_s);
    text->setColor(&ui::ColorScheme::onSurface);
    text->setMaxLines(2);
    row->addWidget(text, 1, Qt::AlignVCenter);
    auto* fix = new QPushButton(u"Fix"_s, line);
    fix->setObjectName(u"issueFix"_s);
    ui::setButtonVariant(fix, ui::ButtonVariant::Text);
    connect(fix, &QPushButton::clicked, this, [this, id = issue.accountId] {
      // On top of the list, so Back returns to it.
      scope_.read(routerProvider)->push(Routes::editAccount(id)).detach();
    });
    row->addWidget(fix, 0, Qt::AlignVCenter);
    lines_->addWidget(line);
  }
  show();
}

void AccountIssuesBanner::paintEvent(QPaintEvent*) {
  const ui::ColorScheme& c = ui::activeTheme().colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ui::ThemeColor(&ui::ColorScheme::error, 0.25).resolve(), 1));
  // Blended into one opaque colour, so what lies behind the banner does not show through the tint.
  p.setBrush(over(c.error, 0.08, c.surface));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

}  // namespace qp
