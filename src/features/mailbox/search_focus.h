#pragma once

// Asks the search field for the keyboard focus: the search shortcut goes to the search page and
// then calls request(); the page focuses its field on every change of the counter.
//
//   router->go(qp::Routes::search(currentQ));
//   scope.notifier(qp::searchFocusRequestProvider)->request();

#include "platform/state/state.h"

namespace qp {

class SearchFocusRequest final : public state::Notifier<int> {
 public:
  int build(state::Ref&) override { return 0; }
  // The value means nothing by itself: each change is one request.
  void request() { setState(state() + 1); }
};

// Lives as long as the scope.
inline const state::NotifierProvider<SearchFocusRequest> searchFocusRequestProvider{
    "searchFocusRequestProvider"};

}  // namespace qp
