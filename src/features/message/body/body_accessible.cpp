/*
 * Presents a mail body to assistive technology as a read-only document whose children are its
 * links. installBodyAccessible marks the widget with a property, and the factory builds a BodyNode
 * for marked widgets only. A BodyNode keeps no text of its own: it looks up the AccessibleBodyText
 * behind the widget for each query and turns widget coordinates into screen ones. Link nodes are
 * made on demand, hold a position in the link list, and are dropped once child() sees a new
 * generation.
 */
#include "features/message/body/body_accessible.h"

#include "features/message/body/body_interaction.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>

namespace qp {

using namespace Qt::Literals::StringLiterals;

namespace {

const char* const kBodyProperty = "qpSelectableBody";

// Looks the source up anew on each call, so no node holds a pointer to an interaction that has
// gone. The interaction wins over the widget itself; null means that neither offers a body, and
// callers then answer with empty values.
AccessibleBodyText* bodyTextOf(QWidget* widget) {
  if (!widget) return nullptr;
  if (BodyInteraction* interaction = BodyInteraction::of(widget)) return interaction;
  return dynamic_cast<AccessibleBodyText*>(widget);
}

QRect toScreen(const QWidget* widget, const QRect& local) {
  // An empty box stays empty instead of becoming a zero-sized one somewhere on the screen.
  return local.isEmpty() ? QRect() : QRect(widget->mapToGlobal(local.topLeft()), local.size());
}

// One link of the body, known by its position in document order. It has no QObject, so BodyNode
// registers it and deletes it by id. The position can outlast the link it was made for, so what
// reads the body checks isValid() first.
class LinkNode final : public QAccessibleInterface,
                       public QAccessibleActionInterface,
                       public QAccessibleHyperlinkInterface {
 public:
  LinkNode(QAccessibleInterface* body, QWidget* widget, int position)
      : body_(body), widget_(widget), position_(position) {}

  // Holds while the widget lives and still has a link at this position: with 3 links left,
  // position 3 is no longer valid.
  bool isValid() const override {
    const AccessibleBodyText* text = bodyText();
    return text && position_ < text->bodyLinkCount();
  }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return body_->window(); }
  QAccessibleInterface* parent() const override { return body_; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessible::Role role() const override { return QAccessible::Link; }

  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    if (t == QAccessible::Name) return bodyText()->bodyLinkText(position_);
    // Where it goes, as a browser's link reads its address.
    if (t == QAccessible::Value) return bodyText()->bodyLinkAddress(position_);
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}

  QAccessible::State state() const override {
    QAccessible::State s;
    s.focusable = true;
    s.linked = true;
    s.readOnly = true;
    // isValid() stands first because it also proves that the widget and its body are there for the
    // two checks after it.
    s.focused = isValid() && widget_->hasFocus() && bodyText()->bodyFocusedLink() == position_;
    return s;
  }

  QRect rect() const override {
    return isValid() ? toScreen(widget_, bodyText()->bodyLinkRect(position_)) : QRect();
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // A void pointer carries no type, so each interface has to be handed out as its own base of
    // this object; a plain this would point at the wrong one.
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    if (type == QAccessible::HyperlinkInterface)
      return static_cast<QAccessibleHyperlinkInterface*>(this);
    return nullptr;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction() && isValid()) bodyText()->activateBodyLink(position_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {u"Return"_s}; }

  // The hyperlink: its text, its address and where it stands in the document's text.
  QString anchor() const override { return text(QAccessible::Name); }
  QString anchorTarget() const override { return text(QAccessible::Value); }
  int startIndex() const override {
    return isValid() ? bodyText()->bodyLinkRange(position_).first : -1;
  }
  int endIndex() const override {
    return isValid() ? bodyText()->bodyLinkRange(position_).second : -1;
  }

 private:
  AccessibleBodyText* bodyText() const { return bodyTextOf(widget_); }

