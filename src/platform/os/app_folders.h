#pragma once

#include <QString>

namespace qp::os {

// The folders of this program on this machine. Tests give their own temporary ones.
struct AppFolders {
  QString data;   // holds the preferences file
  QString cache;  // holds the downloads folder
  QString temp;   // the temporary folder, where older versions left folders of their own
};

// The per-user folders the system assigns to this program (application name "Quillpost").
AppFolders systemAppFolders();

}  // namespace qp::os
