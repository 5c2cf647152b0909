#include "features/settings/licenses.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStyle>

#include <algorithm>

namespace qp {

QList<LicensedComponent> licensedComponents() {
  QList<LicensedComponent> components;
  const QDir folder(QStringLiteral(":/licenses"));
  for (const QString& name : folder.entryList({QStringLiteral("*.txt")}, QDir::Files)) {
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QString text = QString::fromUtf8(file.readAll());
    // Each file begins with the component's name and its licence, one line each.
    const QStringList head = text.section(u'\n', 0, 1).split(u'\n');
    if (head.size() < 2) continue;
    components.append({head[0].trimmed(), head[1].trimmed(), text});
  }
  std::sort(components.begin(), components.end(), [](const auto& a, const auto& b) {
    return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
  });
  return components;
}

QWidget* createLicensesView(QWidget* parent) {
  auto* view = new QWidget(parent);
  view->setObjectName(QStringLiteral("licensesView"));
  auto* row = new QHBoxLayout(view);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* list = new QListWidget(view);
  list->setObjectName(QStringLiteral("licenseList"));
  // Drawn as the text box beside it is, on the dialog's own colour, not on the window's base;
  // its entries' padding is that rule's.
  list->setProperty("qpRole", QStringLiteral("choices"));
  list->setWordWrap(true);
  list->setTextElideMode(Qt::ElideNone);
  list->setResizeMode(QListView::Adjust);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setSpacing(2);
  auto* text = new QPlainTextEdit(view);
  text->setObjectName(QStringLiteral("licenseText"));
  text->setReadOnly(true);
  row->addWidget(list);
  row->addWidget(text, 1);
  view->setMinimumHeight(380);

  const QList<LicensedComponent> components = licensedComponents();
  // Each entry is as tall as its text wrapped at the width left beside a scroll bar: the list
  // sized its entries for two lines, and cut a licence that wraps onto a third.
  constexpr int kWidth = 230;
  const int lineWidth =
      kWidth - 2 - 2 * 4 - 2 * 8 - list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const QFontMetrics metrics(list->font());
  list->setFixedWidth(kWidth);
  for (const LicensedComponent& c : components) {
    auto* item = new QListWidgetItem(c.name + u'\n' + c.license, list);
    item->setToolTip(c.license);
    const int height =
        metrics.boundingRect(QRect(0, 0, lineWidth, 10000), Qt::TextWordWrap, item->text()).height();
    item->setSizeHint(QSize(lineWidth + 2 * 8, height + 2 * 4));
  }
  QObject::connect(list, &QListWidget::currentRowChanged, text, [text, components](int at) {
    text->setPlainText(at >= 0 && at < components.size() ? components[at].text : QString());
  });
  if (!components.isEmpty()) list->setCurrentRow(0);
  return view;
}

}  // namespace qp
