#pragma once

// Asks the search screen to focus its field: the search shortcut goes to the search route and
// then calls request(); the screen listens and focuses on every change.
//
//   scope.notifier(qp::searchFocusRequestProvider)->request();

#include "platform/state/state.h"

namespace qp {

// The counter means nothing by itself: each change is one request.
class SearchFocusRequest final : public state::Notifier<int> {
 public:
  int build(state::Ref&) override { return 0; }
  void request() { setState(state() + 1); }
};

inline const state::NotifierProvider<SearchFocusRequest> searchFocusRequestProvider{
    "searchFocusRequestProvider"};

}  // namespace qp
