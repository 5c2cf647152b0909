#pragma once

#include <QWidget>

namespace qp {

namespace state {
class Scope;
}
struct MessageQuery;

// Stands in the list routes until the mailbox's list screen exists: it names the list and who
// is signed in above the list of its query.
class ListPlaceholder final : public QWidget {
  Q_OBJECT
 public:
  ListPlaceholder(state::Scope& scope, const MessageQuery& query, QWidget* parent = nullptr);
};

}  // namespace qp
