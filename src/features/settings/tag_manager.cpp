/*
 * Shows the tags as a list of draggable cards and runs the dialogs that create, edit and delete a
 * tag. Changes go through the tags notifier; the page listens to the tags and counts providers and
 * asks for a merged redraw when either changes. A redraw keeps the cards whose visible data is
 * unchanged and builds new ones for the rest. The editor is a coroutine: it shows the dialog, then
 * attaches its content to the dialog's buttons, then waits for the close and reads the saved tag
 * from a shared slot. The dialog closes with the saved code only after the request has succeeded.
 */
#include "features/settings/tag_manager.h"

#include "core/api/api_exception.h"
#include "core/format/describe_error.h"
#include "core/providers/counts_controller.h"
#include "core/providers/tags_controller.h"
#include "core/router/route_table.h"
#include "core/theme/colors.h"
#include "core/widgets/color_picker.h"
#include "core/widgets/components.h"
#include "core/widgets/feedback.h"
#include "core/widgets/form_field.h"
#include "core/widgets/settings_blocks.h"
#include "features/settings/settings_kit.h"
#include "platform/ui/focus_keeper.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/mnemonics.h"
#include "platform/ui/overlays.h"
#include "platform/ui/surface.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

namespace qp {

using namespace kit;

// A missing count is not the same as zero: without one the text makes no claim about mail, while a
// total of 0 reads "0 messages". A total of 12 with 3 unread reads "12 messages · 3 unread"; a
// total of 1 with none unread is just "1 message".
QString describeTagCount(const std::optional<UnreadCount>& count) {
  if (!count) return QStringLiteral("Shared by all accounts");
  QString text = count->total == 1 ? QStringLiteral("1 message")
                                   : QString::number(count->total) + u" messages";
  if (count->unread >= 1) text += u" \u00b7 " + QString::number(count->unread) + u" unread";
  return text;
}

// Unlike the card's subtitle, an unknown count and a count of zero share one text here, so the
// question never names a number that isn't known.
QString tagDeleteMessage(const std::optional<UnreadCount>& count) {
  if (!count || count->total == 0) return QStringLiteral("The tag is removed. No mail is deleted.");
  if (count->total == 1) return QStringLiteral("Removes the tag from 1 message; no mail is deleted.");
  return u"Removes the tag from " + QString::number(count->total) +
         u" messages; no mail is deleted.";
}

// Returns the message to show, or nothing when the name may be used. The name must arrive trimmed,
// since a name of spaces alone is not empty. Case is ignored, so "Work" clashes with "work". The
// tag being edited is skipped by its id; with no id, as for a new tag, the comparison skips none.
std::optional<QString> validateTagName(const QString& name, const QList<Tag>& tags,
                                       const std::optional<QString>& editedId) {
  if (name.isEmpty()) return QStringLiteral("Enter a name");
  // The size counts UTF-16 units, as the name field's own limit of 64 does, so an emoji may use up
  // two or more.
  if (name.size() > 64) return QStringLiteral("At most 64 characters");
  for (const Tag& t : tags)
    if (t.id != editedId && t.name.toLower() == name.toLower())
      return QStringLiteral("A tag with this name exists");
  return std::nullopt;
}

// ---- the tag dialog --------------------------------------------------------------------------

namespace {

// The close code that means a tag was saved. Cancel closes with 0, and the editor reads its answer
// only on this code.
constexpr int kSaved = 1;

// Gives an empty list while the tags have no value. The duplicate check then finds nothing, and a
// taken name shows up only as the server's conflict answer.
QList<Tag> tagList(state::Scope& scope) {
  const auto value = scope.read(tagsProvider);
  return value.current() ? *value.current() : QList<Tag>{};
}

// The form inside the dialog, with the request that saves it. Without a tag it creates one,
// otherwise it edits the given one. Its buttons belong to the dialog, so attach() has to run once
// that is shown.
class TagDialogContent final : public QWidget {
 public:
  TagDialogContent(state::Scope& scope, std::optional<Tag> tag)
      : scope_(scope), tag_(std::move(tag)) {
    setFixedWidth(400);
    // While a save runs the name is off: the focus waits here, not on the first swatch.
    keeper_ = new ui::FocusKeeper(this);
    if (tag_) {
      color_ = parseHexColor(tag_->color);
    } else {
      // A new tag starts with a palette colour chosen in view of those the other tags already use.
      QStringList used;
      for (const Tag& t : tagList(scope_)) used << t.color;
      color_ = nextPaletteColor(used).color;
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    name_ = new FormField(QStringLiteral("Name"), std::nullopt, this);
    name_->setObjectName(QStringLiteral("tagNameField"));
    name_->edit()->setMaxLength(64);
    name_->edit()->setText(tag_ ? tag_->name : QString());
    column->addWidget(name_);
    column->addWidget(makeText(QStringLiteral("Color"), QStringLiteral("label"), this, true));
    // The callback uses picker_, which is assigned only when this constructor call returns, so it
    // can serve later picks but not a call made during construction.
    picker_ = new SoftColorPicker(
        color_,
        [this](const QColor& c) {
          color_ = c;
          picker_->setSelected(c);
          renderPreview();
        },
        32, {}, this);
    picker_->setObjectName(QStringLiteral("tagColorPicker"));
    column->addWidget(picker_);
    preview_ = new QWidget(this);
    auto* row = new QHBoxLayout(preview_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    column->addWidget(preview_);
    // The first preview is drawn by hand: the name was set before textChanged was connected. It
    // needs the name field, the colour and the row's layout in place.
    renderPreview();
    // An error speaks of the text as it was, so the first edit takes it away.
    connect(name_->edit(), &QLineEdit::textChanged, this, [this] {
      name_->setError(std::nullopt);
      renderPreview();
    });
    connect(name_->edit(), &QLineEdit::returnPressed, this, [this] { save(); });
  }
  // Finds the dialog's buttons by their label, so saveLabel must be the text given to the dialog.
  // If there is no panel, both pointers stay null and the later uses check for that.
  void attach(ui::OverlayHandle dialog, const QString& saveLabel) {
    dialog_ = dialog;
    if (QWidget* panel = dialog.panel())
      for (auto* b : panel->findChildren<QPushButton*>()) {
        if (ui::literalText(b) == saveLabel) save_ = b;
        if (ui::literalText(b) == u"Cancel") cancel_ = b;
      }
    if (save_) {
      // The button was declared with the saved code as its result. Its click handlers are dropped
      // so that a click starts save() and the dialog stays open until the request has ended.
      QObject::disconnect(save_, &QPushButton::clicked, nullptr, nullptr);
      connect(save_, &QPushButton::clicked, this, [this] { save(); });
    }
    name_->edit()->setFocus();
  }
  // Outlives the content, which goes with the dialog.
  std::shared_ptr<std::optional<Tag>> result = std::make_shared<std::optional<Tag>>();

 private:
  void renderPreview() {
    // The whole row goes, its stretch too: a stretch left behind would push the next row right.
    auto* layout = static_cast<QHBoxLayout*>(preview_->layout());
    // takeAt() returns null once the row is empty. A layout item does not own its widget, so both
    // are deleted; for the stretch widget() is null, and deleting null does nothing.
    while (QLayoutItem* item = layout->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    const QString trimmed = name_->text().trimmed();
    // A throwaway tag for the two chips: an empty name is shown as "Tag", and nothing here is ever
    // saved.
    const Tag shown{.id = QStringLiteral("preview"),
                    .name = trimmed.isEmpty() ? QStringLiteral("Tag") : trimmed,
                    .color = toHex(color_),
                    .sortOrder = 0,
                    .createdAt = Timestamp::fromMSecsSinceEpoch(0)};
    layout->addWidget(makeText(QStringLiteral("Preview"), QStringLiteral("small"), preview_, true));
    auto* big = new TagChip(shown, false, {}, {}, preview_);
    big->setObjectName(QStringLiteral("previewChip"));
    layout->addWidget(big);
    layout->addWidget(new TagChip(shown, true, {}, {}, preview_));
    layout->addStretch(1);
  }
  void setBusy(bool busy) {
    busy_ = busy;
    name_->edit()->setEnabled(!busy);
    if (cancel_) cancel_->setEnabled(!busy);
    if (save_) setButtonBusy(save_, busy);
  }
  // Checks the trimmed name locally, locks the form, then sends the request. Success closes the
  // dialog; failure unlocks it and puts the message under the name, with the input kept.
  void save() {
    if (busy_) return;
    const QString name = name_->text().trimmed();
    // Passing the tag's own id lets it keep its name, or change only the case of it.
    if (const auto message = validateTagName(name, tagList(scope_),
                                             tag_ ? std::optional(tag_->id) : std::nullopt)) {
      name_->setError(*message);
      return;
    }
    setBusy(true);
    name_->setError(std::nullopt);
    const QString color = toHex(color_);
    auto* tags = scope_.notifier(tagsProvider).get();
    // An edit sends just what differs, with an empty optional for an unchanged field: renaming
    // "Work" to "Jobs" in the same colour passes the new name and no colour. With no change at all
    // updateTag() still runs, with both empty.
    Future<Tag> saving = [&] {
      if (!tag_) return tags->create(name, color);
      const std::optional<QString> newName =
          name == tag_->name ? std::nullopt : std::optional<QString>(name);
      // The stored colour is upper-cased first, so "#ff8800" and "#FF8800" do not count as a
      // change.
      const std::optional<QString> newColor =
          color == tag_->color.toUpper() ? std::nullopt : std::optional<QString>(color);
      return tags->updateTag(tag_->id, newName, newColor);
    }();
    // The callback gets its own copy of the handle, because this widget and its dialog_ member go
    // when the dialog does.
    ui::OverlayHandle dialog = dialog_;
    saving
        .then(this,
              [this, dialog](const Tag& saved) {
                *result = saved;
                // The result must be filled before this: closing wakes showTagEditor(), which
                // reads it.
                dialog.close(kSaved);
              })
        .onError(this,
                 [this](std::exception_ptr e) {
                   // Unlocking comes first, as a disabled field cannot take the focus given to it
                   // below.
                   setBusy(false);
                   QString message = describeError(e);
                   try {
                     // Rethrowing is how the type behind the exception_ptr is found. Errors other
                     // than a conflict keep the general message. A conflict is possible despite
                     // the local check, for instance when another device has just used the name.
                     std::rethrow_exception(e);
                   } catch (const ApiException& api) {
                     if (api.code() == u"conflict")
                       message = QStringLiteral("A tag with this name exists");
                   } catch (...) {
                   }
                   name_->setError(message);
                   keeper_->focus(name_->edit());  // the field the message is about
                 })
        .detach();
  }

  state::Scope& scope_;
  std::optional<Tag> tag_;
  QColor color_;
  FormField* name_;
  SoftColorPicker* picker_;
  ui::FocusKeeper* keeper_;
  QWidget* preview_;
  // Null until attach() has found them, and again once the dialog has deleted them.
  QPointer<QPushButton> save_;
  QPointer<QPushButton> cancel_;
  ui::OverlayHandle dialog_;
  bool busy_ = false;
};

}  // namespace

// Ends with the saved tag, or with nothing when the dialog closes in another way. Failed requests
// don't end it, since the dialog stays open for another try.
Future<std::optional<Tag>> showTagEditor(QWidget* context, state::Scope& scope,
                                         std::optional<Tag> tag) {
  const bool isNew = !tag;
  auto* content = new TagDialogContent(scope, std::move(tag));
  const QString saveLabel = isNew ? QStringLiteral("Create") : QStringLiteral("Save");
  ui::DialogSpec spec;
  spec.title = isNew ? QStringLiteral("New tag") : QStringLiteral("Edit tag");
  spec.content = content;
  spec.buttons = {{QStringLiteral("Cancel"), ui::ButtonVariant::Text, 0},
                  {saveLabel, ui::ButtonVariant::Filled, kSaved}};
  const ui::OverlayHandle dialog = ui::showDialog(context, std::move(spec));
  // Only now do the buttons exist for attach() to find.
  content->attach(dialog, saveLabel);
  // Taken before the wait, because content is gone by the time the dialog has closed and must not
  // be touched after it.
  std::shared_ptr<std::optional<Tag>> answer = content->result;
  auto closed = dialog.closed();
  const int result = co_await closed;
  if (result != kSaved) co_return std::nullopt;
  co_return *answer;
}

// ---- TagTile ---------------------------------------------------------------------------------

TagTile::TagTile(const Tag& tag, const std::optional<UnreadCount>& count, QWidget* parent)
    : ReorderCard(tag.id, parent), tag_(tag), count_(count) {
  // The texts and colours are set once, here. When shows() says they no longer match, the page
  // builds a new tile instead of updating this one.
  setObjectName(u"tagTile_" + tag.id);
  setAccessibleName(u"Edit tag " + tag.name);
  const ui::Theme& t = ui::activeTheme();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 10, 4, 10);
  row->setSpacing(16);
  const QColor color = parseHexColor(tag.color);
  auto* circle = new ui::Surface(ui::ThemeColor(color), 18, this);
  circle->setObjectName(QStringLiteral("tagCircle"));
  circle->setFixedSize(36, 36);
  auto* icon = new ui::IconView(glyph::label, 20, ui::ThemeColor(onColor(color)), circle);
  icon->setObjectName(QStringLiteral("tagIcon"));
  // Centres the icon in the circle: (36 - 20) / 2 = 8 on each side.
  icon->setGeometry(8, 8, 20, 20);
  row->addWidget(circle, 0, Qt::AlignVCenter);
  auto* column = new QVBoxLayout();
  column->setSpacing(0);
  auto* name = new ui::TextLabel(tag.name, t.text.titleMedium, this);
  name->setSingleLine(true);
  name->setColor(&ui::ColorScheme::onSurface);
  column->addWidget(name);
  auto* counts = makeText(describeTagCount(count), QStringLiteral("small"), this, true);
  counts->setObjectName(QStringLiteral("tagCountText"));
  column->addWidget(counts);
  row->addLayout(column, 1);
  const auto iconButton = [this](ui::Icon glyph, const QString& tip, const QString& name) {
    auto* b = ui::iconButton(glyph, tip, this, {.size = 40, .iconSize = 22, .pointing = true});
    b->setObjectName(name);
    return b;
  };
  auto* mail = iconButton(glyph::inbox, u"Show mail tagged " + tag.name, QStringLiteral("showMailButton"));
  connect(mail, &QToolButton::clicked, this, &TagTile::showMail);
  row->addWidget(mail);
  auto* remove = iconButton(glyph::deleteOutline, u"Delete " + tag.name, QStringLiteral("deleteTagButton"));
  connect(remove, &QToolButton::clicked, this, &TagTile::deleteRequested);
  row->addWidget(remove);
  addHandle(row, tag.name);
}

// Compares only what the tile draws, so a changed sort order alone keeps the tile. The id is left
// to the caller, which looks the tile up by it. A count going from missing to zero is a
// difference, as the subtitle changes.
bool TagTile::shows(const Tag& tag, const std::optional<UnreadCount>& count) const {
  return tag.name == tag_.name && tag.color == tag_.color && count == count_;
}

// ---- TagManagerScreen ------------------------------------------------------------------------

TagManagerScreen::TagManagerScreen(state::Scope& scope, QWidget* parent)
    : CardListPage(parent), scope_(scope) {
  setObjectName(QStringLiteral("tagManagerScreen"));
  setFrame(buildPageFrame(this, scope_, QStringLiteral("Tags")));
  auto* fab = makeButton(QStringLiteral("New tag"), QStringLiteral("filled"), this, ui::Icon::Add,
                         QStringLiteral("newTagFab"));
  connect(fab, &QPushButton::clicked, this, [this] { showTagEditor(this, scope_).detach(); });
  // Has to come before the first render(), which shows or hides this button.
  setFloatingButton(fab);
  subs_ += scope_.listen(tagsProvider, [this](const auto&) { render_.request(); });
  subs_ += scope_.listen(countsProvider, [this](const auto&) { render_.request(); });
  render();
}

// Ends the subscriptions first, so that no listener can ask for a redraw while the members are
// being destroyed.
TagManagerScreen::~TagManagerScreen() {
  subs_.clear();
}

void TagManagerScreen::render() {
  if (dragging()) return;  // the list follows the drop
  const auto value = scope_.read(tagsProvider);
  const QList<Tag>* tags = value.current();
  tiles_.clear();
  // Hidden while loading, on an error without tags and on the empty page, which has a create
  // button of its own.
  floatingButton()->setVisible(tags && !tags->isEmpty());
  if (tags && tags->isEmpty()) {
    auto* create = makeButton(QStringLiteral("Create a tag"), QStringLiteral("filled"), nullptr,
                              ui::Icon::Add, QStringLiteral("createTagButton"));
    connect(create, &QPushButton::clicked, this, [this] { showTagEditor(this, scope_).detach(); });
    showBody(new EmptyState(glyph::labelOutline, QStringLiteral("No tags yet"),
                            QStringLiteral("Tags work like folders, except that a mail can have "
                                           "several \u2014 and they work across all your "
                                           "accounts."),
                            create));
  } else if (!tags && value.hasError()) {
    // Reached only without a list: if tags are still at hand when an error arrives, they stay on
    // screen. Retrying invalidates the provider, so the tags are loaded afresh.
    showBody(new ErrorView(value.error, [this] { scope_.invalidate(tagsProvider); }));
  } else if (!tags) {
    showBody(new LoadingView);
  } else {
    const auto counts = scope_.read(countsProvider);
    QList<ReorderCard*> cards;
    for (const Tag& tag : *tags) {
      std::optional<UnreadCount> count;
      // The contains() check keeps a tag without an entry apart from one with zero messages;
      // value() alone would return a default count for both.
      if (counts.current() && counts.current()->tags.contains(tag.id))
        count = counts.current()->tags.value(tag.id);
      TagTile* tile = shownCard<TagTile>(tag.id);
      if (tile && tile->shows(tag, count)) {
        // A reused tile still gets the newest tag, since shows() ignores fields such as the sort
        // order and the handlers below read tile->tag() when they run.
        tile->setTag(tag);
      } else {
        tile = new TagTile(tag, count);
        // Connected only for new tiles; connecting a reused one again would open the editor twice.
        // The tile is the sender, so the captured pointer is valid whenever this runs.
        connect(tile, &TagTile::opened, this,
                [this, tile] { showTagEditor(this, scope_, tile->tag()).detach(); });
        connect(tile, &TagTile::showMail, this,
                [this, id = tag.id] { scope_.read(routerProvider)->go(Routes::tag(id)); });
        connect(tile, &TagTile::deleteRequested, this,
                [this, tile] { remove(tile->tag(), tile->count()); });
      }
      cards.append(tile);
      tiles_.append(tile);
    }
    showCards(QStringLiteral("Tags are shared by all your accounts and appear on all your "
                             "devices. Drag the handle to change their order in the sidebar."),
              cards);
  }
  placeFloatingButton();
}

// Asks, deletes, then reports. The tag is copied into the callbacks because the reference comes
// from a tile, which a redraw may replace while the question is open. The page may be left in the
// meantime too, so each step checks that it is still shown.
void TagManagerScreen::remove(const Tag& tag, const std::optional<UnreadCount>& count) {
  QPointer<TagManagerScreen> self(this);
  confirm(this, u"Delete the tag \u201c" + tag.name + u"\u201d?", tagDeleteMessage(count),
          QStringLiteral("Delete tag"), true)
      .then(this,
            [self, tag](bool yes) {
              // Leaving the page before the answer counts as a no: nothing is deleted.
              if (!yes || !isShown(self)) return;
              self->scope_.notifier(tagsProvider)
                  ->deleteTag(tag.id)
                  .then(self.data(),
                        [self, name = tag.name] {
                          if (isShown(self))
                            showSnack(self, u"Tag \u201c" + name + u"\u201d deleted");
                        })
                  .onError(self.data(),
                           [self, id = tag.id](std::exception_ptr e) {
                             if (!isShown(self)) return;
                             // The tag is back: so is the focus, on the Delete it left.
                             self->render();
                             // Works because the redraw above ran directly and not through
                             // render_: the card has to exist before it can take the focus.
                             self->focusCard(id, QStringLiteral("deleteTagButton"));
                             showErrorSnack(self, e);
                           })
                  .detach();
            })
      .detach();
}

// Passes both positions on unchanged, so the caller and reorder() must agree on whether "to"
// counts the moved card. The returned future lets the caller follow the request to its end.
Future<void> TagManagerScreen::sendOrder(int from, int to) {
  return scope_.notifier(tagsProvider)->reorder(from, to);
}

}  // namespace qp
