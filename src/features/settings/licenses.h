#pragma once

// The licences of the components this build uses, for the About section's "Open-source
// licenses". The texts are built into the program (the Windows program folder also ships them
// in licenses\); which components they name is decided by the build, per platform.

#include <QList>
#include <QString>
#include <QWidget>

namespace qp {

struct LicensedComponent {
  QString name;     // "Qt"
  QString license;  // "GNU Lesser General Public License version 3"
  QString text;     // the whole file, notices and licence texts
};

// The components of this build, by name.
QList<LicensedComponent> licensedComponents();

// The list of components beside the text of the chosen one (the first at the start).
QWidget* createLicensesView(QWidget* parent = nullptr);

}  // namespace qp
