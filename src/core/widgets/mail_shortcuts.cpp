/*
 * Turns a key press into a mail command and decides from the keyboard focus whether that command
 * may run. mailShortcutFor() searches the fixed table, shortcutFocus() sorts the focused widget
 * into three flags, and isMailShortcutEnabled() judges the command by them. The lookup does not
 * ask innerTableBinds(), so a caller that hosts inner key tables has to check that separately.
 */
#include "core/widgets/mail_shortcuts.h"

#include "platform/ui/selectable_text.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace qp {

namespace {

// The modifiers a binding looks at; Num Lock (the keypad flag) and group switches do not count.
constexpr Qt::KeyboardModifiers kHeld =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
// Shift is absent because many keyboard layouts need it to type characters such as '?' or '#'.
constexpr Qt::KeyboardModifiers kNotWithCharacters =
    Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

MailKeyBinding key(Qt::Key k, MailShortcut shortcut, Qt::KeyboardModifiers modifiers = {}) {
  return MailKeyBinding{.key = k, .modifiers = modifiers, .character = {}, .intent = {shortcut}};
}

// Key_unknown only fills the field; the non-null character is what makes isCharacter() true.
MailKeyBinding character(char c, MailShortcut shortcut) {
  return MailKeyBinding{.key = Qt::Key_unknown,
                        .modifiers = {},
                        .character = QChar::fromLatin1(c),
                        .intent = {shortcut}};
}

}  // namespace

const QList<MailKeyBinding>& mailShortcutBindings() {
  using S = MailShortcut;
  // Key_A appears three times and is told apart by its exact modifiers: alone it replies to all,
  // with Ctrl or Meta it selects all.
  static const QList<MailKeyBinding> table{
      key(Qt::Key_J, S::next),
      key(Qt::Key_Down, S::next),
      key(Qt::Key_K, S::previous),
      key(Qt::Key_Up, S::previous),
      key(Qt::Key_Return, S::open),
      key(Qt::Key_Enter, S::open),  // the number pad's
      key(Qt::Key_E, S::archive),
      character('#', S::delete_),
      key(Qt::Key_Delete, S::delete_),
      key(Qt::Key_S, S::flag),
      key(Qt::Key_P, S::pin),
      key(Qt::Key_U, S::markUnread),
      key(Qt::Key_T, S::tags),
      key(Qt::Key_R, S::reply),
      key(Qt::Key_A, S::replyAll),
      key(Qt::Key_F, S::forward),
      key(Qt::Key_C, S::compose),
      character('/', S::search),
      key(Qt::Key_Z, S::undo),
      key(Qt::Key_Escape, S::escape),
      character('?', S::help),
      key(Qt::Key_X, S::toggleSelect),
      key(Qt::Key_A, S::selectAll, Qt::ControlModifier),
      key(Qt::Key_A, S::selectAll, Qt::MetaModifier),
  };
  return table;
}

std::optional<MailShortcutIntent> mailShortcutFor(int k, Qt::KeyboardModifiers modifiers,
                                                  const QString& text) {
  // Enter on the number pad arrives with the keypad flag, which the mask removes so that it
  // matches its plain binding. Ctrl+Shift+A keeps both modifiers and matches nothing.
  const Qt::KeyboardModifiers held = modifiers & kHeld;
  for (const MailKeyBinding& binding : mailShortcutBindings()) {
    if (binding.isCharacter()) {
      // Compares the typed text, not the key, so '/' works wherever a layout puts it: Shift+7 on a
      // German keyboard starts a search, while Ctrl with the same keys does not.
      if (text.size() == 1 && text[0] == binding.character && !(held & kNotWithCharacters))
        return binding.intent;
    } else if (k == binding.key && held == binding.modifiers) {
      return binding.intent;
    }
  }
  return std::nullopt;
}

bool isEditableTextField(const QWidget* widget) {
  // Climbs from the widget because the focus can lie on an inner part of a field. The first
  // ancestor of a known kind decides, so a read-only line edit answers false without reaching the
  // input method test, which looks at the starting widget alone.
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) return combo->isEditable();
    if (w->isWindow()) break;
  }
  // Fields of our own or of other kinds say so through input methods.
  return widget && widget->testAttribute(Qt::WA_InputMethodEnabled) &&
         widget->inputMethodQuery(Qt::ImEnabled).toBool();
}

ShortcutFocus shortcutFocus(const QWidget* scope) {
  const QWidget* focus = QApplication::focusWidget();
  const bool typing = isEditableTextField(focus);
  // With no focused widget all three flags are false.
  return ShortcutFocus{.typing = typing,
                       .onScope = focus != nullptr && focus == scope,
                       .inText = !typing && isSelectableTextView(focus)};
}

bool innerTableBinds(const QWidget* scope, const QKeyEvent& key) {
  // Stops before `scope`, so a table on the scope itself is not asked. A table that does not bind
  // the key does not end the search; those further out are still asked. The cast is dynamic_cast
  // because InnerKeyTable is not a QObject.
  for (const QWidget* w = QApplication::focusWidget(); w && w != scope; w = w->parentWidget())
    if (const auto* table = dynamic_cast<const InnerKeyTable*>(w); table && table->bindsKey(key))
      return true;
  return false;
}

// Judges the widget itself and, unlike isEditableTextField(), does not climb to its parents.
bool isSelectableTextView(const QWidget* widget) {
  if (!widget) return false;
  if (ui::isSelectableText(widget)) return true;
  const auto selects = [](Qt::TextInteractionFlags flags) {
    return bool(flags & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard));
  };
  if (const auto* text = qobject_cast<const QTextEdit*>(widget))
    return text->isReadOnly() && selects(text->textInteractionFlags());
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
    return plain->isReadOnly() && selects(plain->textInteractionFlags());
  if (const auto* label = qobject_cast<const QLabel*>(widget))
    return selects(label->textInteractionFlags());
  return false;
}

// With nothing focused, open is refused because onScope is false, while a command such as archive
// stays enabled.
bool isMailShortcutEnabled(MailShortcut shortcut, ShortcutFocus focus) {
  if (focus.typing) return false;
  if (shortcut == MailShortcut::selectAll && focus.inText) return false;
  if (shortcut == MailShortcut::open) return focus.onScope;
  return true;
}

}  // namespace qp
