#pragma once

// The single-key mail commands of the shell: which key asks for which command, and when a
// command may take its key. The shell's focus scope reads these; the help dialog lists them.
//
//   if (auto intent = qp::mailShortcutFor(event->key(), event->modifiers(), event->text());
//       intent && qp::isMailShortcutEnabled(intent->shortcut, qp::shortcutFocus(this))) {
//     event->accept();   // a disabled command leaves the key to the focused control
//   }

#include <QList>
#include <QString>
#include <Qt>

#include <optional>

class QKeyEvent;
class QWidget;

namespace qp {

enum class MailShortcut {
  next,
  previous,
  open,
  archive,
  delete_,
  flag,
  pin,
  markUnread,
  tags,
  reply,
  replyAll,
  forward,
  compose,
  search,
  undo,
  escape,
  help,
  toggleSelect,
  selectAll,
};

struct MailShortcutIntent {
  MailShortcut shortcut;
  friend bool operator==(const MailShortcutIntent&, const MailShortcutIntent&) = default;
};

// A key with exactly these modifiers held (Num Lock aside), or a typed character with any
// Shift state and no Ctrl, Alt or Meta.
struct MailKeyBinding {
  Qt::Key key = Qt::Key_unknown;  // Key_unknown for a character binding
  Qt::KeyboardModifiers modifiers;
  QChar character;  // null for a key binding
  MailShortcutIntent intent;

  bool isCharacter() const { return !character.isNull(); }
  friend bool operator==(const MailKeyBinding&, const MailKeyBinding&) = default;
};

// The key table, in its fixed order.
const QList<MailKeyBinding>& mailShortcutBindings();

// The command a key press asks for, from the event's key, modifiers and typed text; none when
// no binding fires. Auto-repeats count like any press.
std::optional<MailShortcutIntent> mailShortcutFor(int key, Qt::KeyboardModifiers modifiers,
                                                  const QString& text);

// Where the keyboard focus is, as far as the shortcuts care.
struct ShortcutFocus {
  bool typing = false;   // inside an editable text field
  bool onScope = false;  // on the shortcuts' focus scope itself, not on one of its controls
  bool inText = false;   // on text a reader can select without editing it (a body, a header)
};

// The focus of the application's focus widget, against the shortcuts' own scope widget.
ShortcutFocus shortcutFocus(const QWidget* scope);
// An editable text field: a line edit, text edit or editable combo box that is not read-only,
// or any widget that takes text input.
bool isEditableTextField(const QWidget* widget);
// Text that can be selected but not edited: a widget marked `ui::kSelectableText`, a read-only
// text view or a label whose text the mouse or the keyboard selects.
bool isSelectableTextView(const QWidget* widget);

// A part inside the shortcuts' scope with single keys of its own (the open message's): while the
// focus lies within it, the keys it binds are its own and the shortcuts leave them to it.
class InnerKeyTable {
 public:
  virtual ~InnerKeyTable() = default;
  virtual bool bindsKey(const QKeyEvent& key) const = 0;
};
// Whether a part between the focused widget and `scope` binds the key.
bool innerTableBinds(const QWidget* scope, const QKeyEvent& key);

// Every command is off while typing; Enter opens only from the scope itself, so Enter on a
// focused button or menu item still presses it; Ctrl+A selects the text that has the focus, not
// the list.
bool isMailShortcutEnabled(MailShortcut shortcut, ShortcutFocus focus);

}  // namespace qp
