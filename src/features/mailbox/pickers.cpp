#include "features/mailbox/pickers.h"

#include "core/providers/tags_controller.h"
#include "platform/ui/overlays.h"

#include <QCheckBox>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

constexpr int kCancel = 0;
constexpr int kApply = 1;

QDateTime at(const QDate& date, int hour) {
  return QDateTime(date, QTime(hour, 0));
}

}  // namespace

QList<std::pair<QString, QDateTime>> snoozePresets(const QDateTime& now) {
  const QDateTime local = now.toLocalTime();
  const QDate today = local.date();
  QList<std::pair<QString, QDateTime>> presets;
  // Three hours on, on the hour, but not before the evening; past 21:00 that is tomorrow.
  const QDateTime threeHours = at(today, 0).addSecs(qint64(local.time().hour() + 3) * 3600);
  const QDateTime later = std::max(threeHours, at(today, 18));
  presets.append({later.date() == today ? u"Later today"_s : u"Later tonight"_s, later});
  presets.append({u"Tomorrow"_s, at(today.addDays(1), 8)});
  const int weekday = today.dayOfWeek();  // Monday is 1
  if (weekday <= 4) presets.append({u"This weekend"_s, at(today.addDays(6 - weekday), 9)});
  presets.append({u"Next week"_s, at(today.addDays(8 - weekday), 8)});
  return presets;
}

Future<std::optional<Timestamp>> showSnoozePicker(QWidget* context, std::optional<QDateTime> now) {
  const auto presets = snoozePresets(now.value_or(QDateTime::currentDateTime()));
  ui::DialogSpec spec;
  spec.title = u"Snooze until\u2026"_s;
  spec.maxMessageWidth = 400;
  for (int i = 0; i < presets.size(); ++i)
    spec.buttons.push_back({presets[i].first, ui::ButtonVariant::Text, i});
  const ui::OverlayHandle dialog = ui::showDialog(context, std::move(spec));
  return dialog.closed().then([presets](int chosen) -> std::optional<Timestamp> {
    if (chosen < 0 || chosen >= presets.size()) return std::nullopt;
    return Timestamp::fromDateTime(presets[chosen].second.toUTC());
  });
}

Future<std::optional<TagPickerResult>> showBulkTagPicker(QWidget* context, state::Scope& scope,
                                                         const QSet<QString>& initial,
                                                         const QSet<QString>& partial) {
  const auto tags = scope.read(tagsProvider);
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  auto boxes = std::make_shared<QList<std::pair<QString, QPointer<QCheckBox>>>>();
  if (const QList<Tag>* loaded = tags.current()) {
    for (const Tag& tag : *loaded) {
      auto* box = new QCheckBox(tag.name, list);  // a check box shows its text as plain text
      if (partial.contains(tag.id)) {
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
      } else {
        box->setChecked(initial.contains(tag.id));
      }
      column->addWidget(box);
      boxes->append({tag.id, box});
    }
  }
  ui::DialogSpec spec;
  spec.title = u"Tags"_s;
  spec.content = list;
  spec.buttons = {{u"Cancel"_s, ui::ButtonVariant::Text, kCancel},
                  {u"Apply"_s, ui::ButtonVariant::Filled, kApply}};
  // Read when the Apply button closes the dialog, before the content goes with it.
  auto chosen = std::make_shared<TagPickerResult>();
  const ui::OverlayHandle dialog = ui::showDialog(context, std::move(spec));
  for (const auto& [id, box] : *boxes) {
    QObject::connect(box, &QCheckBox::stateChanged, box, [chosen, boxes] {
      TagPickerResult now;
      for (const auto& [tagId, b] : *boxes) {
        if (!b) continue;
        if (b->checkState() == Qt::Checked) now.checked.insert(tagId);
        if (b->checkState() == Qt::PartiallyChecked) now.mixed.insert(tagId);
      }
      *chosen = now;
    });
  }
  for (const auto& [id, box] : *boxes) {
    if (box->checkState() == Qt::Checked) chosen->checked.insert(id);
    if (box->checkState() == Qt::PartiallyChecked) chosen->mixed.insert(id);
  }
  return dialog.closed().then([chosen](int answer) -> std::optional<TagPickerResult> {
    if (answer != kApply) return std::nullopt;
    return *chosen;
  });
}

const state::Provider<SnoozePicker> snoozePickerProvider{
    "snoozePickerProvider", [](state::Ref&) -> SnoozePicker {
      return [](QWidget* context) { return showSnoozePicker(context); };
    }};

const state::Provider<TagPicker> tagPickerProvider{
    "tagPickerProvider", [](state::Ref& ref) -> TagPicker {
      state::Scope* scope = &ref.scope();
      return [scope](QWidget* context, const QSet<QString>& initial, const QSet<QString>& partial) {
        return showBulkTagPicker(context, *scope, initial, partial);
      };
    }};

}  // namespace qp
