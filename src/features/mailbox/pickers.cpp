/*
 * Supplies the default pickers as functions that forward to the shared dialogs.
 */
#include "features/mailbox/pickers.h"

namespace qp {

const state::Provider<SnoozePicker> snoozePickerProvider{
    "snoozePickerProvider", [](state::Ref&) -> SnoozePicker {
      return [](QWidget* context) { return showSnoozePicker(context); };
    }};

const state::Provider<TagPicker> tagPickerProvider{
    "tagPickerProvider", [](state::Ref& ref) -> TagPicker {
      // The returned function runs after this builder has ended, so it keeps the scope's address;
      // the scope must outlive it.
      state::Scope* scope = &ref.scope();
      return [scope](QWidget* context, const QStringList& initial, const QStringList& partial) {
        return showBulkTagPicker(context, *scope, initial, partial);
      };
    }};

}  // namespace qp
