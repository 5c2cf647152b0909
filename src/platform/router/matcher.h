#pragma once

#include "platform/router/route.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace qp::nav {

struct Match {
  const ShellDef* shell = nullptr;     // set when the leaf lies inside the shell route
  std::vector<const RouteDef*> chain;  // from the outermost route to the leaf
  std::vector<QString> chainPaths;     // the path (as written) that each of them covers
  QHash<QString, QString> params;

  const RouteDef& leaf() const { return *chain.back(); }
};

// Walks the table in declaration order: static segments compare exactly, ":name" takes any one
// non-empty segment. `rawSegments` are the encoded segments of the same path, for chainPaths.
std::optional<Match> matchRoute(const RouterConfig& config, const QStringList& segments,
                                const QStringList& rawSegments);

}  // namespace qp::nav
