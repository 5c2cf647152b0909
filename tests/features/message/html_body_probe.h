#pragma once

// Reading and driving an HTML body through what it laid out and drew.

#include "features/message/body/html_mail_body.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace qp::test {

// A link handler that takes every link.
inline Future<bool> handled(const QString&, const std::optional<QString>&) { return ready(true); }

// A test case's name from its description: letters and digits kept, the rest '_'.
inline std::string caseName(const char* name) {
  std::string out = name;
  for (char& c : out)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return out;
}

// The laid-out text of the body, its words and spaces in document order.
inline QString laidOutText(const HtmlMailBody& body) {
  QString text;
  for (const TextRun& run : body.textRuns()) text += run.text;
  return text;
}

// The first drawn text that holds `word`, if any.
inline std::optional<DrawnText> drawnWord(const HtmlMailBody& body, const QString& word) {
  for (const DrawnText& drawn : body.drawnTexts())
    if (drawn.text.contains(word)) return drawn;
  return std::nullopt;
}

// The first laid-out run where `shown` begins (inside a word, or a phrase from a word's start),
// or null.
inline const TextRun* runOf(const QList<TextRun>& runs, const QString& shown) {
  for (qsizetype i = 0; i < runs.size(); ++i) {
    if (runs[i].text.contains(shown)) return &runs[i];
    QString text;
    for (qsizetype j = i; j < runs.size() && text.size() < shown.size(); ++j) text += runs[j].text;
    if (text.startsWith(shown)) return &runs[i];
  }
  return nullptr;
}

// Clicks the middle of the first laid-out word of `shown`.
inline void clickWord(HtmlMailBody& body, const QString& shown) {
  const QList<TextRun> runs = body.textRuns();
  const TextRun* run = runOf(runs, shown);
  ASSERT_NE(run, nullptr) << "nothing laid out shows " << shown.toStdString();
  QTest::mouseClick(&body, Qt::LeftButton, {}, (run->rect.center() + body.documentOrigin()).toPoint());
}

}  // namespace qp::test