  // Not owned. The body's node deletes its link nodes when it is destroyed, so it is there for as
  // long as they are.
  QAccessibleInterface* body_;
  QPointer<QWidget> widget_;
  int position_;
};

class BodyNode final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit BodyNode(QWidget* canvas) : QAccessibleWidget(canvas, QAccessible::Document) {}
  // The link nodes sit in Qt's accessibility cache and point back at this node, so they have to go
  // before it does.
  ~BodyNode() override { dropLinks(); }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text t) const override {
    // A name set on the widget wins; the fixed one fills in when there is none.
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
      return kBodyDocumentName.toString();
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.selectableText = true;
    s.multiLine = true;
    return s;
  }

  int childCount() const override {
    const AccessibleBodyText* body = bodyText();
    return body ? body->bodyLinkCount() : 0;
  }
  QAccessibleInterface* child(int index) const override {
    const AccessibleBodyText* body = bodyText();
    if (!body || index < 0 || index >= childCount()) return nullptr;
    // After a rebuild a position can mean another link, so nodes of an older generation go before
    // the list takes its present size. resize() fills new slots with 0, which stands for a node
    // not made yet.
    if (generation_ != body->bodyGeneration()) dropLinks();
    generation_ = body->bodyGeneration();
    links_.resize(childCount());
    if (!links_[index]) {
      auto* node = new LinkNode(const_cast<BodyNode*>(this), widget(), index);
      // Qt's cache takes the node over and the id finds it again, so asking twice for child 2
      // gives the same node.
      links_[index] = QAccessible::registerAccessibleInterface(node);
    }
    return QAccessible::accessibleInterface(links_[index]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
    // Finds links that child() has already made; any other node gives -1.
    return int(links_.indexOf(id));
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // Takes the first link in document order whose screen box holds the point, making the nodes it
    // passes on the way.
    for (int i = 0; i < childCount(); ++i) {
      QAccessibleInterface* link = child(i);
      if (link && link->rect().contains(x, y)) return link;
    }
    return nullptr;
  }

  // The text interface, in offsets of the body's whole text.
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    const AccessibleBodyText* body = bodyText();
    // Both ends are already 0 here, so a missing body, an index other than 0 and an empty
    // selection all answer 0 to 0.
    if (!body || index != 0) return;
    const auto [from, to] = body->bodySelection();
    if (from == to) return;
    *start = from;
    *end = to;
  }
  int selectionCount() const override {
    const AccessibleBodyText* body = bodyText();
    if (!body) return 0;
    const auto [from, to] = body->bodySelection();
    return from != to ? 1 : 0;
  }
  // A body has one selection at most, so adding one replaces what was selected.
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int) override {
    if (AccessibleBodyText* body = bodyText()) body->selectBodyText(0, 0);
  }
  void setSelection(int, int start, int end) override {
    if (AccessibleBodyText* body = bodyText()) body->selectBodyText(start, end);
  }
  int cursorPosition() const override {
    const AccessibleBodyText* body = bodyText();
    // The end of the selection stands for the cursor, as a read-only body has no caret of its own.
    return body ? body->bodySelection().second : 0;
  }
  void setCursorPosition(int position) override { setSelection(0, position, position); }
  QString text(int start, int end) const override {
    const AccessibleBodyText* body = bodyText();
    if (!body || start < 0 || end < start) return {};
    // The end is exclusive: 4 to 9 gives five characters, and mid() cuts an end that lies past the
    // text.
    return body->bodyText().mid(start, end - start);
  }
  int characterCount() const override {
    const AccessibleBodyText* body = bodyText();
    return body ? int(body->bodyText().size()) : 0;
  }
  QRect characterRect(int offset) const override {
    const AccessibleBodyText* body = bodyText();
    return body ? toScreen(widget(), body->bodyCharacterRect(offset)) : QRect();
  }
  int offsetAtPoint(const QPoint& point) const override {
    const AccessibleBodyText* body = bodyText();
    return body ? body->bodyOffsetAt(widget()->mapFromGlobal(point)) : -1;
  }
  void scrollToSubstring(int start, int) override {
    if (AccessibleBodyText* body = bodyText()) body->revealBodyOffset(start);
  }
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

 private:
  AccessibleBodyText* bodyText() const { return bodyTextOf(widget()); }
  void dropLinks() const {
    for (QAccessible::Id id : std::as_const(links_)) {
      // A 0 is a link whose node was not asked for, so there is nothing to delete.
      if (id) QAccessible::deleteAccessibleInterface(id);
    }
    links_.clear();
  }

  mutable QList<QAccessible::Id> links_;
  mutable int generation_ = -1;
};

QAccessibleInterface* bodyFactory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  // The property keeps this factory from claiming the program's other widgets: null leaves the
  // object to Qt's other factories.
  if (!widget || !widget->property(kBodyProperty).toBool()) return nullptr;
  return new BodyNode(widget);
}

}  // namespace

void installBodyAccessible(QWidget* canvas) {
  // The static's initializer runs once in the process, so all bodies share one installed factory.
  static const bool installed = [] {
    QAccessible::installFactory(bodyFactory);
    return true;
  }();
  Q_UNUSED(installed)
  canvas->setProperty(kBodyProperty, true);
  // A node made before is cached as a plain widget: drop it.
  if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(canvas)) {
    // A node with the Document role is taken to be the right one and stays, together with its
    // links.
    if (node->role() != QAccessible::Document)
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(node));
  }
}

}  // namespace qp
