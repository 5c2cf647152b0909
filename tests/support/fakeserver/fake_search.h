#pragma once

// The server's reading of a search text, as the client writes it: words, "quoted phrases" and
// key:value operators (a value may be quoted: tag:"Family trip"), every term required, letter case
// ignored. Words and phrases look at the sender, the subject and the text. The operators:
//   from: to: subject:    part of the sender; of a To or Cc recipient; of the subject
//   has:attachment        is:unread is:read is:flagged is:pinned
//   tag: account:         a tag by its name; an account by its label or address (whole value)
//   in:                   inbox, archive, sent, drafts, junk or spam, trash or deleted or bin
//   before: after:        a day as yyyy-MM-dd in the search's time zone (UTC without one):
//                         before: ends at the start of that day, after: takes in the day itself
// A value these do not know matches nothing; an unknown key is a word as typed (re:, http:).

#include "fakeserver/fake_answer.h"

#include <QList>
#include <QString>
#include <QTimeZone>

namespace qp::test {

struct FakeStore;

class FakeSearch {
 public:
  FakeSearch(const QString& text, const FakeStore& store, QTimeZone zone);

  bool matches(const Json& message) const;

 private:
  struct Term {
    QString key;  // lower-cased; empty for a word or phrase
    QString value;
    QStringList ids;  // tag: and account: the ids the value names
  };

  bool matches(const Json& message, const Term& term) const;

  QList<Term> terms_;
  QTimeZone zone_;
};

}  // namespace qp::test
