#include "features/message/body/body_accessible.h"

#include "features/message/body/body_interaction.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace qp {

using namespace Qt::Literals::StringLiterals;

namespace {

const char* const kBodyProperty = "qpSelectableBody";

QRect toScreen(const BodyInteraction& body, const QRectF& document) {
  const QPointF topLeft = body.canvas()->mapToGlobal(body.toCanvas(document.topLeft()));
  return QRectF(topLeft, document.size()).toAlignedRect();
}

class LinkNode final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  LinkNode(QAccessibleInterface* body, BodyInteraction* interaction, int position)
      : body_(body), interaction_(interaction), position_(position) {}

  bool isValid() const override { return interaction_ && link(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return body_->window(); }
  QAccessibleInterface* parent() const override { return body_; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessible::Role role() const override { return QAccessible::Link; }

  QString text(QAccessible::Text t) const override {
    const FocusableLink* l = link();
    return l && t == QAccessible::Name ? l->text : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}

  QAccessible::State state() const override {
    QAccessible::State s;
    s.focusable = true;
    s.linked = true;
    s.readOnly = true;
    s.focused = interaction_ && interaction_->canvas()->hasFocus() &&
                interaction_->linkFocus().current() == position_;
    return s;
  }

  QRect rect() const override {
    const FocusableLink* l = link();
    if (!l) return {};
    QRectF box;
    for (const QRectF& r : l->rects) box |= r;
    return toScreen(*interaction_, box);
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction() && interaction_) interaction_->activate(position_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {u"Return"_s}; }

 private:
  const FocusableLink* link() const {
    if (!interaction_) return nullptr;
    const QList<FocusableLink>& links = interaction_->linkFocus().links();
    return position_ < links.size() ? &links[position_] : nullptr;
  }

  QAccessibleInterface* body_;
  QPointer<BodyInteraction> interaction_;
  int position_;
};

class BodyNode final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit BodyNode(QWidget* canvas) : QAccessibleWidget(canvas, QAccessible::Document) {}
  ~BodyNode() override { dropLinks(); }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.selectableText = true;
    s.multiLine = true;
    return s;
  }

  int childCount() const override {
    const BodyInteraction* body = interaction();
    return body ? int(body->linkFocus().links().size()) : 0;
  }
  QAccessibleInterface* child(int index) const override {
    BodyInteraction* body = interaction();
    if (!body || index < 0 || index >= childCount()) return nullptr;
    if (generation_ != body->generation()) dropLinks();
    generation_ = body->generation();
    links_.resize(childCount());
    if (!links_[index]) {
      auto* node = new LinkNode(const_cast<BodyNode*>(this), body, index);
      links_[index] = QAccessible::registerAccessibleInterface(node);
    }
    return QAccessible::accessibleInterface(links_[index]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
    return int(links_.indexOf(id));
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < childCount(); ++i) {
      QAccessibleInterface* link = child(i);
      if (link && link->rect().contains(x, y)) return link;
    }
    return nullptr;
  }

  // The text interface, in offsets of the body's whole text.
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    const BodyInteraction* body = interaction();
    if (!body || index != 0 || !body->selection().hasSelection()) return;
    std::tie(*start, *end) = body->selection().selectedOffsets();
  }
  int selectionCount() const override {
    const BodyInteraction* body = interaction();
    return body && body->selection().hasSelection() ? 1 : 0;
  }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int) override {
    if (BodyInteraction* body = interaction()) {
      body->selection().clear();
      body->canvas()->update();
    }
  }
  void setSelection(int, int start, int end) override {
    if (BodyInteraction* body = interaction()) {
      body->selection().selectOffsets(start, end);
      body->canvas()->update();
    }
  }
  int cursorPosition() const override {
    const BodyInteraction* body = interaction();
    return body ? body->selection().selectedOffsets().second : 0;
  }
  void setCursorPosition(int position) override { setSelection(0, position, position); }
  QString text(int start, int end) const override {
    const BodyInteraction* body = interaction();
    if (!body || start < 0 || end < start) return {};
    return body->selection().text().mid(start, end - start);
  }
  int characterCount() const override {
    const BodyInteraction* body = interaction();
    return body ? int(body->selection().text().size()) : 0;
  }
  QRect characterRect(int offset) const override {
    const BodyInteraction* body = interaction();
    if (!body) return {};
    const QRectF box = body->selection().characterRect(offset);
    return box.isEmpty() ? QRect() : toScreen(*body, box);
  }
  int offsetAtPoint(const QPoint& point) const override {
    const BodyInteraction* body = interaction();
    if (!body) return -1;
    const QPointF at = body->toDocument(body->canvas()->mapFromGlobal(QPointF(point)));
    const TextSelection& text = body->selection();
    return text.offsetOf(text.positionAt(at));
  }
  void scrollToSubstring(int start, int) override {
    const BodyInteraction* body = interaction();
    if (body) body->reveal(body->selection().characterRect(start));
  }
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

 private:
  BodyInteraction* interaction() const { return BodyInteraction::of(widget()); }
  void dropLinks() const {
    for (QAccessible::Id id : std::as_const(links_)) {
      if (id) QAccessible::deleteAccessibleInterface(id);
    }
    links_.clear();
  }

  mutable QList<QAccessible::Id> links_;
  mutable int generation_ = -1;
};

QAccessibleInterface* bodyFactory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget || !widget->property(kBodyProperty).toBool()) return nullptr;
  return new BodyNode(widget);
}

}  // namespace

void installBodyAccessible(QWidget* canvas) {
  static const bool installed = [] {
    QAccessible::installFactory(bodyFactory);
    return true;
  }();
  Q_UNUSED(installed)
  canvas->setProperty(kBodyProperty, true);
  // A node made before is cached as a plain widget: drop it.
  if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(canvas)) {
    if (node->role() != QAccessible::Document)
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(node));
  }
}

}  // namespace qp
