// A mail's HTML read as text, as a reply or forward quotes it and as a body too large to lay out
// shows it. Properties: no crash, nothing longer than the markup, lines trimmed, at most one
// empty line in a row, no no-break space, and every input read within 5 s of processor time (it
// runs on the window's thread).

#include "core/models/compose_rules.h"
#include "fuzz_support.h"

#include <QStringList>

QP_FUZZ_INITIALISE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Qt::StringLiterals;
  const qp::fuzz::WorkClock clock;
  const QString html = qp::fuzz::textOf(data, size);
  const QString text = qp::htmlToText(html);
  qp::fuzz::check(text.size() <= html.size(), "no longer than the markup",
                  QString::number(text.size()) + u" > "_s + QString::number(html.size()));
  qp::fuzz::check(!text.contains(u"\n\n\n"_s), "at most one empty line in a row");
  qp::fuzz::check(!text.contains(QChar(0x00A0)), "no no-break space");
  for (const QString& line : text.split(u'\n'))
    qp::fuzz::check(line == line.trimmed(), "every line trimmed", line);
  clock.check("read within 5 s of processor time");
  return 0;
}
