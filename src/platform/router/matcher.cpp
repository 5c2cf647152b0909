/*
 * Finds the first route, in declaration order, whose patterns use up the whole path. matchOne
 * consumes the segments of one definition and passes the rest to matchDefs for its children, which
 * calls matchOne again one level deeper. matchRoute starts this search for a plain route or for
 * the children of a shell.
 */
#include "platform/router/matcher.h"

namespace qp::nav {
namespace {

// Skipping empty parts turns "/" into an empty pattern, which fits the location "/" because that
// has no segments either.
QStringList patternOf(const QString& path) {
  return path.split(u'/', Qt::SkipEmptyParts);
}

QString pathOf(const QStringList& raw, qsizetype count) {
  return u'/' + raw.mid(0, count).join(u'/');
}

bool matchDefs(const std::vector<RouteDef>& defs, const QStringList& segs, const QStringList& raw,
               qsizetype pos, Match& match);

bool matchOne(const RouteDef& def, const QStringList& segs, const QStringList& raw, qsizetype pos,
              Match& match) {
  const auto pattern = patternOf(def.path);
  if (pos + pattern.size() > segs.size()) return false;
  QHash<QString, QString> params;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const auto& p = pattern[i];
    const auto& s = segs[pos + i];
    if (p.startsWith(u':')) {
      if (s.isEmpty()) return false;
      params.insert(p.mid(1), s);
    } else if (p != s) {
      return false;
    }
  }
  const auto next = pos + pattern.size();
  // The definition is tried on a copy, so a branch that fails further down leaves the caller's
  // match unchanged for the next sibling.
  Match attempt = match;
  attempt.chain.push_back(&def);
  attempt.chainPaths.push_back(pathOf(raw, next));
  attempt.params.insert(params);
  // Without a builder the definition cannot be the leaf, even with no segments left; a child with
  // an empty path can still be.
  if (next == segs.size() && def.build) {
    match = std::move(attempt);
    return true;
  }
  if (!matchDefs(def.children, segs, raw, next, attempt)) return false;
  match = std::move(attempt);
  return true;
}

bool matchDefs(const std::vector<RouteDef>& defs, const QStringList& segs, const QStringList& raw,
               qsizetype pos, Match& match) {
  for (const auto& def : defs)
    if (matchOne(def, segs, raw, pos, match)) return true;
  return false;
}

}  // namespace

std::optional<Match> matchRoute(const RouterConfig& config, const QStringList& segments,
                                const QStringList& rawSegments) {
  for (const auto& route : config.routes) {
    Match match;
    if (const auto* def = std::get_if<RouteDef>(&route)) {
      if (matchOne(*def, segments, rawSegments, 0, match)) return match;
    } else {
      const auto& shell = std::get<ShellDef>(route);
      if (matchDefs(shell.children, segments, rawSegments, 0, match)) {
        match.shell = &shell;
        return match;
      }
    }
  }
  return std::nullopt;
}

}  // namespace qp::nav
