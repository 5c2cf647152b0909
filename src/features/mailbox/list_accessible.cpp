/*
 * Gives screen readers a tree of nodes for a message list, including the entries that are no
 * widgets. A factory builds the list node for a view; that node makes an entry node the first time
 * a child is asked for and keeps its id in a static table, per view and key. Message nodes store
 * no row but look it up by id on each question, so they follow their message when it moves. The
 * notify functions send events about these nodes and return at once when nobody listens, while
 * pruning drops nodes whose entry is gone.
 */
#include "features/mailbox/list_accessible.h"

#include "features/mailbox/list_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

using Kind = MessageListModel::Kind;

// Empty until setAccessibleEventObserver fills it; an empty function tests false, which
// listening() and send() rely on.
std::function<void(QAccessibleEvent*)>& observer() {
  static std::function<void(QAccessibleEvent*)> o;
  return o;
}

// A reader is there to hear: only then are nodes made for events.
bool listening() {
  return QAccessible::isActive() || observer();
}

// The observer hears the event even when no platform reader is active; Qt is told only when one
// is.
void send(QAccessibleEvent* event) {
  if (observer()) observer()(event);
  if (QAccessible::isActive()) QAccessible::updateAccessibility(event);
}

class ListAccessible;

// One entry that is no widget: a message row, a section or a skeleton row.
class EntryAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  // The key is a message id for a message and # plus the row number for anything else, as
  // ListAccessible::child() builds it; row() depends on that form.
  EntryAccessible(MessageListView* view, QString key, Kind kind)
      : object_(view), key_(std::move(key)), kind_(kind) {}

  // Turns false by itself once the view is gone or the message has left the model, since both are
  // looked up afresh.
  bool isValid() const override { return view() && row() >= 0; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view() ? view()->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return view() ? QAccessible::queryAccessibleInterface(view()) : nullptr;
  }
  QAccessibleInterface* child(int index) const override;
  // The checkbox counts as a child only in selection mode, so the answer changes with the mode
  // without the node being remade.
  int childCount() const override {
    return kind_ == Kind::message && view() && view()->selectionMode() ? 1 : 0;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && child == checkbox() ? 0 : -1;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || !view()) return {};
    const int r = row();
    if (r < 0) return {};
    const auto& e = view()->listModel()->entry(r);
    switch (kind_) {
      case Kind::message:
        return rowLabel(*e.message, view()->lookups(), view()->rowContext());
      case Kind::section:
        return e.title;
      case Kind::skeleton:
        // Only the first skeleton row has a name, so the loading text is not repeated for each
        // placeholder.
        return e.index == 0 ? u"Loading messages"_s : QString();
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const int r = row();
    if (!view() || r < 0) return {};
    // visualRect is relative to the viewport while readers want screen coordinates; only the
    // corner needs mapping, the size stays.
    const QRect local = view()->visualRect(view()->listModel()->index(r));
    return QRect(view()->viewport()->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override {
    switch (kind_) {
      case Kind::section:
        return QAccessible::Heading;
      default:
        return QAccessible::ListItem;
    }
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!view()) return s;
    const int r = row();
    // A missing row gets an empty rectangle, which intersects nothing, so it is reported as
    // offscreen.
    const QRect local = r < 0 ? QRect() : view()->visualRect(view()->listModel()->index(r));
    s.offscreen = !local.intersects(view()->viewport()->rect());
    if (kind_ == Kind::message) {
      s.selectable = true;
      s.focusable = true;
      s.selected = view()->isSelected(key_) || view()->isCurrent(key_);
    }
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // Only message rows offer actions; for a section or a skeleton the null below tells Qt there
    // are none.
    if (type == QAccessible::ActionInterface && kind_ == Kind::message)
      return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  QStringList actionNames() const override {
    // Press comes first and stays even when the message is gone; the row's own actions follow
    // under their labels, which doAction matches against.
    QStringList names{pressAction()};
    if (const MessageSummary* m = message())
      for (const RowAction& a : rowActionsFor(*m)) names << a.label;
    return names;
  }
  QString localizedActionDescription(const QString& name) const override { return name; }
  void doAction(const QString& name) override {
    // Borrowed from the model's entry, so it must not be read after tap or runRowAction, which may
    // change the list; both branches return right after the call.
    const MessageSummary* m = message();
    if (!m || !view()) return;
    if (name == pressAction()) {
      view()->tap(key_);
      return;
    }
    // The actions are worked out again from the message as it is now, so a label that no longer
    // applies matches nothing and is ignored.
    for (const RowAction& a : rowActionsFor(*m))
      if (a.label == name) {
        view()->runRowAction(key_, a);
        return;
      }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  const QString& key() const { return key_; }
  // Not a plain cast: while the view is being destroyed it is no longer a MessageListView.
  MessageListView* view() const { return qobject_cast<MessageListView*>(object_.data()); }
  // A message is found by id wherever it has moved. For other kinds the number is cut from the
  // key, #12 giving 12, and holds only while row 12 exists and still has the same kind; otherwise
  // the answer is -1. The bound is tested first so that entry() is asked only for a row below the
  // count.
  int row() const {
    if (!view()) return -1;
    if (kind_ == Kind::message) return view()->listModel()->rowOf(key_);
    const int r = key_.mid(1).toInt();
    return r < view()->listModel()->rowCount() && view()->listModel()->entry(r).kind == kind_ ? r
                                                                                         : -1;
  }
  const MessageSummary* message() const {
    const int r = kind_ == Kind::message ? row() : -1;
    return r < 0 ? nullptr : view()->listModel()->entry(r).message.get();
  }
  QAccessibleInterface* checkbox() const;

 private:
  QPointer<QObject> object_;
  QString key_;
  Kind kind_;
  // Id of the checkbox node, 0 until it is first asked for; mutable because const queries create
  // it.
  mutable QAccessible::Id checkbox_ = 0;
};

// The checkbox of a row in selection mode.
class CheckboxAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  explicit CheckboxAccessible(EntryAccessible* row) : row_(row) {}
  // Leaving selection mode makes the checkbox invalid even though its row stays.
  bool isValid() const override { return row_->isValid() && row_->view()->selectionMode(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return row_->window(); }
  QAccessibleInterface* parent() const override { return row_; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name ? u"Select message"_s : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  // The checkbox reports the area of the whole row, not a smaller box within it.
  QRect rect() const override { return row_->rect(); }
  QAccessible::Role role() const override { return QAccessible::CheckBox; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.checkable = true;
    s.checked = row_->view() && row_->view()->isSelected(row_->key());
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
  }
  QStringList actionNames() const override { return {toggleAction()}; }
  void doAction(const QString& name) override {
    if (name == toggleAction() && row_->view()) row_->view()->toggle(row_->key());
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  EntryAccessible* row_;
};

QAccessibleInterface* EntryAccessible::checkbox() const {
  if (kind_ != Kind::message) return nullptr;
  // Registered on first use and found by id from then on, so repeated questions give the same
  // node; indexOfChild compares pointers and needs that.
  if (!checkbox_)
    checkbox_ = QAccessible::registerAccessibleInterface(
        new CheckboxAccessible(const_cast<EntryAccessible*>(this)));
  return QAccessible::accessibleInterface(checkbox_);
}

QAccessibleInterface* EntryAccessible::child(int index) const {
  return index == 0 && childCount() == 1 ? checkbox() : nullptr;
}

// The nodes made so far, per view: message rows by id, other entries by row.
// Keyed by the view as an object: the view may be half destroyed when its nodes go.
QHash<const QObject*, QHash<QString, QAccessible::Id>>& nodes() {
  static QHash<const QObject*, QHash<QString, QAccessible::Id>> all;
  return all;
}

void dropNode(QAccessible::Id id) {
  if (QAccessibleInterface* node = QAccessible::accessibleInterface(id)) {
    if (auto* entry = dynamic_cast<EntryAccessible*>(node))
      if (QAccessibleInterface* box = entry->child(0)) QAccessible::deleteAccessibleInterface(
          QAccessible::uniqueId(box));
  }
  QAccessible::deleteAccessibleInterface(id);
}

class ListAccessible final : public QAccessibleWidget {
 public:
  explicit ListAccessible(MessageListView* view) : QAccessibleWidget(view, QAccessible::List) {}
  ~ListAccessible() override {
    for (QAccessible::Id id : nodes().take(object())) dropNode(id);
  }

  MessageListView* list() const { return static_cast<MessageListView*>(widget()); }

  int childCount() const override { return list()->listModel()->rowCount(); }
  QAccessibleInterface* child(int index) const override {
    MessageListView* view = list();
    if (index < 0 || index >= view->listModel()->rowCount()) return nullptr;
    const auto& e = view->listModel()->entry(index);
    // An entry with a widget of its own is described by that widget's node and never enters the
    // table.
    if (QWidget* widget = view->entryWidget(index)) return QAccessible::queryAccessibleInterface(widget);
    const QString key = e.kind == Kind::message ? e.message->id : u'#' + QString::number(index);
    auto& made = nodes()[view];
    if (auto it = made.constFind(key); it != made.constEnd()) {
      QAccessibleInterface* node = QAccessible::accessibleInterface(*it);
      // A kept node is reused only if its role still fits and its own lookup leads back to this
      // index. Say #3 was made for a section and row 3 is now a skeleton: the node says Heading
      // where ListItem is wanted, so it is dropped and a new one is registered under the same key.
      if (node && node->role() == (e.kind == Kind::section ? QAccessible::Heading
                                                           : QAccessible::ListItem) &&
          static_cast<EntryAccessible*>(node)->row() == index)
        return node;
      dropNode(*it);
      made.remove(key);
    }
    const QAccessible::Id id =
        QAccessible::registerAccessibleInterface(new EntryAccessible(view, key, e.kind));
    made.insert(key, id);
    return QAccessible::accessibleInterface(id);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    // Widget entries are recognised by their QObject. Entry nodes have a null object(), which
    // matches no widget, so they fall through and answer with their own row.
    for (int i = 0; i < childCount(); ++i)
      if (QWidget* w = list()->entryWidget(i); w && child->object() == w) return i;
    if (const auto* entry = dynamic_cast<const EntryAccessible*>(child)) return entry->row();
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // Readers pass screen coordinates while indexAt works in the viewport's; a point on no row
    // gives an invalid index and no child.
    const QPoint local = list()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = list()->indexAt(local);
    return index.isValid() ? child(index.row()) : nullptr;
  }
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
  // The cast rests on the class name matched here. Returning null leaves the object to Qt's other
  // factories.
  if (className == u"qp::MessageListView" && object && object->isWidgetType())
    return new ListAccessible(static_cast<MessageListView*>(object));
  return nullptr;
}

}  // namespace

void installMessageListAccessibility() {
  // A static initialiser runs once however many views call this, so the factory is not installed
  // twice.
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  Q_UNUSED(installed);
}

void notifyAccessibleFocus(MessageListView* view, const QString& id) {
  if (!listening()) return;
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
  const int row = view->listModel()->rowOf(id);
  if (!list || row < 0) return;
  // Unlike a selection change, focus makes the node if there is none yet, since it may land on a
  // row no reader has asked about.
  if (QAccessibleInterface* node = list->child(row)) {
    QAccessibleEvent focus(node, QAccessible::Focus);
    send(&focus);
  }
}

void notifyAccessibleSelection(MessageListView* view, const QStringList& ids) {
  if (!listening()) return;
  // Looked up without creating anything: a row that was never asked for has no node, and its
  // change is not announced.
  const auto made = nodes().constFind(view);
  if (made == nodes().constEnd()) return;
  for (const QString& id : ids) {
    auto node = made->constFind(id);
    if (node == made->constEnd()) continue;
    if (QAccessibleInterface* row = QAccessible::accessibleInterface(*node)) {
      QAccessible::State changed;
      // Marks which state changed, not its new value; a reader gets that from state(). Deselecting
      // a row therefore sends the same event.
      changed.selected = true;
      QAccessibleStateChangeEvent event(row, changed);
      send(&event);
    }
  }
}

namespace {

// A page of rows at most: beyond it, a reader re-reads the list once instead.
constexpr int kMaxRowEvents = 64;

// Has to build the same key as ListAccessible::child(), or the removal below would not find the
// node.
QString keyOf(MessageListView* view, int row) {
  const auto& e = view->listModel()->entry(row);
  return e.kind == Kind::message ? e.message->id : u'#' + QString::number(row);
}

}  // namespace

void notifyAccessibleRowsInserted(MessageListView* view, int first, int last) {
  if (!listening()) return;
  // Rows 0 to 63 are 64 entries and still get one event each; rows 0 to 64 are 65 and become a
  // single reorder.
  if (last - first + 1 > kMaxRowEvents) {
    notifyAccessibleReorder(view);
    return;
  }
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
  if (!list) return;
  for (int r = first; r <= last; ++r) {
    if (view->entryWidget(r)) continue;
    if (QAccessibleInterface* node = list->child(r)) {
      QAccessibleEvent created(node, QAccessible::ObjectCreated);
      send(&created);
    }
  }
}

// Call it while the model still has the rows first to last, because keyOf reads each entry to find
// its node. The loop ends early once the view has no nodes left.
void notifyAccessibleRowsRemoving(MessageListView* view, int first, int last) {
  if (!listening()) return;
  auto made = nodes().find(view);
  if (made == nodes().end()) return;
  // Only nodes a reader was given; each is told while its entry is still there, then dropped.
  for (int r = first; r <= last && !made->isEmpty(); ++r) {
    const auto node = made->find(keyOf(view, r));
    if (node == made->end()) continue;
    if (QAccessibleInterface* iface = QAccessible::accessibleInterface(*node);
        iface && iface->isValid()) {
      QAccessibleEvent destroyed(iface, QAccessible::ObjectDestroyed);
      send(&destroyed);
    }
    dropNode(*node);
    made->erase(node);
  }
}

void notifyAccessibleReorder(MessageListView* view) {
  if (!listening()) return;
  // Sent for the view itself, so no entry nodes have to be made for it.
  QAccessibleEvent reorder(view, QAccessible::ObjectReorder);
  send(&reorder);
}

// Passing an empty function takes the observer away again.
void setAccessibleEventObserver(std::function<void(QAccessibleEvent*)> o) {
  observer() = std::move(o);
}

// Runs even when nobody listens, because nodes made for an earlier reader still have to go.
void pruneAccessibleRows(MessageListView* view) {
  auto it = nodes().find(view);
  if (it == nodes().end()) return;
  for (auto node = it->begin(); node != it->end();) {
    // A key starting with # names a position, and positions may have shifted, so those nodes are
    // always dropped and made again on request. A message node goes only when its id is no longer
    // in the model.
    const bool gone = node.key().startsWith(u'#') || view->listModel()->rowOf(node.key()) < 0;
    if (gone) {
      dropNode(*node);
      // erase returns the next position, so only the other branch advances the iterator.
      node = it->erase(node);
    } else {
      ++node;
    }
  }
}

}  // namespace qp
